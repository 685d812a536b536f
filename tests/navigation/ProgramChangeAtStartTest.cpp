// Program changes whose presets are not in memory or have just changed: the
// instrument module, loaded through its entry point by the command-line
// host's library over a tree of 4,000 presets that each play a pitch of
// their own, gets a program change and notes in two tables.
// - Live hosts, each in front of a sound device on a clock of its own (the
//   command-line host's Device: periods made of several calls, buffers
//   rendered ahead, a stall caught up, a device running fast; and a live
//   host after an offline bounce), while the presets are held back from
//   memory (a cold tree), and, with them in memory, right after a save and
//   right after another process changed the folders and this one followed
//   (then from memory). No audio call waits for a preset read (the plug-in
//   counts its waits;
//   wall time plays no part), and every note plays the new preset's pitch
//   with its own onset, late by at most the read and the host's cushion, for
//   at least half its length (a late note is shortened to catch up).
// - Renderers that answer "real time" or "unknown" and run as fast as they
//   can, and offline bounces, declaring the block they call with or a
//   larger one: a program change in the first buffer of a new instance,
//   right after a save, and a bank select with a program change. Every note
//   plays the new preset whole, at most kRendererLateLimit late; a bounce
//   renders the same samples when the preset comes from the loader.
// - Live hosts that render ahead of their device or prefill it, run after
//   run (VYR_AFTER_SAVE_RUNS): a save, a program change with notes, and a
//   second program change with a note 1.6 s later; every note sounds.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "FolderLock.h"
#include "MidiHandOff.h"
#include "PluginHost.h"
#include "Renderer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

constexpr double kRate = 44100.0;
/// Silence between two notes at least this long (a note's own signal never
/// stays quiet so long).
constexpr double kGapSeconds = 0.005;
constexpr int kBanks = 4, kSubBanks = 8, kPresets = 125;  // 4,000 presets
/// Each preset's own pitch: preset k of bank b plays (k + 5 b) % 13 - 6
/// semitones (the start-up preset, bank 0's preset 110, plays 0).
constexpr int kPitchCycle = 13;
constexpr int kBankPitchStep = 5;
int pitchOf(int bank, int preset)
{
    return (preset + kBankPitchStep * bank) % kPitchCycle - kPitchCycle / 2;
}
/// The program the change selects: preset 12 of the current sub-bank; the
/// bank select (value 2) selects bank 1.
constexpr int kProgram = 12;
constexpr int kBankSelectValue = 2;
/// Parameter whose value tells the presets' files apart (a sequencer step,
/// silent in the sine voice), so that each one is read and parsed.
constexpr int kMarkerIndex = vyr::kParamSeqStep2;
constexpr float kTemplateMarker = 0.123456f;
/// How long the presets may take to be read into memory, another process's
/// change to be followed, a save to be done, on a busy machine (with the
/// sanitizers).
constexpr double kEventLimitSeconds = 120.0;
/// How late a note may sound in a live host when its preset is read
/// meanwhile, beyond the host's cushion: the read in wall-clock time, five
/// times the worst seen beside eight busy loops (0.12 s). A lost, merged or
/// cut note still fails; the figure on a quiet machine is
/// program_change_bench's.
constexpr double kPacedLateLimit = 0.6;
/// How late a note may sound in a renderer: the presets are in memory.
constexpr double kRendererLateLimit = 0.05;
/// The shortest share of its length a late note of a live host plays (it is
/// shortened to catch up), less an engine block and the envelope's edges.
constexpr double kShortestShare = 0.5 - 0.01;

struct Note
{
    double on, off;
};
const std::vector<Note> kNotes = {{0.0, 0.3}, {0.45, 0.75}, {0.9, 1.2}};
constexpr double kPlaySeconds = 1.5;

/// A number as the patch text writes it.
std::string written(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%e", static_cast<double>(value));
    return text;
}

