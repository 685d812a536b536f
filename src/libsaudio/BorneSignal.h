// The supply rails of the model: no module output goes beyond them, so a
// patch whose feedback loop has a gain above 1 settles at the rails instead
// of growing until it overflows.
#pragma once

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

}  // namespace vyr
