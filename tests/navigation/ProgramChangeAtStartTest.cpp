// A program change while the presets are not in memory: in the first buffer
// of a new instance, right after a save (a change of the tree), or after a
// bank select. The instrument module, loaded by the command-line host's
// library over a tree of 4,000 presets that each play a pitch of their own,
// renders the change and the notes that follow it in every kind of host: a
// live one (paced, real time), renderers that run as fast as they can while
// answering "real time" or "unknown", and an offline bounce. Every note plays
// the new preset's pitch over its whole length, late by at most kLateLimit
// of audio; a bounce is on time and renders the same samples as with every
// preset in memory.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "PluginHost.h"
#include "Renderer.h"

#include <chrono>
#include <cstdio>
#include <fstream>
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
/// How long the presets may take to be read into memory on a busy machine
/// (with the sanitizers).
constexpr auto kMemoryDeadline = std::chrono::seconds(120);
/// How late a note may sound in a host that is not offline: the read of
/// one preset, in audio time.
constexpr double kLateLimit = 0.1;
/// An offline bounce is on time: the onset lies within the note's first
/// engine blocks.
constexpr double kOnTime = 0.01;

struct Note
{
    double on, off;
};
const std::vector<Note> kNotes = {{0.0, 0.3}, {0.45, 0.75}, {0.9, 1.2}};
constexpr double kPlaySeconds = 1.5;

enum class When
{
    AtStart,
    AfterSave,
    BankSelect
};
enum class Host
{
    Paced,
    UnpacedRealTime,
    UnpacedUnknown,
    Offline
};

const char* whenName(When w)
{
    return w == When::AtStart ? "AtStart" : w == When::AfterSave ? "AfterSave" : "BankSelect";
}
const char* hostName(Host h)
{
    return h == Host::Paced          ? "Paced"
        : h == Host::UnpacedRealTime ? "UnpacedRealTime"
        : h == Host::UnpacedUnknown  ? "UnpacedUnknown"
                                     : "Offline";
}

/// A number as the patch text writes it.
std::string written(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%e", static_cast<double>(value));
    return text;
}

class ProgramChangeAtStart : public NavFixture, public ::testing::WithParamInterface<std::tuple<When, int, Host>>
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        // One patch text per pitch, written by the plug-in's writer; each
        // preset's file is its pitch's text with a marker of its own.
        std::vector<std::string> texts;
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

    static std::unique_ptr<HostedPlugin> start(Host host, int block)
    {
        std::string error;
        auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr)
            return nullptr;
        plugin->host().processLevel = host == Host::Offline ? kVstProcessLevelOffline
            : host == Host::UnpacedUnknown                  ? kVstProcessLevelUnknown
                                                            : kVstProcessLevelRealtime;
        plugin->start(kRate, block);
        return plugin;
    }

    /// Until the presets a program change reaches from the start-up place
    /// are in memory.
    static bool waitForMemory(HostedPlugin& plugin)
    {
        const auto until = std::chrono::steady_clock::now() + kMemoryDeadline;
        while (testParameter(plugin, "subBankInMemory") != 1.0f)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    /// The selection and the notes, from the first buffer on.
    static std::vector<float> play(HostedPlugin& plugin, When when, Host host, int block)
    {
        vsthost::RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = block;
        options.seconds = kPlaySeconds;
        options.paced = host == Host::Paced;
        if (when == When::BankSelect)
            options.midi.push_back(shortMessage(0.0, 0xB0, 0, kBankSelectValue));
        options.midi.push_back(shortMessage(0.0, 0xC0, kProgram, 0));
        for (const Note& n : kNotes)
        {
            options.midi.push_back(shortMessage(n.on, 0x90, kProbeNote, 100));
            options.midi.push_back(shortMessage(n.off, 0x80, kProbeNote, 0));
        }
        return vsthost::render(plugin, options).output.channels.at(0);
    }

    /// Each note starts at most `lateSeconds` after its time and plays
    /// `semitones` for its whole length, then falls silent.
    static void checkNotes(const std::vector<float>& left, double lateSeconds, int semitones)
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
            const auto length = static_cast<size_t>((n.off - n.on) * kRate);
            ASSERT_LE(onset + length, left.size()) << "the note is cut by the end of the render";
            expectPitch(left, kRate, onset + static_cast<size_t>(kAttackSeconds * kRate), onset + length, semitones);
            EXPECT_TRUE(silentFrom(onset + length + static_cast<size_t>(kGapSeconds * kRate)))
                << "the note goes on past its length";
            from = onset + length;
        }
    }
};

TEST_P(ProgramChangeAtStart, EveryNotePlaysTheNewPresetWhole)
{
    const auto& [when, block, host] = GetParam();
    auto plugin = start(host, block);
    ASSERT_NE(plugin, nullptr);
    if (when == When::AfterSave)
    {
        // The presets in memory, then a save (a tree edit) makes the worker
        // read the tree again.
        ASSERT_TRUE(waitForMemory(*plugin));
        ASSERT_EQ(invokeFunction(*plugin, "savePreset"), 1.0f);
    }
    // Not in memory yet: the loader thread reads the preset (held back here,
    // so that the worker's read never overtakes the row).
    setTestParameter(*plugin, "presetsInMemory", 0.0f);
    const std::vector<float> left = play(*plugin, when, host, block);
    const float loads = testParameter(*plugin, "deferredLoads");
    const float waiting = testParameter(*plugin, "heldEvents");
    setTestParameter(*plugin, "presetsInMemory", 1.0f);
    EXPECT_GE(loads, 1.0f) << "the preset was in memory";
    EXPECT_EQ(waiting, 0.0f);
    checkNotes(left, host == Host::Offline ? kOnTime : kLateLimit,
               pitchOf(when == When::BankSelect ? kBankSelectValue - 1 : 0, kProgram));

    if (host == Host::Offline)
    {
        // The same events from the same start with the preset in memory
        // render the same samples.
        auto again = start(host, block);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(waitForMemory(*again));
        if (when == When::BankSelect)
        {
            // The bank's presets too.
            const auto until = std::chrono::steady_clock::now() + kMemoryDeadline;
            while (testParameter(*again, "presetsInMemory") != 1.0f && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::vector<float> fromMemory = play(*again, when, host, block);
        EXPECT_EQ(testParameter(*again, "deferredLoads"), 0.0f);
        EXPECT_TRUE(fromMemory == left);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramChangeAtStart,
    ::testing::Combine(::testing::Values(When::AtStart, When::AfterSave, When::BankSelect), ::testing::Values(32, 512),
                       ::testing::Values(Host::Paced, Host::UnpacedRealTime, Host::UnpacedUnknown, Host::Offline)),
    [](const ::testing::TestParamInfo<std::tuple<When, int, Host>>& i) {
        return std::string(whenName(std::get<0>(i.param))) + "_Block" + std::to_string(std::get<1>(i.param)) + "_"
            + hostName(std::get<2>(i.param));
    });
}  // namespace