/// The tree, and what both tables check.
class ProgramChangeTree : public NavFixture
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        // One patch text per pitch, written by the plug-in's writer; each
        // preset's file is its pitch's text with a marker of its own.
        for (int p = 0; p < kPitchCycle; ++p)
        {
            ParamProgramme record = sineRecord(p - kPitchCycle / 2);
            vyr::storeParameter(record, kMarkerIndex, kTemplateMarker);
            const fs::path folder = data / "template";
            fs::create_directories(folder);
            writePatch(folder, record);
            texts.push_back(readRaw(folder / "Parametres"));
            fs::remove_all(folder);
        }
        const std::string marker = written(kTemplateMarker);
        for (const std::string& text : texts)
            ASSERT_EQ(text.find(marker), text.rfind(marker)) << "the marker is not one value of its own";
        // Bank names in order and sub-bank names of their own in every bank,
        // so that the All bank's sub-bank 7 is bank 0's sub-bank 7.
        int n = 0;
        for (int i = 0; i < kBanks; ++i)
        {
            const fs::path bank = data / "save" / ("P" + std::to_string(i));
            writeRaw(bank / "NomPreset", "Bank" + std::to_string(i));
            for (int j = 0; j < kSubBanks; ++j)
            {
                writeRaw(bank / ("B" + std::to_string(j)) / "NomBanque",
                         "B" + std::to_string(i) + "S" + std::to_string(j));
                for (int k = 0; k < kPresets; ++k, ++n)
                {
                    char name[8];
                    std::snprintf(name, sizeof name, "P%03d", k);
                    writeRaw(presetDir(i, j, k) / "NomInstrument", name);
                    std::string text = texts[static_cast<size_t>(pitchOf(i, k) + kPitchCycle / 2)];
                    text.replace(text.find(marker), marker.size(), written(static_cast<float>(n + 1) / 8192.0f));
                    writeRaw(presetDir(i, j, k) / "Parametres", text);
                }
            }
        }
    }

    std::unique_ptr<HostedPlugin> load(VstInt32 level)
    {
        std::string error;
        auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->host().processLevel = level;
        return plugin;
    }

    /// Holds the presets back from memory (process-wide) for its life.
    struct HeldBack
    {
        explicit HeldBack(HostedPlugin* plugin)
            : plugin_(plugin)
        {
            if (plugin_ != nullptr)
                setTestParameter(*plugin_, "presetsInMemory", 0.0f);
        }
        ~HeldBack()
        {
            if (plugin_ != nullptr)
                setTestParameter(*plugin_, "presetsInMemory", 1.0f);
        }
        HeldBack(const HeldBack&) = delete;
        HeldBack& operator=(const HeldBack&) = delete;

    private:
        HostedPlugin* plugin_;
    };

    /// Another process's edit: a preset added to the last bank under the
    /// folders' lock, and the change stamp renewed.
    void changeAsAnotherProcess()
    {
        const fs::path folder = presetDir(kBanks - 1, 0, kPresets);
        vyr::FolderLock lock((data / "tree.lock").string());
        ASSERT_TRUE(lock.acquire(std::chrono::milliseconds(static_cast<int>(kEventLimitSeconds * 1000))));
        lock.renew();
        writeRaw(folder / "NomInstrument", "Added");
        writeRaw(folder / "Parametres", texts[0]);
        lock.release();
    }

    /// Each note starts at most `lateSeconds` after its time and plays
    /// `semitones` for its whole length (or, with `shortest` below 1, for at
    /// least that share of it), then falls silent.
    static void checkNotes(const std::vector<float>& left, double lateSeconds, int semitones, double shortest = 1.0)
    {
        constexpr float kSounding = 1e-3f;
        const auto gap = static_cast<size_t>(kGapSeconds * kRate);
        auto silentFrom = [&left, gap](size_t i) {
            for (size_t k = i; k < std::min(left.size(), i + gap); ++k)
                if (std::fabs(left[k]) >= kSounding)
                    return false;
            return true;
        };
        size_t from = 0;
        for (const Note& n : kNotes)
        {
            SCOPED_TRACE(testing::Message() << "note at " << n.on << " s");
            // Past the release of the note before, to the next sound.
            while (from > 0 && from < left.size() && !silentFrom(from))
                ++from;
            size_t onset = std::max(from, static_cast<size_t>(n.on * kRate));
            while (onset < left.size() && std::fabs(left[onset]) < kSounding)
                ++onset;
            ASSERT_LT(onset, left.size()) << "the note never sounds";
            EXPECT_LE(onset, static_cast<size_t>((n.on + lateSeconds) * kRate)) << "late by " << onset / kRate - n.on;
            auto length = static_cast<size_t>((n.off - n.on) * kRate);
            if (shortest < 1.0)
            {
                // Played until the first silence, at least `shortest` of it.
                size_t end = onset;
                while (end < left.size() && !silentFrom(end))
                    ++end;
                EXPECT_GE(end - onset, static_cast<size_t>(shortest * static_cast<double>(length)))
                    << "shortened to " << (end - onset) / kRate << " s";
                length = std::min(length, end - onset);
            }
            ASSERT_LE(onset + length, left.size()) << "the note is cut by the end of the render";
            expectPitch(left, kRate, onset + static_cast<size_t>(kAttackSeconds * kRate), onset + length, semitones);
            EXPECT_TRUE(silentFrom(onset + length + static_cast<size_t>(kGapSeconds * kRate)))
                << "the note goes on past its length";
            from = onset + length;
        }
    }

    /// Each of `notes` starts at most `lateSeconds` after its time and plays
    /// its own pitch for at least `shortest` of its length.
    static void checkNotes(const std::vector<float>& left, double lateSeconds, const std::vector<Note>& notes,
                           const std::vector<int>& semitones, double shortest)
    {
        constexpr float kSounding = 1e-3f;
        const auto gap = static_cast<size_t>(kGapSeconds * kRate);
        auto silentFrom = [&left, gap](size_t i) {
            for (size_t k = i; k < std::min(left.size(), i + gap); ++k)
                if (std::fabs(left[k]) >= kSounding)
                    return false;
            return true;
        };
        size_t from = 0;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const Note& n = notes[i];
            SCOPED_TRACE(testing::Message() << "note at " << n.on << " s");
            while (from > 0 && from < left.size() && !silentFrom(from))
                ++from;
            size_t onset = std::max(from, static_cast<size_t>(n.on * kRate));
            while (onset < left.size() && std::fabs(left[onset]) < kSounding)
                ++onset;
            ASSERT_LT(onset, left.size()) << "the note never sounds";
            EXPECT_LE(onset, static_cast<size_t>((n.on + lateSeconds) * kRate)) << "late by " << onset / kRate - n.on;
            size_t end = onset;
            while (end < left.size() && !silentFrom(end))
                ++end;
            const auto length = static_cast<size_t>((n.off - n.on) * kRate);
            EXPECT_GE(end - onset, static_cast<size_t>(shortest * static_cast<double>(length)))
                << "shortened to " << (end - onset) / kRate << " s";
            expectPitch(left, kRate, onset + static_cast<size_t>(kAttackSeconds * kRate), std::min(end, onset + length),
                        semitones[i]);
            from = std::min(end, onset + length);
        }
    }

    /// The selection (a bank select first, if any) and the notes.
    static std::vector<vsthost::MidiMessage> selectionAndNotes(bool bankSelect)
    {
        std::vector<vsthost::MidiMessage> midi;
        if (bankSelect)
            midi.push_back(shortMessage(0.0, 0xB0, 0, kBankSelectValue));
        midi.push_back(shortMessage(0.0, 0xC0, kProgram, 0));
        for (const Note& n : kNotes)
        {
            midi.push_back(shortMessage(n.on, 0x90, kProbeNote, 100));
            midi.push_back(shortMessage(n.off, 0x80, kProbeNote, 0));
        }
        return midi;
    }

    std::vector<std::string> texts;  // the patch text of each pitch
};

