#include "TestAPIDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {
/// The float in the low 32 bits of a host value.
float lowFloat(VstIntPtr value)
{
    const auto bits = static_cast<uint32_t>(static_cast<uintptr_t>(value));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

/// A float's 32-bit pattern, sign-extended to the host's width.
VstIntPtr floatBits(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return static_cast<VstIntPtr>(bits);
}

/// A float truncated to an integer; 0 for values no int holds.
VstIntPtr truncated(float f)
{
    constexpr float kLimit = 2147483520.0f;  // largest float below 2^31
    return std::isfinite(f) && std::fabs(f) <= kLimit ? static_cast<VstIntPtr>(static_cast<int32_t>(f)) : 0;
}

/// Identifiers are ints: a value beyond them names no preset.
int presetId(VstIntPtr value)
{
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(value);
}
}  // namespace

VstIntPtr TestAPIDispatcher::vendorSpecificTestAPI(int selector, VstIntPtr value, void* ptr)
{
    const char* name = static_cast<const char*>(ptr);
    switch (selector)
    {
    case kGetTestParameter:
        return floatBits(getTestParameter(name));
    case kSetTestParameter:
    {
        const float f = lowFloat(value);
        setTestParameter(name, f);
        return truncated(f);
    }
    case kGetNextPresetID:
        return getNextPresetID(presetId(value));
    case kLoadPreset:
        loadPreset(presetId(value));
        return 0;
    case kGetPresetName:
    {
        if (ptr == nullptr)
            return 0;
        const std::string text = getPresetName(presetId(value));
        const size_t n = std::min(text.size(), static_cast<size_t>(kNameBufferSize - 1));
        std::memcpy(ptr, text.data(), n);
        static_cast<char*>(ptr)[n] = '\0';
        return 0;
    }
    case kInvokeFunction:
        return floatBits(invokeFunction(name, lowFloat(value)));
    default:
        return 0;
    }
}
