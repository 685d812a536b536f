// Helpers of the tests that play presets through the instrument module:
// presets that play a sine at a pitch of their own, the maker's test
// interface, and the pitch of a rendered note window by window.
#pragma once

#include "Fundamental.h"
#include "ParameterTable.h"
#include "PluginHost.h"
#include "TestProgrammes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace navtest {
constexpr int kProbeNote = 69;  // 440 Hz at the preset's own pitch
constexpr double kCentsLimit = 15.0;
constexpr double kWindowSeconds = 0.05;
constexpr double kAttackSeconds = 0.03;  // the start of a note is not measured

/// The sine voice (one voice, no effects) transposed by the coarse tune of
/// oscillator 1, in the middle of the semitone's step.
inline ParamProgramme sineRecord(int semitones)
{
    ParamProgramme p{};
    p.setToDefaultV1();
    p.controlMapId = 0;
    for (const auto& [index, value] : vyrtest::sineVoiceProgramme())
        vyr::storeParameter(p, index, value);
    vyr::storeParameter(p, vyr::kParamOsc1CoarseTune, (24.0f + static_cast<float>(semitones) + 0.5f) / 48.0f);
    vyr::storeParameter(p, 239, 60.0f);  // a vibrato route (depth 0), so adapting the programme changes nothing
    return p;
}

/// The maker's test interface ('TemX'): selector, value, name.
inline VstIntPtr temx(vsthost::HostedPlugin& plugin, float selector, VstIntPtr value, const char* name = nullptr)
{
    return plugin.vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), value, const_cast<char*>(name), selector);
}

inline float floatOf(VstIntPtr answer)
{
    const auto bits = static_cast<uint32_t>(answer);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline float testParameter(vsthost::HostedPlugin& plugin, const char* name)
{
    return floatOf(temx(plugin, 10.0f, 0, name));
}

inline void setTestParameter(vsthost::HostedPlugin& plugin, const char* name, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    temx(plugin, 11.0f, static_cast<VstIntPtr>(bits), name);
}

inline float invokeFunction(vsthost::HostedPlugin& plugin, const char* name)
{
    return floatOf(temx(plugin, 15.0f, 0, name));
}

/// Every window of `left` from `from` to `to` (samples) sounds at `semitones`
/// above 440 Hz.
inline void expectPitch(const std::vector<float>& left, double rate, size_t from, size_t to, int semitones)
{
    const double expected = 440.0 * std::pow(2.0, semitones / 12.0);
    const auto window = static_cast<size_t>(kWindowSeconds * rate);
    ASSERT_LE(to, left.size());
    for (size_t at = from; at + window <= to; at += window / 2)
    {
        SCOPED_TRACE(testing::Message() << "window at " << at / rate << " s");
        const std::vector<float> part(left.begin() + static_cast<long>(at),
                                      left.begin() + static_cast<long>(at + window));
        const vyrtest::Fundamental f = vyrtest::measureFundamental(part, rate);
        ASSERT_GT(f.steady, 10) << "the note does not sound";
        EXPECT_NEAR(vyrtest::cents(f.hz, expected), 0.0, kCentsLimit) << f.hz << " Hz";
    }
}
}  // namespace navtest