// ---- live hosts

struct LiveHost
{
    const char* name;
    int block;           ///< frames of each call, declared as the block size
    int callsPerPeriod;  ///< calls a device period is made of
    int cushion;         ///< periods the device holds
    double ppm = 0.0;    ///< how much faster than the machine's clock the device runs
    double stallAt = -1.0, stallSeconds = 0.0;
    double bounceSeconds = 0.0;  ///< an offline bounce before it plays live
    double preRoll = 0.5;        ///< seconds it plays before the change
};

void PrintTo(const LiveHost& host, std::ostream* os)
{
    *os << host.name;
}

const LiveHost kLiveHosts[] = {
    {"Paced32", 32, 1, 1},
    {"Paced512", 512, 1, 1},
    {"Paced8192", 8192, 1, 1},
    {"Prefilled2x2048", 2048, 1, 2},
    {"Prefilled8x512", 512, 1, 8},
    {"Period16x128", 128, 16, 1},
    {"Period4x512", 512, 4, 1},
    {"RenderAhead200ms", 512, 1, 18},  // 18 periods of 512 frames: 0.21 s
    {"FastDevice2000ppm", 512, 1, 2, 2000.0, -1.0, 0.0, 0.0, 60.0},
    {"StallCaughtUp", 128, 1, 1, 0.0, 0.2, 0.06},
    {"AfterBounce", 128, 1, 1, 0.0, -1.0, 0.0, 1.0},
};

