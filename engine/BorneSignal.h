// The supply rails of the model: no module output goes beyond them, so a
// patch whose feedback loop has a gain above 1 settles at the rails instead
// of growing until it overflows.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vyr {

// The rail, 40 dB above the nominal full scale of 1: far beyond anything a
// patch without runaway feedback produces.
constexpr float kRailSignal = 100.0f;

// A sample limited to the rails; a value that is not a number gives 0.
inline float BorneSignal(float x)
{
    if (x > kRailSignal)
        return kRailSignal;
    if (x < -kRailSignal)
        return -kRailSignal;
    return x == x ? x : 0.0f;
}

#if defined(__SSE2__)
// BorneSignal on four samples: the same result bit for bit (a sample that
// is not a number gives 0, -0 stays -0).
inline __m128 BorneSignal4(__m128 x)
{
    const __m128 borne = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-kRailSignal)), _mm_set1_ps(kRailSignal));
    return _mm_and_ps(borne, _mm_cmpord_ps(x, x));
}
#endif

}  // namespace vyr
