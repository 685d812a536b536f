// How the notes after a program change sound, and how long the host's calls
// take, in every kind of host while the preset is not in memory yet or has
// just changed: the instrument module, loaded through its entry point with
// the command-line host's library over a tree of 4,000 presets (no cache;
// --presets sets the size), gets a program change and 8 notes of 400 ms,
// 600 ms apart. A note is right when it sounds once, starts at most 100 ms
// late and lasts its 400 ms (only the presets the program change selects
// make a sound, so a note of the old preset is silent). Tables:
//   basic      paced and unpaced hosts ("real time", "unknown") and offline,
//              at 32 and 512 frames: the change in the first buffer of a new
//              instance, right after a save, after a bank select;
//   live       live hosts in front of a sound device on a clock of its own
//              (the command-line host's Device): a stall caught up, after an
//              offline bounce, 8 buffers prefilled, a 2,048-frame period made
//              of 16 calls of 128, 200 ms rendered ahead, a device running
//              5,000 ppm fast for 20 s: the change once they play, at the
//              first chance (a new instance), right after a save, and right
//              after another process changed the folders;
//   renderers  unpaced "real time", "unknown" and offline, calling with 512
//              frames and declaring 512, 4,096 or 8,192: first buffer, after
//              a save, bank select;
//   renewing   a live host with 8 buffers prefilled, a bank select and a
//              program change every 0.6 s, to bank 1 and back, while the
//              folders' change stamp is renewed every 0.4 s under the
//              folders' lock, by a thread of the bench's process and by
//              another process (--seconds, default 30).
//   overflow   more MIDI in one call than the list holds: 1,023, 1,024
//              and 1,100 controllers and a note with nothing loading (the
//              note's peak); with a program change left to the loader, an
//              offline host's pedal down, note, 1,024 controllers, release,
//              pedal up, pedal down (the level 3 s later) and a bend-range
//              RPN closed by the null RPN (the bend range, 0.25 asked); a
//              paced host at 512 and 8,192 frames whose notes of 400 ms
//              every 450 ms come late after a change left to the loader
//              (the shortest note and the latest start).
// Prints per row the notes right, the runs with every note right, the latest
// start seen, the holds the audio thread waited for ("audioWaits"), the
// longest host call, the calls longer than their buffer and the device's
// underruns (a period ready after the device needed it: live hosts; with a
// cushion of one period any delay of the host's own thread counts).
//
// build/tools/program_change_bench [--module PATH] [--runs N] [--presets N]
//                                  [--seconds S] [TABLE...]
// Run it by hand; it is not a test.
#include "CCPFileIO.h"
#include "FolderLock.h"
#include "JackIds.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PluginHost.h"
#include "PluginSpecific.h"
#include "Renderer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using vsthost::HostedPlugin;
using vsthost::shortMessage;