enum class Change
{
    Cold,  ///< nothing in memory: every read is the loader's
    AfterSave,
    AfterOtherProcess,
};

const char* changeName(Change c)
{
    return c == Change::Cold ? "Cold" : c == Change::AfterSave ? "AfterSave" : "AfterOtherProcess";
}

class ProgramChangeLive : public ProgramChangeTree, public ::testing::WithParamInterface<std::tuple<LiveHost, Change>>
{};

TEST_P(ProgramChangeLive, NoCallWaitsAndEveryNotePlaysTheNewPresetWhole)
{
    const auto& [host, change] = GetParam();
    auto plugin = load(kVstProcessLevelRealtime);
    ASSERT_NE(plugin, nullptr);
    // Before the setup, which then does not wait for the presets.
    const HeldBack cold(change == Change::Cold ? plugin.get() : nullptr);
    if (change != Change::Cold)
    {
        // A save or another process's change finds the presets in memory:
        // the host's setup waits for them for its bound; on a busy machine
        // reading them takes longer, and the host waits on until they are.
        plugin->start(kRate, host.block);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kEventLimitSeconds);
        while (testParameter(*plugin, "presetsInMemory") != 1.0f && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(testParameter(*plugin, "presetsInMemory"), 1.0f) << "the presets were not read in time";
    }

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

    // The host plays; at the end of its pre-roll the change comes, and once
    // it is done (saved, or followed by this process) the selection and the
    // notes.
    std::future<float> saved;
    float changesBefore = 0.0f;
    bool changed = false;
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = host.block;
    options.paced = true;
    options.device.callsPerPeriod = host.callsPerPeriod;
    options.device.cushion = host.cushion;
    options.device.ppm = host.ppm;
    options.device.stallAt = host.stallAt;
    options.device.stallSeconds = host.stallSeconds;
    const double cushionSeconds = static_cast<double>(host.block) * host.callsPerPeriod * host.cushion / kRate;
    const double lateLimit = kPacedLateLimit + cushionSeconds;
    options.seconds = host.preRoll + kEventLimitSeconds + kPlaySeconds + lateLimit;
    options.midi = selectionAndNotes(false);
    options.beforeBlock = [&](HostedPlugin& p, size_t frame) {
        if (changed || static_cast<double>(frame) < host.preRoll * kRate)
            return;
        changed = true;
        changesBefore = testParameter(p, "treeChanges");
        if (change == Change::AfterSave)
            saved = std::async(std::launch::async, [&p] { return invokeFunction(p, "savePreset"); });
        else if (change == Change::AfterOtherProcess)
            changeAsAnotherProcess();
    };
    options.cue = [&](size_t) {
        if (!changed)
            return false;
        if (change == Change::AfterSave)
            return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (change == Change::AfterOtherProcess)
            return testParameter(*plugin, "treeChanges") != changesBefore;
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
        return cued && static_cast<double>(frame - cueFrame) >= (kPlaySeconds + lateLimit) * kRate;
    };
    const vsthost::RenderResult result = vsthost::render(*plugin, options);

    EXPECT_EQ(testParameter(*plugin, "audioWaits"), 0.0f) << "an audio call waited for a preset read";
    EXPECT_EQ(testParameter(*plugin, "heldEvents"), 0.0f);
    if (change == Change::AfterSave)
    {
        EXPECT_EQ(saved.get(), 1.0f);
    }
    if (change == Change::Cold)
    {
        EXPECT_GE(testParameter(*plugin, "deferredLoads"), 1.0f) << "the preset was in memory";
    }
    if (change == Change::AfterOtherProcess)
    {
        // The change comes the moment the tree counted the other process's
        // change: the presets in memory were carried over before.
        EXPECT_EQ(testParameter(*plugin, "deferredLoads"), 0.0f) << "the program change was left to the loader";
    }
    const std::vector<float>& left = result.output.channels.at(0);
    ASSERT_TRUE(cued) << "the change was not done in time";
    const std::vector<float> played(left.begin() + static_cast<long>(result.cueFrame), left.end());
    checkNotes(played, lateLimit, pitchOf(0, kProgram), kShortestShare);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramChangeLive,
                         ::testing::Combine(::testing::ValuesIn(kLiveHosts),
                                            ::testing::Values(Change::Cold, Change::AfterSave,
                                                              Change::AfterOtherProcess)),
                         [](const ::testing::TestParamInfo<std::tuple<LiveHost, Change>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" + changeName(std::get<1>(i.param));
                         });

