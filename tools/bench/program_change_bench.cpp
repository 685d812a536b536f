// How the notes after a program change sound in every kind of host while the
// preset is not in memory yet: the instrument module, loaded through its
// entry point with the command-line host's library over a tree of 4,000
// presets (no cache), gets a program change in its first buffer (at start,
// right after a save, or after a bank select) and 8 notes of 400 ms, 600 ms
// apart, from hosts that pace their calls in real time, render as fast as
// they can answering "real time" or "unknown", or render offline. A note is
// right when it sounds once, starts at most 100 ms late and lasts its 400 ms
// (only the presets the program change selects make a sound, so a note of
// the old preset is silent). Prints, per host, case and buffer size, the
// notes right, the runs with every note right and the latest start seen.
//
// build/tools/program_change_bench [--module PATH] [--runs N]
// Run it by hand; it is not a test.
#include "CCPFileIO.h"
#include "JackIds.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PluginHost.h"
#include "PluginSpecific.h"
#include "Renderer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vsthost::HostedPlugin;
using vsthost::shortMessage;

namespace {
constexpr double kRate = 44100.0;
constexpr int kBanks = 4, kSubBanks = 8, kPresets = 125;  // 4,000 presets
/// The program change selects preset 12 of the current sub-bank; after a
/// bank select (value 2: bank 1) preset 13. Only these presets sound.
constexpr int kProgram = 12, kBankProgram = 13, kBankSelectValue = 2;
constexpr int kNotes = 8;
constexpr double kNoteSeconds = 0.4, kNoteSpacing = 0.6;
constexpr double kRenderSeconds = 5.5;
constexpr int kNote = 69;
/// A note is right when it starts at most this late and lasts its length
/// within kLengthTolerance.
constexpr double kLateLimit = 0.1;
constexpr double kLengthTolerance = 0.02;
/// Sound above this level; a gap of kGapSeconds ends a sound.
constexpr float kSounding = 1e-3f;
constexpr double kGapSeconds = 0.005;
constexpr auto kMemoryDeadline = std::chrono::seconds(120);
constexpr int kDefaultRuns = 10;

const char* gModule = VYR_INSTRUMENT_SO;

enum class Host
{
    Paced,
    UnpacedRealTime,
    UnpacedUnknown,
    Offline
};
enum class Case
{
    AtStart,
    AfterSave,
    BankSelect
};
const char* hostName(Host h)
{
    return h == Host::Paced          ? "paced, real time"
        : h == Host::UnpacedRealTime ? "unpaced, real time"
        : h == Host::UnpacedUnknown  ? "unpaced, unknown"
                                     : "offline";
}
const char* caseName(Case c)
{
    return c == Case::AtStart ? "first buffer" : c == Case::AfterSave ? "after a save" : "bank select + change";
}

/// A keyboard-triggered sine voice without release; silent unless `sounds`.
ParamProgramme presetRecord(bool sounds)
{
    using namespace vyr;
    ParamProgramme p{};
    p.setToDefaultV1();
    p.controlMapId = 0;
    // An open filter, one voice, no modulation, the effects off; the
    // envelope follows the key at once.
    const std::pair<int, float> settings[] = {
        {kParamFilterType, 0.7f},
        {kParamFilterCoarseTune, 1.0f},
        {kParamFilterFineTune, 0.5f},
        {kParamFilterResonance, 0.0f},
        {kParamFilterIn1Amount, 1.0f},
        {kParamFilterIn2Amount, 0.0f},
        {kParamVibratoDepth, 0.0f},
        {kParamPortamentoTime, 0.0f},
        {kParamVoiceMode, 1.0f},
        {kParamVoiceDetune, 0.0f},
        {kParamKeyboardHold, 1.0f},
        {kParamChorusDryWet, 0.0f},
        {kParamDelayDryWet, 0.0f},
        {kParamReverbLeft, 0.0f},
        {kParamReverbRight, 0.0f},
        {kParamEffectsDoor, 0.0f},
        {kParamOsc1Range, 0.7f},
        {kParamOsc1CoarseTune, 0.5f},
        {kParamOsc1FineTune, 0.5f},
        {kParamOsc1Fm1Amount, 1.0f},
        {kParamFilterIn1Jack, static_cast<float>(kJackOutOsc1Sine)},
        {kParamEnvTrigger, 1.0f},
        {kParamEnv1Attack, 0.0f},
        {kParamEnv1Decay, 0.0f},
        {kParamEnv1Sustain, 1.0f},
        {kParamEnv1Release, 0.0f},
        {kParamVcaAmExpAmount, 1.0f},
        {kParamGeneralVolume, sounds ? 0.5f : 0.0f},
    };
    for (const auto& [index, value] : settings)
        storeParameter(p, index, value);
    return p;
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void writeTree(PluginSpecific& specific, const fs::path& data)
{
    fs::remove_all(data / "save");
    std::string texts[2];
    for (int sounds = 0; sounds < 2; ++sounds)
    {
        writeText(data / "template" / "x", "");
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(&specific));
        if (io->Open("template/Parametres", "wb") != 0)
            std::exit(2);
        vyr::writePatchText(*io, presetRecord(sounds != 0), {"b", "s", "p"}, nullptr);
        io->Close();
        std::ifstream in(data / "template" / "Parametres", std::ios::binary);
        texts[sounds].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(data / "template");
    for (int i = 0; i < kBanks; ++i)
    {
        const fs::path bank = data / "save" / ("P" + std::to_string(i));
        writeText(bank / "NomPreset", "Bank" + std::to_string(i));
        for (int j = 0; j < kSubBanks; ++j)
        {
            writeText(bank / ("B" + std::to_string(j)) / "NomBanque",
                      "B" + std::to_string(i) + "S" + std::to_string(j));
            for (int k = 0; k < kPresets; ++k)
            {
                char name[8];
                std::snprintf(name, sizeof name, "P%03d", k);
                const fs::path folder = bank / ("B" + std::to_string(j)) / ("I" + std::to_string(k));
                writeText(folder / "NomInstrument", name);
                const bool sounds = (i == 0 && k == kProgram) || (i == kBankSelectValue - 1 && k == kBankProgram);
                writeText(folder / "Parametres", texts[sounds ? 1 : 0]);
            }
        }
    }
}

VstIntPtr temx(HostedPlugin& plugin, float selector, const char* name)
{
    return plugin.vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), 0, const_cast<char*>(name), selector);
}