namespace {
constexpr double kRate = 44100.0;
constexpr int kSubBanks = 8, kPresets = 125, kPresetsPerBank = kSubBanks * kPresets;
/// The program change selects preset 12 of the current sub-bank; after a
/// bank select (value 2: bank 1) preset 13. Only these presets sound.
constexpr int kProgram = 12, kBankProgram = 13, kBankSelectValue = 2;
constexpr int kNotes = 8;
constexpr double kNoteSeconds = 0.4, kNoteSpacing = 0.6;
constexpr double kPlaySeconds = 5.5;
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
constexpr int kDefaultPresets = 4000;
/// Another process's change is followed within about a second; a module
/// that cannot tell when gets the program change this long after it.
constexpr double kFollowFallback = 1.5;
/// The renewing table: program changes this often, the stamp renewed this
/// often.
constexpr double kChangeEvery = 0.6, kRenewEvery = 0.4;
constexpr double kDefaultRenewingSeconds = 30.0;

std::string gModule = VYR_INSTRUMENT_SO;
int gPresets = kDefaultPresets;
fs::path gData;

enum class Level
{
    RealTime,
    Unknown,
    Offline
};
enum class Case
{
    FirstBuffer,
    AfterSave,
    BankSelect,
    AfterOtherProcess
};
const char* caseName(Case c)
{
    return c == Case::FirstBuffer ? "first buffer"
        : c == Case::AfterSave    ? "after a save"
        : c == Case::BankSelect   ? "bank select + change"
                                  : "another process";
}
VstInt32 levelOf(Level l)
{
    return l == Level::Offline ? kVstProcessLevelOffline
        : l == Level::Unknown  ? kVstProcessLevelUnknown
                               : kVstProcessLevelRealtime;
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

std::string gTexts[2];  // the silent preset's patch text and the sounding one's

void writeTree(PluginSpecific& specific)
{
    fs::remove_all(gData / "save");
    for (int sounds = 0; sounds < 2; ++sounds)
    {
        writeText(gData / "template" / "x", "");
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(&specific));
        if (io->Open("template/Parametres", "wb") != 0)
            std::exit(2);
        vyr::writePatchText(*io, presetRecord(sounds != 0), {"b", "s", "p"}, nullptr);
        io->Close();
        std::ifstream in(gData / "template" / "Parametres", std::ios::binary);
        gTexts[sounds].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(gData / "template");
    const int banks = std::max(2, gPresets / kPresetsPerBank);
    for (int i = 0; i < banks; ++i)
    {
        const fs::path bank = gData / "save" / ("P" + std::to_string(i));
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
                writeText(folder / "Parametres", gTexts[sounds ? 1 : 0]);
            }
        }
    }
}

/// Another process's edit: a preset added to the last bank under the
/// folders' lock, with the change stamp renewed; `renewOnly` renews the
/// stamp alone.
void changeAsAnotherProcess(bool renewOnly)
{
    static int added = 0;
    vyr::FolderLock lock((gData / "tree.lock").string());
    if (!lock.acquire(std::chrono::seconds(10)))
        return;
    lock.renew();
    if (!renewOnly)
    {
        const fs::path folder = gData / "save" / "P1" / "B7" / ("I" + std::to_string(kPresets + added++));
        writeText(folder / "NomInstrument", "Added" + std::to_string(added));
        writeText(folder / "Parametres", gTexts[0]);
    }
    lock.release();
}

VstIntPtr temx(HostedPlugin& plugin, float selector, const char* name, VstIntPtr value = 0)
{
    return plugin.vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), value, const_cast<char*>(name), selector);
}

/// Holds the presets back from memory (process-wide), or lets them in.
void holdBack(HostedPlugin& plugin, bool held)
{
    const float value = held ? 0.0f : 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    temx(plugin, 11.0f, "presetsInMemory", static_cast<VstIntPtr>(bits));
}

float floatOf(VstIntPtr answer)
{
    const auto bits = static_cast<uint32_t>(answer);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float testParameter(HostedPlugin& plugin, const char* name)
{
    return floatOf(temx(plugin, 10.0f, name));
}

/// The sounds of a render: start and end, in seconds.
std::vector<std::pair<double, double>> sounds(const std::vector<float>& left, size_t from)
{
    std::vector<std::pair<double, double>> out;
    const auto gap = static_cast<size_t>(kGapSeconds * kRate);
    size_t i = from;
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
        out.emplace_back(static_cast<double>(start - from) / kRate, static_cast<double>(end - from) / kRate);
    }
    return out;
}

struct Result
{
    int right = 0, notes = 0, runs = 0, clean = 0;
    double latest = 0.0;       // seconds
    double longestCall = 0.0;  // seconds
    long callsOver = 0, underruns = 0;
    double worstUnderrun = 0.0;
    long waits = 0;  // holds the audio thread waited for (a build that counts them)

    void add(const Result& r)
    {
        waits += r.waits;
        right += r.right;
        notes += r.notes;
        runs += r.runs;
        clean += r.clean;
        latest = std::max(latest, r.latest);
        longestCall = std::max(longestCall, r.longestCall);
        callsOver += r.callsOver;
        underruns += r.underruns;
        worstUnderrun = std::max(worstUnderrun, r.worstUnderrun);
    }
};