// ---- program changes after a save, in live hosts that render ahead

/// A save, then a program change with notes, and another program change
/// with a note later (to the preset saved, in the rows that play it before
/// the save, whose patch text the presets in memory then leave out): in
/// hosts that render ahead of their device, every note sounds with its own
/// preset's pitch, run after run.
class ProgramChangesAfterASave : public ProgramChangeTree,
                                 public ::testing::WithParamInterface<std::tuple<LiveHost, bool>>
{};

/// Runs of each row; VYR_AFTER_SAVE_RUNS gives more.
constexpr int kAfterSaveRuns = 2;
constexpr int kFirstProgram = 1, kSecondProgram = 0;
constexpr double kSecondChangeAt = 1.6;
const Note kSecondNote = {1.6, 2.6};

TEST_P(ProgramChangesAfterASave, EveryNoteSounds)
{
    const auto& [host, savedPlaysAgain] = GetParam();
    const char* runsText = std::getenv("VYR_AFTER_SAVE_RUNS");
    const int runs = runsText != nullptr ? std::max(1, std::atoi(runsText)) : kAfterSaveRuns;
    std::vector<Note> notes = kNotes;
    notes.push_back(kSecondNote);
    std::vector<int> pitches(kNotes.size(), pitchOf(0, kFirstProgram));
    pitches.push_back(pitchOf(0, kSecondProgram));
    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE(testing::Message() << "run " << run);
        auto plugin = load(kVstProcessLevelRealtime);
        ASSERT_NE(plugin, nullptr);
        std::future<float> saved;
        bool changed = false;
        vsthost::RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = host.block;
        options.paced = true;
        options.device.callsPerPeriod = host.callsPerPeriod;
        options.device.cushion = host.cushion;
        const double cushionSeconds = static_cast<double>(host.block) * host.callsPerPeriod * host.cushion / kRate;
        const double lateLimit = kPacedLateLimit + cushionSeconds;
        const double playSeconds = kSecondNote.off + kGapSeconds;
        options.seconds = host.preRoll + kEventLimitSeconds + playSeconds + lateLimit;
        options.midi = selectionAndNotes(false);
        options.midi.front() = shortMessage(0.0, 0xC0, kFirstProgram, 0);
        options.midi.push_back(shortMessage(kSecondChangeAt, 0xC0, kSecondProgram, 0));
        options.midi.push_back(shortMessage(kSecondNote.on, 0x90, kProbeNote, 100));
        options.midi.push_back(shortMessage(kSecondNote.off, 0x80, kProbeNote, 0));
        options.beforeBlock = [&](HostedPlugin& p, size_t frame) {
            if (frame == 0 && savedPlaysAgain)
            {
                // The preset the later change selects is the one saved.
                VstMidiEvent event{};
                event.type = kVstMidiType;
                event.byteSize = sizeof event;
                event.midiData[0] = static_cast<char>(0xC0);
                event.midiData[1] = static_cast<char>(kSecondProgram);
                VstEvents events{};
                events.numEvents = 1;
                events.events[0] = reinterpret_cast<VstEvent*>(&event);
                p.dispatch(effProcessEvents, 0, 0, &events);
            }
            if (changed || static_cast<double>(frame) < host.preRoll * kRate)
                return;
            changed = true;
            saved = std::async(std::launch::async, [&p] { return invokeFunction(p, "savePreset"); });
        };
        options.cue = [&](size_t) {
            return changed && saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        bool cued = false;
        size_t cueFrame = 0;
        options.endWhen = [&](size_t frame) {
            if (!cued && changed && options.cue(frame))
            {
                cued = true;
                cueFrame = frame;
            }
            return cued && static_cast<double>(frame - cueFrame) >= (playSeconds + lateLimit) * kRate;
        };
        const vsthost::RenderResult result = vsthost::render(*plugin, options);
        EXPECT_EQ(saved.get(), 1.0f);
        EXPECT_EQ(testParameter(*plugin, "audioWaits"), 0.0f);
        EXPECT_EQ(testParameter(*plugin, "heldEvents"), 0.0f);
        ASSERT_TRUE(cued) << "the save was not done in time";
        const std::vector<float>& left = result.output.channels.at(0);
        const std::vector<float> played(left.begin() + static_cast<long>(result.cueFrame), left.end());
        checkNotes(played, lateLimit, notes, pitches, kShortestShare);
        if (HasFailure())
        {
            std::printf("loads left to the loader %g, silent calls %g, dropped notes %g\n",
                        testParameter(*plugin, "deferredLoads"), testParameter(*plugin, "silentCalls"),
                        testParameter(*plugin, "droppedNotes"));
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProgramChangesAfterASave,
                         ::testing::Combine(::testing::Values(LiveHost{"RenderAhead200ms", 512, 1, 18},
                                                              LiveHost{"Prefilled2x2048", 2048, 1, 2},
                                                              LiveHost{"Prefilled8x512", 512, 1, 8}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LiveHost, bool>>& i) {
                             return std::string(std::get<0>(i.param).name)
                                 + (std::get<1>(i.param) ? "_SavedPlaysAgain" : "_OtherPresets");
                         });

// ---- renderers

enum class Renderer
{
    UnpacedRealTime,
    UnpacedUnknown,
    Offline
};
enum class When
{
    FirstBuffer,
    AfterSave,
    BankSelect
};
constexpr int kRendererCall = 512;

const char* rendererName(Renderer r)
{
    return r == Renderer::UnpacedRealTime ? "UnpacedRealTime"
        : r == Renderer::UnpacedUnknown   ? "UnpacedUnknown"
                                          : "Offline";
}
const char* whenName(When w)
{
    return w == When::FirstBuffer ? "FirstBuffer" : w == When::AfterSave ? "AfterSave" : "BankSelect";
}

class ProgramChangeRendered : public ProgramChangeTree,
                              public ::testing::WithParamInterface<std::tuple<Renderer, int, When>>
{
protected:
    static VstInt32 levelOf(Renderer r)
    {
        return r == Renderer::Offline       ? kVstProcessLevelOffline
            : r == Renderer::UnpacedUnknown ? kVstProcessLevelUnknown
                                            : kVstProcessLevelRealtime;
    }

    /// A new instance, the change, and the render of the selection and the
    /// notes from its first buffer.
    std::vector<float> play(Renderer renderer, int declared, When when, bool heldBack, float& loads, float& waits)
    {
        auto plugin = load(levelOf(renderer));
        if (plugin == nullptr)
            return {};
        const HeldBack back(heldBack ? plugin.get() : nullptr);
        // The setup waits until the presets are in memory, or for its bound:
        // on a busy machine reading them takes longer, and the host's setup
        // then goes on until they are (the test's deadline).
        const auto setupFrom = std::chrono::steady_clock::now();
        plugin->start(kRate, declared);
        const auto setupTook = std::chrono::steady_clock::now() - setupFrom;
        if (heldBack)
        {
            EXPECT_EQ(testParameter(*plugin, "presetsInMemory"), 0.0f);
        }
        else if (testParameter(*plugin, "presetsInMemory") != 1.0f)
        {
            EXPECT_GE(setupTook, std::chrono::nanoseconds(MidiHandOff::kSetupWaitNs))
                << "the setup did not wait for the presets";
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kEventLimitSeconds);
            while (testParameter(*plugin, "presetsInMemory") != 1.0f && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(testParameter(*plugin, "presetsInMemory"), 1.0f) << "the presets were not read in time";
        }
        vsthost::RenderOptions options;
        // The host saves, on its own thread, right before the first buffer
        // (with no setup call between the save and the selection).
        options.beforeBlock = [when](HostedPlugin& p, size_t frame) {
            if (when == When::AfterSave && frame == 0)
            {
                EXPECT_EQ(invokeFunction(p, "savePreset"), 1.0f);
            }
        };
        options.sampleRate = kRate;
        options.blockSize = kRendererCall;
        options.declaredBlock = declared;
        options.seconds = kPlaySeconds + kRendererLateLimit + kGapSeconds;
        options.midi = selectionAndNotes(when == When::BankSelect);
        std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
        loads = testParameter(*plugin, "deferredLoads");
        waits = testParameter(*plugin, "audioWaits");
        EXPECT_EQ(testParameter(*plugin, "heldEvents"), 0.0f);
        return left;
    }
};

TEST_P(ProgramChangeRendered, EveryNotePlaysTheNewPresetWhole)
{
    const auto& [renderer, declared, when] = GetParam();
    float loads = 0.0f, waits = 0.0f;
    const std::vector<float> left = play(renderer, declared, when, false, loads, waits);
    EXPECT_EQ(loads, 0.0f) << "the preset was not in memory";
    EXPECT_EQ(waits, 0.0f);
    checkNotes(left, kRendererLateLimit, pitchOf(when == When::BankSelect ? kBankSelectValue - 1 : 0, kProgram));

    if (renderer == Renderer::Offline)
    {
        // The same events from the same start with the presets held back:
        // the bounce waits for the loader and renders the same samples.
        const std::vector<float> fromLoader = play(renderer, declared, when, true, loads, waits);
        EXPECT_GE(loads, 1.0f);
        EXPECT_TRUE(fromLoader == left);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramChangeRendered,
                         ::testing::Combine(::testing::Values(Renderer::UnpacedRealTime, Renderer::UnpacedUnknown,
                                                              Renderer::Offline),
                                            ::testing::Values(kRendererCall, 4096, 8192),
                                            ::testing::Values(When::FirstBuffer, When::AfterSave, When::BankSelect)),
                         [](const ::testing::TestParamInfo<std::tuple<Renderer, int, When>>& i) {
                             return std::string(rendererName(std::get<0>(i.param))) + "_Declared"
                                 + std::to_string(std::get<1>(i.param)) + "_" + whenName(std::get<2>(i.param));
                         });
}  // namespace