float floatOf(VstIntPtr answer)
{
    const auto bits = static_cast<uint32_t>(answer);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct Result
{
    int right = 0;
    bool clean = true;
    double latest = 0.0;  // seconds
};

/// The sounds of a render: start and end, in seconds.
std::vector<std::pair<double, double>> sounds(const std::vector<float>& left)
{
    std::vector<std::pair<double, double>> out;
    const auto gap = static_cast<size_t>(kGapSeconds * kRate);
    size_t i = 0;
    while (i < left.size())
    {
        while (i < left.size() && std::fabs(left[i]) < kSounding)
            ++i;
        if (i >= left.size())
            break;
        const size_t start = i;
        size_t quiet = 0;
        size_t end = i;
        for (; i < left.size() && quiet < gap; ++i)
        {
            if (std::fabs(left[i]) < kSounding)
                ++quiet;
            else
            {
                quiet = 0;
                end = i + 1;
            }
        }
        out.emplace_back(static_cast<double>(start) / kRate, static_cast<double>(end) / kRate);
    }
    return out;
}

Result run(Host host, Case what, int block, const fs::path& data)
{
    // No cache: the tree is read from the folders, as at a first start.
    fs::remove(data / "ambt.dat");
    fs::remove(data / "session.dat");
    std::string error;
    auto plugin = HostedPlugin::load(gModule, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    plugin->host().processLevel = host == Host::Offline ? kVstProcessLevelOffline
        : host == Host::UnpacedUnknown                  ? kVstProcessLevelUnknown
                                                        : kVstProcessLevelRealtime;
    plugin->start(kRate, block);
    if (what == Case::AfterSave)
    {
        const auto until = std::chrono::steady_clock::now() + kMemoryDeadline;
        while (floatOf(temx(*plugin, 10.0f, "subBankInMemory")) != 1.0f && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        temx(*plugin, 15.0f, "savePreset");
    }
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = block;
    options.seconds = kRenderSeconds;
    options.paced = host == Host::Paced;
    if (what == Case::BankSelect)
        options.midi.push_back(shortMessage(0.0, 0xB0, 0, kBankSelectValue));
    options.midi.push_back(shortMessage(0.0, 0xC0, what == Case::BankSelect ? kBankProgram : kProgram, 0));
    for (int n = 0; n < kNotes; ++n)
    {
        options.midi.push_back(shortMessage(n * kNoteSpacing, 0x90, kNote, 100));
        options.midi.push_back(shortMessage(n * kNoteSpacing + kNoteSeconds, 0x80, kNote, 0));
    }
    const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
    const std::vector<std::pair<double, double>> heard = sounds(left);

    Result result;
    for (int n = 0; n < kNotes; ++n)
    {
        const double on = n * kNoteSpacing;
        bool right = false;
        for (const auto& [start, end] : heard)
            if (start >= on && start <= on + kLateLimit && std::fabs(end - start - kNoteSeconds) <= kLengthTolerance)
            {
                right = true;
                result.latest = std::max(result.latest, start - on);
            }
        result.right += right ? 1 : 0;
        result.clean = result.clean && right;
    }
    return result;
}
}  // namespace

int main(int argc, char** argv)
{
    int runs = kDefaultRuns;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
            gModule = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
        {
            std::fprintf(stderr, "usage: program_change_bench [--module PATH] [--runs N]\n");
            return 2;
        }
    }
    char root[] = "/tmp/vyr-program-change-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 2;
    setenv("VYR7391_ROOT", root, 1);
    setenv("HOME", root, 1);
    const fs::path data(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
    {
        PluginSpecific specific(PluginSpecific::kProductName, PluginSpecific::kShortName);
        writeTree(specific, data);
    }

    std::printf("%-20s %-22s %6s %12s %11s %14s\n", "host", "case", "block", "notes right", "clean runs",
                "latest start");
    for (Host host : {Host::Paced, Host::UnpacedRealTime, Host::UnpacedUnknown, Host::Offline})
        for (Case what : {Case::AtStart, Case::AfterSave, Case::BankSelect})
            for (int block : {32, 512})
            {
                int right = 0, clean = 0;
                double latest = 0.0;
                for (int r = 0; r < runs; ++r)
                {
                    const Result result = run(host, what, block, data);
                    right += result.right;
                    clean += result.clean ? 1 : 0;
                    latest = std::max(latest, result.latest);
                }
                std::printf("%-20s %-22s %6d %8d/%-3d %7d/%-3d %11.0f ms\n", hostName(host), caseName(what), block,
                            right, runs * kNotes, clean, runs, latest * 1000.0);
                std::fflush(stdout);
            }
    fs::remove_all(root);
    return 0;
}