/// Notes right among those played at `starts` (seconds from `from`).
Result judge(const std::vector<float>& left, size_t from, const std::vector<double>& starts)
{
    const std::vector<std::pair<double, double>> heard = sounds(left, from);
    Result result;
    result.runs = 1;
    for (const double on : starts)
    {
        bool right = false;
        for (const auto& [start, end] : heard)
            if (start >= on && start <= on + kLateLimit && std::fabs(end - start - kNoteSeconds) <= kLengthTolerance)
            {
                right = true;
                result.latest = std::max(result.latest, start - on);
            }
        result.right += right ? 1 : 0;
        ++result.notes;
    }
    result.clean = result.right == result.notes ? 1 : 0;
    return result;
}

std::unique_ptr<HostedPlugin> newInstance(Level level)
{
    // No cache: the tree is read from the folders, as at a first start.
    fs::remove(gData / "ambt.dat");
    fs::remove(gData / "session.dat");
    std::string error;
    auto plugin = HostedPlugin::load(gModule, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    plugin->host().processLevel = levelOf(level);
    return plugin;
}

void waitForMemory(HostedPlugin& plugin)
{
    const auto until = std::chrono::steady_clock::now() + kMemoryDeadline;
    while (testParameter(plugin, "subBankInMemory") != 1.0f && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

/// The selection and the notes, from time 0.
std::vector<vsthost::MidiMessage> selectionAndNotes(bool bankSelect)
{
    std::vector<vsthost::MidiMessage> midi;
    if (bankSelect)
        midi.push_back(shortMessage(0.0, 0xB0, 0, kBankSelectValue));
    midi.push_back(shortMessage(0.0, 0xC0, bankSelect ? kBankProgram : kProgram, 0));
    for (int n = 0; n < kNotes; ++n)
    {
        midi.push_back(shortMessage(n * kNoteSpacing, 0x90, kNote, 100));
        midi.push_back(shortMessage(n * kNoteSpacing + kNoteSeconds, 0x80, kNote, 0));
    }
    return midi;
}

std::vector<double> noteStarts()
{
    std::vector<double> starts;
    for (int n = 0; n < kNotes; ++n)
        starts.push_back(n * kNoteSpacing);
    return starts;
}

Result measured(HostedPlugin& plugin, const vsthost::RenderResult& r)
{
    Result result = judge(r.output.channels.at(0), r.cueFrame, noteStarts());
    result.waits = std::lround(testParameter(plugin, "audioWaits"));
    result.longestCall = r.longestCall;
    result.callsOver = r.callsOverBlock;
    result.underruns = r.underruns;
    result.worstUnderrun = r.worstUnderrun;
    return result;
}

// ---- basic and renderers: the change from the first buffer

Result playFromFirstBuffer(Level level, bool paced, Case what, int block, int declared)
{
    auto plugin = newInstance(level);
    plugin->start(kRate, declared);
    if (what == Case::AfterSave)
        waitForMemory(*plugin);
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = block;
    options.declaredBlock = declared;
    options.seconds = kPlaySeconds;
    options.paced = paced;
    options.midi = selectionAndNotes(what == Case::BankSelect);
    // The host saves on its own thread right before its first buffer.
    options.beforeBlock = [what](HostedPlugin& p, size_t frame) {
        if (what == Case::AfterSave && frame == 0)
            temx(p, 15.0f, "savePreset");
    };
    const vsthost::RenderResult r = vsthost::render(*plugin, options);
    return measured(*plugin, r);
}

// ---- live hosts

struct LiveHost
{
    const char* name;
    int block, callsPerPeriod, cushion;
    double ppm = 0.0, stallAt = -1.0, stallSeconds = 0.0, bounceSeconds = 0.0;
    double preRoll = 0.5;
};

const LiveHost kPaced512{"paced 512", 512, 1, 1};
const LiveHost kLiveHosts[] = {
    kPaced512,
    {"paced 128, a stall of 60 ms", 128, 1, 1, 0.0, 0.2, 0.06},
    {"paced 128 after a bounce", 128, 1, 1, 0.0, -1.0, 0.0, 1.0},
    {"8 x 512 prefilled", 512, 1, 8},
    {"period of 16 x 128", 128, 16, 1},
    {"200 ms rendered ahead", 512, 1, 18},
    {"device 5,000 ppm fast", 512, 1, 2, 5000.0, -1.0, 0.0, 0.0, 20.0},
};

Result playLive(const LiveHost& host, Case what)
{
    auto plugin = newInstance(Level::RealTime);
    if (host.bounceSeconds > 0.0)
    {
        plugin->host().processLevel = kVstProcessLevelOffline;
        vsthost::RenderOptions bounce;
        bounce.sampleRate = kRate;
        bounce.blockSize = host.block;
        bounce.seconds = host.bounceSeconds;
        vsthost::render(*plugin, bounce);
        plugin->host().processLevel = kVstProcessLevelRealtime;
    }
    if (what != Case::FirstBuffer)
    {
        plugin->start(kRate, host.block);
        waitForMemory(*plugin);
    }
    std::future<void> saved;
    bool changed = false;
    float changesBefore = 0.0f;
    std::chrono::steady_clock::time_point changedAt;
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = host.block;
    options.paced = true;
    options.device.callsPerPeriod = host.callsPerPeriod;
    options.device.cushion = host.cushion;
    options.device.ppm = host.ppm;
    options.device.stallAt = host.stallAt;
    options.device.stallSeconds = host.stallSeconds;
    options.seconds = host.preRoll + 60.0 + kPlaySeconds;
    options.midi = selectionAndNotes(false);
    options.beforeBlock = [&](HostedPlugin& p, size_t frame) {
        if (changed || static_cast<double>(frame) < host.preRoll * kRate)
            return;
        changed = true;
        changedAt = std::chrono::steady_clock::now();
        changesBefore = testParameter(p, "treeChanges");
        if (what == Case::AfterSave)
            saved = std::async(std::launch::async, [&p] { temx(p, 15.0f, "savePreset"); });
        else if (what == Case::AfterOtherProcess)
            changeAsAnotherProcess(false);
    };
    options.cue = [&](size_t) {
        if (!changed)
            return false;
        if (what == Case::AfterSave)
            return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (what == Case::AfterOtherProcess)
            return testParameter(*plugin, "treeChanges") != changesBefore
                || std::chrono::steady_clock::now() - changedAt > std::chrono::duration<double>(kFollowFallback);
        return true;
    };
    bool cued = false;
    size_t cueFrame = 0;
    options.endWhen = [&](size_t frame) {
        if (!cued && changed && options.cue(frame))
        {
            cued = true;
            cueFrame = frame;
        }
        return cued && static_cast<double>(frame - cueFrame) >= kPlaySeconds * kRate;
    };
    const vsthost::RenderResult r = vsthost::render(*plugin, options);
    return measured(*plugin, r);
}

// ---- renewing: the stamp renewed while a live host plays

/// The option that makes the bench the other process that renews the stamp
/// of the data folder named after it, until it is ended.
const char* const kRenewOption = "--renew-stamp";

[[noreturn]] void renewForever()
{
    for (;;)
    {
        changeAsAnotherProcess(true);
        std::this_thread::sleep_for(std::chrono::duration<double>(kRenewEvery));
    }
}

Result playRenewing(double seconds, bool otherProcess)
{
    auto plugin = newInstance(Level::RealTime);
    const LiveHost& host = kLiveHosts[3];  // 8 x 512 prefilled
    plugin->start(kRate, host.block);
    waitForMemory(*plugin);
    std::atomic<bool> stop{false};
    std::thread renewer;
    pid_t other = -1;
    if (otherProcess)
    {
        const std::string data = gData.string();
        char* const args[] = {const_cast<char*>("program_change_bench"), const_cast<char*>(kRenewOption),
                              const_cast<char*>(data.c_str()), nullptr};
        if (posix_spawn(&other, "/proc/self/exe", nullptr, nullptr, args, environ) != 0)
            std::exit(2);
    }
    else
        renewer = std::thread([&stop] {
            while (!stop)
            {
                changeAsAnotherProcess(true);
                std::this_thread::sleep_for(std::chrono::duration<double>(kRenewEvery));
            }
        });
    // A bank select and change to the sounding preset of bank 1 and a note,
    // then to a silent preset of bank 0, by turns.
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = host.block;
    options.paced = true;
    options.device.cushion = host.cushion;
    options.seconds = seconds;
    std::vector<double> starts;
    for (double t = 0.0; t + 2 * kChangeEvery <= seconds; t += 2 * kChangeEvery)
    {
        options.midi.push_back(shortMessage(t, 0xB0, 0, kBankSelectValue));
        options.midi.push_back(shortMessage(t, 0xC0, kBankProgram, 0));
        options.midi.push_back(shortMessage(t, 0x90, kNote, 100));
        options.midi.push_back(shortMessage(t + kNoteSeconds, 0x80, kNote, 0));
        options.midi.push_back(shortMessage(t + kChangeEvery, 0xB0, 0, 1));
        options.midi.push_back(shortMessage(t + kChangeEvery, 0xC0, kProgram - 1, 0));
        starts.push_back(t);
    }
    const vsthost::RenderResult r = vsthost::render(*plugin, options);
    stop = true;
    if (renewer.joinable())
        renewer.join();
    if (other > 0)
    {
        kill(other, SIGTERM);
        waitpid(other, nullptr, 0);
    }
    Result result = judge(r.output.channels.at(0), 0, starts);
    result.waits = std::lround(testParameter(*plugin, "audioWaits"));
    result.longestCall = r.longestCall;
    result.callsOver = r.callsOverBlock;
    result.underruns = r.underruns;
    result.worstUnderrun = r.worstUnderrun;
    return result;
}

// ---- overflow: more MIDI in one call than the list holds, late notes

/// The bend range parameter (0.25: 12 semitones) and the controller the
/// overflow fills the list with (no effect on the sound).
constexpr int kBendRangeParameter = 177;
constexpr int kFillController = 20;
constexpr double kTailFrom = 3.0, kTailSeconds = 0.5;

float peak(const std::vector<float>& left)
{
    float m = 0.0f;
    for (const float v : left)
        m = std::max(m, std::fabs(v));
    return m;
}

double rms(const std::vector<float>& left, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min(left.size(), from + count); ++i)
        sum += static_cast<double>(left[i]) * left[i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

void fillList(std::vector<vsthost::MidiMessage>& midi, int count, double at)
{
    for (int i = 0; i < count; ++i)
        midi.push_back(shortMessage(at, 0xB0, kFillController, i & 127));
}

void playOverflow(int runs)
{
    std::printf("\n%-58s %s\n", "overflow case", "result");
    // A full call with nothing loading: the sounding preset in place first.
    for (const int count : {1023, 1024, 1100})
    {
        auto plugin = newInstance(Level::RealTime);
        plugin->start(kRate, 512);
        waitForMemory(*plugin);
        vsthost::RenderOptions select;
        select.sampleRate = kRate;
        select.blockSize = 512;
        select.seconds = 0.2;
        select.midi.push_back(shortMessage(0.0, 0xC0, kProgram, 0));
        vsthost::render(*plugin, select);
        vsthost::RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = 512;
        options.seconds = 1.0;
        fillList(options.midi, count, 0.0);
        options.midi.push_back(shortMessage(0.0, 0x90, kNote, 100));
        options.midi.push_back(shortMessage(kNoteSeconds, 0x80, kNote, 0));
        const float level = peak(vsthost::render(*plugin, options).output.channels.at(0));
        std::printf("%-58s peak %.3f (%s)\n",
                    (std::to_string(count) + " controllers + a note, nothing loading").c_str(),
                    static_cast<double>(level), level > kSounding ? "plays" : "silent");
    }
    // Order past the list's end while the loader reads the preset.
    int endedRuns = 0, rangeRuns = 0;
    double worstTail = 0.0, worstRange = 1.0;
    for (int r = 0; r < runs; ++r)
    {
        auto plugin = newInstance(Level::Offline);
        holdBack(*plugin, true);
        plugin->start(kRate, 4096);
        vsthost::RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = 4096;
        options.seconds = kTailFrom + kTailSeconds;
        options.midi.push_back(shortMessage(0.0, 0xC0, kProgram, 0));
        options.midi.push_back(shortMessage(0.0, 0xB0, 64, 127));
        options.midi.push_back(shortMessage(0.0, 0x90, kNote, 100));
        fillList(options.midi, 1024, 0.0);
        options.midi.push_back(shortMessage(0.05, 0x80, kNote, 0));
        options.midi.push_back(shortMessage(0.06, 0xB0, 64, 0));
        options.midi.push_back(shortMessage(0.07, 0xB0, 64, 127));
        const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
        const double tail =
            rms(left, static_cast<size_t>(kTailFrom * kRate), static_cast<size_t>(kTailSeconds * kRate));
        worstTail = std::max(worstTail, tail);
        endedRuns += tail < kSounding ? 1 : 0;
        holdBack(*plugin, false);

        auto rpn = newInstance(Level::Offline);
        holdBack(*rpn, true);
        rpn->start(kRate, 4096);
        vsthost::RenderOptions rpnOptions;
        rpnOptions.sampleRate = kRate;
        rpnOptions.blockSize = 4096;
        rpnOptions.seconds = 0.5;
        rpnOptions.midi.push_back(shortMessage(0.0, 0xC0, kProgram, 0));
        fillList(rpnOptions.midi, 1024, 0.0);
        for (const auto& [controller, value] :
             std::vector<std::pair<int, int>>{{101, 0}, {100, 0}, {6, 12}, {38, 0}, {101, 127}, {100, 127}})
            rpnOptions.midi.push_back(shortMessage(0.0, 0xB0, controller, value));
        vsthost::render(*rpn, rpnOptions);
        const double range = rpn->getParameter(kBendRangeParameter);
        worstRange = std::min(worstRange, range);
        rangeRuns += std::fabs(range - 0.25) < 1e-3 ? 1 : 0;
        holdBack(*rpn, false);
    }
    std::printf("%-58s %d/%d runs end the note, level 3 s later %.3f at most\n",
                "pedal down, note, 1,024, release, pedal up, pedal down", endedRuns, runs, worstTail);
    std::printf("%-58s %d/%d runs keep it, lowest %.2f (0.25 asked)\n", "bend range RPN + null RPN past 1,024",
                rangeRuns, runs, worstRange);
    // A paced host's notes late after a change left to the loader.
    constexpr int kLateNotes = 6;
    constexpr double kLateSpacing = 0.45;
    for (const int block : {512, 8192})
    {
        double shortest = 1.0, latest = 0.0;
        int cut = 0;
        for (int r = 0; r < runs; ++r)
        {
            auto plugin = newInstance(Level::RealTime);
            holdBack(*plugin, true);
            plugin->start(kRate, block);
            vsthost::RenderOptions options;
            options.sampleRate = kRate;
            options.blockSize = block;
            options.paced = true;
            options.seconds = kLateNotes * kLateSpacing + 1.0;
            options.midi.push_back(shortMessage(0.0, 0xC0, kProgram, 0));
            for (int n = 0; n < kLateNotes; ++n)
            {
                options.midi.push_back(shortMessage(n * kLateSpacing, 0x90, kNote, 100));
                options.midi.push_back(shortMessage(n * kLateSpacing + kNoteSeconds, 0x80, kNote, 0));
            }
            const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
            holdBack(*plugin, false);
            const auto heard = sounds(left, 0);
            for (size_t k = 0; k < heard.size(); ++k)
            {
                const double length = heard[k].second - heard[k].first;
                shortest = std::min(shortest, length);
                cut += length < kNoteSeconds - kLengthTolerance ? 1 : 0;
                if (k < static_cast<size_t>(kLateNotes))
                    latest = std::max(latest, heard[k].first - static_cast<double>(k) * kLateSpacing);
            }
        }
        std::printf("%-58s %d cut in %d runs, shortest %.0f ms, latest start %.0f ms\n",
                    ("paced " + std::to_string(block) + ", 400 ms notes every 450 ms, late").c_str(), cut, runs,
                    shortest * 1000.0, latest * 1000.0);
    }
}

void header()
{
    std::printf("%-30s %-22s %-12s %12s %10s %10s %6s %11s %9s %16s\n", "host", "case", "block", "notes right", "clean",
                "latest", "waits", "longest call", "calls >", "underruns");
}

void print(const char* host, const char* what, const std::string& block, const Result& r)
{
    std::printf("%-30s %-22s %-12s %8d/%-4d %6d/%-3d %7.0f ms %6ld %9.1f ms %9ld %6ld (%4.0f ms)\n", host, what,
                block.c_str(), r.right, r.notes, r.clean, r.runs, r.latest * 1000.0, r.waits, r.longestCall * 1000.0,
                r.callsOver, r.underruns, r.worstUnderrun * 1000.0);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    int runs = kDefaultRuns;
    double renewingSeconds = kDefaultRenewingSeconds;
    std::vector<std::string> tables;
    if (argc == 3 && std::strcmp(argv[1], kRenewOption) == 0)
    {
        gData = argv[2];
        renewForever();
    }
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
            gModule = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--presets") == 0 && i + 1 < argc)
            gPresets = std::max(kPresetsPerBank, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            renewingSeconds = std::max(2 * kChangeEvery, std::atof(argv[++i]));
        else if (argv[i][0] != '-')
            tables.emplace_back(argv[i]);
        else
        {
            std::fprintf(stderr,
                         "usage: program_change_bench [--module PATH] [--runs N] [--presets N] [--seconds S] "
                         "[basic|live|renderers|renewing|overflow...]\n");
            return 2;
        }
    }
    if (tables.empty())
        tables = {"basic", "live", "renderers"};
    auto wanted = [&tables](const char* name) { return std::find(tables.begin(), tables.end(), name) != tables.end(); };

    char root[] = "/tmp/vyr-program-change-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 2;
    setenv("VYR7391_ROOT", root, 1);
    setenv("HOME", root, 1);
    gData = fs::path(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
    {
        PluginSpecific specific(PluginSpecific::kProductName, PluginSpecific::kShortName);
        writeTree(specific);
    }

    header();
    auto repeat = [runs](const std::function<Result()>& once) {
        Result total;
        for (int r = 0; r < runs; ++r)
            total.add(once());
        return total;
    };
    if (wanted("basic"))
    {
        const std::pair<const char*, Level> hosts[] = {{"paced, real time", Level::RealTime},
                                                       {"unpaced, real time", Level::RealTime},
                                                       {"unpaced, unknown", Level::Unknown},
                                                       {"offline", Level::Offline}};
        for (int h = 0; h < 4; ++h)
            for (Case what : {Case::FirstBuffer, Case::AfterSave, Case::BankSelect})
                for (int block : {32, 512})
                    print(hosts[h].first, caseName(what), std::to_string(block),
                          repeat([&] { return playFromFirstBuffer(hosts[h].second, h == 0, what, block, block); }));
    }
    if (wanted("live"))
        for (const LiveHost& host : kLiveHosts)
            for (Case what : {Case::FirstBuffer, Case::AfterSave, Case::AfterOtherProcess})
                print(host.name, caseName(what),
                      std::to_string(host.block)
                          + (host.callsPerPeriod > 1 ? "x" + std::to_string(host.callsPerPeriod) : ""),
                      repeat([&] { return playLive(host, what); }));
    if (wanted("renderers"))
    {
        const std::pair<const char*, Level> hosts[] = {
            {"unpaced, real time", Level::RealTime}, {"unpaced, unknown", Level::Unknown}, {"offline", Level::Offline}};
        for (const auto& [name, level] : hosts)
            for (int declared : {512, 4096, 8192})
                for (Case what : {Case::FirstBuffer, Case::AfterSave, Case::BankSelect})
                    print(name, caseName(what), "512 of " + std::to_string(declared),
                          repeat([&] { return playFromFirstBuffer(level, false, what, 512, declared); }));
    }
    if (wanted("overflow"))
        playOverflow(runs);
    if (wanted("renewing"))
        for (const bool other : {false, true})
            print(other ? "8 x 512, another process renews" : "8 x 512, this process renews", "changes every 0.6 s",
                  "512", repeat([&] { return playRenewing(renewingSeconds, other); }));
    fs::remove_all(root);
    return 0;
}
