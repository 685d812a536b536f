// One contiguous range of parameter indices that the sound map walks.
#pragma once

#include <cstdint>

struct ParamSection
{
    int16_t firstParam;  ///< first index of the range
    int16_t lastParam;   ///< last index of the range, inclusive
    int32_t flags;       ///< bit 0: the range's parameters are automated
};

/// Bit of ParamSection::flags: the range is automated.
constexpr int32_t kSectionAutomated = 1;
