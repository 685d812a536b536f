#include "TestProgrammes.h"

#include "JackIds.h"
#include "ParameterTable.h"
#include "PluginHost.h"

#include <fstream>

namespace vyrtest {
namespace {
using namespace vyr;

// Switch values in the middle of their bands.
constexpr float kRange8Foot = 0.7f;       // oscillator range 3 of 1..5 (x1)
constexpr float kFilterLowPass = 0.7f;    // 12 dB low-pass of five types
constexpr float kVoiceModeMono = 1.0f;    // one voice, low-note priority
constexpr float kKeyboardTrigger = 1.0f;  // envelopes started by the keys
constexpr float kHoldOff = 1.0f;
constexpr float kMasterLevel = 0.5f;
// The amplifier's second jack feeds its linear control input.
constexpr int kParamVcaLinearJack = kParamVcaIn1Jack + 2;

// What both programmes share: an open filter, no modulation, one voice
// without drift, the effects off.
Settings commonSettings()
{
    return {
        {kParamFilterType, kFilterLowPass}, {kParamFilterCoarseTune, 1.0f}, {kParamFilterFineTune, 0.5f},
        {kParamFilterResonance, 0.0f},      {kParamFilterIn2Amount, 0.0f},  {kParamFilterIn1Amount, 1.0f},
        {kParamVibratoDepth, 0.0f},         {kParamPortamentoTime, 0.0f},   {kParamVoiceMode, kVoiceModeMono},
        {kParamVoiceDetune, 0.0f},  // in mono this is the oscillators' drift
        {kParamKeyboardHold, kHoldOff},     {kParamChorusDryWet, 0.0f},     {kParamDelayDryWet, 0.0f},
        {kParamReverbLeft, 0.0f},           {kParamReverbRight, 0.0f},      {kParamEffectsDoor, 0.0f},
    };
}
}  // namespace

Settings sineVoiceProgramme()
{
    Settings s = commonSettings();
    const Settings voice = {
        {kParamOsc1Range, kRange8Foot},
        {kParamOsc1CoarseTune, 0.5f},
        {kParamOsc1FineTune, 0.5f},
        {kParamGeneralTune, 0.5f},
        {kParamOsc1Fm1Amount, 1.0f},  // normalled to the keyboard voltage
        {kParamFilterIn1Jack, static_cast<float>(kJackOutOsc1Sine)},
        {kParamEnvTrigger, kKeyboardTrigger},
        {kParamEnv1Attack, 0.0f},
        {kParamEnv1Decay, 0.0f},
        {kParamEnv1Sustain, 1.0f},
        {kParamEnv1Release, 0.0f},
        {kParamVcaAmExpAmount, 1.0f},  // normalled to the ADSR
        {kParamGeneralVolume, kMasterLevel},
    };
    s.insert(s.end(), voice.begin(), voice.end());
    return s;
}

Settings externalThroughProgramme()
{
    Settings s = commonSettings();
    const Settings through = {
        {kParamExtAudioAmount, 1.0f},
        {kParamFilterIn1Jack, static_cast<float>(kJackOutExternal)},
        {kParamVcaLinearJack, static_cast<float>(kJackOutWheel)},
        {kParamVcaAmLinAmount, 1.0f},
        {kParamVcaAmExpAmount, 0.0f},
        {kParamModWheel, 1.0f},
        // The backend's sine is at -18 dBFS; this brings it back near it.
        {kParamGeneralVolume, 0.6f},
    };
    s.insert(s.end(), through.begin(), through.end());
    return s;
}

std::string base64(const std::vector<unsigned char>& data)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3)
    {
        const size_t n = std::min<size_t>(3, data.size() - i);
        unsigned long word = static_cast<unsigned long>(data[i]) << 16;
        if (n > 1)
            word |= static_cast<unsigned long>(data[i + 1]) << 8;
        if (n > 2)
            word |= data[i + 2];
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(word >> (18 - 6 * k)) & 63u] : '=';
    }
    return out;
}

std::string writeProgrammeChunk(const std::string& module, const Settings& settings, const std::string& path)
{
    std::string error;
    std::unique_ptr<vsthost::HostedPlugin> plugin = vsthost::HostedPlugin::load(module, error);
    if (!plugin)
        return "cannot load " + module + ": " + error;
    plugin->start(48000.0, 512);
    for (const auto& [index, value] : settings)
        plugin->setParameter(index, value);
    for (const auto& [index, value] : settings)
        if (plugin->getParameter(index) != value)
            return "parameter " + std::to_string(index) + " did not take " + std::to_string(value);
    const std::vector<uint8_t> chunk = plugin->getChunk();
    plugin->stop();
    if (chunk.empty())
        return "the plug-in gave no chunk";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << base64(std::vector<unsigned char>(chunk.begin(), chunk.end()));
    out.close();
    return out ? std::string() : "cannot write " + path;
}
}  // namespace vyrtest
