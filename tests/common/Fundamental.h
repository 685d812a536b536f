// The fundamental of a recorded tone, from the lengths of its cycles between
// rising zero crossings (interpolated between samples). Only cycles that
// sound count (their peak at least a quarter of the recording's), so gaps
// between notes and note edges drop out; `steady` says how many of those
// cycles lie within 1 % of the median length.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace vyrtest {
struct Fundamental
{
    double hz = 0.0;  // mean over the cycles within 1 % of the median
    int cycles = 0;   // cycles that sound
    int steady = 0;   // of those, within 1 % of the median length
};

inline Fundamental measureFundamental(const std::vector<float>& x, double sampleRate)
{
    constexpr double kLoudFraction = 0.25;
    constexpr double kSteadyFraction = 0.01;
    float peak = 0.0f;
    for (float s : x)
        peak = std::max(peak, std::fabs(s));
    const float loud = static_cast<float>(kLoudFraction) * peak;

    std::vector<double> lengths;
    double lastCrossing = -1.0;
    float cyclePeak = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
    {
        cyclePeak = std::max(cyclePeak, std::fabs(x[i]));
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (lastCrossing >= 0.0 && cyclePeak >= loud && loud > 0.0f)
                lengths.push_back(at - lastCrossing);
            lastCrossing = at;
            cyclePeak = 0.0f;
        }
    }
    Fundamental f;
    f.cycles = static_cast<int>(lengths.size());
    if (lengths.empty())
        return f;
    std::vector<double> sorted = lengths;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0.0;
    for (double l : lengths)
        if (std::fabs(l - median) <= kSteadyFraction * median)
        {
            sum += l;
            ++f.steady;
        }
    f.hz = sampleRate * f.steady / sum;
    return f;
}

/// Distance from `reference` in cents.
inline double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}
}  // namespace vyrtest
