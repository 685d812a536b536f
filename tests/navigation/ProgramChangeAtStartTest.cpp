// A program change in the first buffer after the instance starts, or right
// after a change of the tree, while the presets are not in memory yet: the
// instrument module, loaded by the command-line host's library over a tree
// of 4,000 presets that each play a pitch of their own, renders a program
// change and the notes that follow it. Every note plays the new preset's
// pitch over its whole length with no silent stretch: a live host (paced or
// unpaced) may hear it late by as long as the preset took to read, an
// offline bounce hears it on time, and renders the same samples as with
// every preset in memory.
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
/// Each preset's own pitch: preset k of every sub-bank plays k % 13 - 6
/// semitones (the start-up preset, 110, plays 0).
constexpr int kPitchCycle = 13;
int pitchOf(int preset)
{
    return preset % kPitchCycle - kPitchCycle / 2;
}
/// The program the change selects: preset 12 of the start-up sub-bank.
constexpr int kProgram = 12;
/// Parameter whose value tells the presets' files apart (a sequencer step,
/// silent in the sine voice), so that each one is read and parsed.
constexpr int kMarkerIndex = vyr::kParamSeqStep2;
constexpr float kTemplateMarker = 0.123456f;
/// How long the presets may take to be read into memory on a busy machine
/// (with the sanitizers).
constexpr auto kMemoryDeadline = std::chrono::seconds(120);

struct Note
{
    double on, off;
};
const std::vector<Note> kNotes = {{0.0, 0.3}, {0.45, 0.75}};

enum class When
{
    AtStart,
    AfterTreeEdit
};
enum class Mode
{
    Paced,
    Unpaced,
    Offline
};

/// A number as the patch text writes it.
std::string written(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%e", static_cast<double>(value));
    return text;
}

class ProgramChangeAtStart : public NavFixture, public ::testing::WithParamInterface<std::tuple<When, int, Mode>>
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
            ParamProgramme record = sineRecord(pitchOf(p));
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
                    std::string text = texts[static_cast<size_t>(k % kPitchCycle)];
                    text.replace(text.find(marker), marker.size(), written(static_cast<float>(n + 1) / 8192.0f));
                    writeRaw(presetDir(i, j, k) / "Parametres", text);
                }
            }
        }
    }

    static std::unique_ptr<HostedPlugin> start(Mode mode, int block)
    {
        std::string error;
        auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr)
            return nullptr;
        plugin->host().offline = mode == Mode::Offline;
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

    /// The program change and the notes, from the first buffer on.
    static std::vector<float> play(HostedPlugin& plugin, Mode mode, int block)
    {
        vsthost::RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = block;
        // Unpaced, a late note may come seconds of audio later.
        options.seconds = mode == Mode::Unpaced ? 20.0 : 1.0;
        options.paced = mode == Mode::Paced;
        options.midi.push_back(shortMessage(0.0, 0xC0, kProgram, 0));
        for (const Note& n : kNotes)
        {
            options.midi.push_back(shortMessage(n.on, 0x90, kProbeNote, 100));
            options.midi.push_back(shortMessage(n.off, 0x80, kProbeNote, 0));
        }
        return vsthost::render(plugin, options).output.channels.at(0);
    }

    /// Each note starts at most `lateSeconds` after its time and plays the
    /// new preset's pitch for its whole length, then falls silent.
    static void checkNotes(const std::vector<float>& left, double lateSeconds)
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
            expectPitch(left, kRate, onset + static_cast<size_t>(kAttackSeconds * kRate), onset + length,
                        pitchOf(kProgram));
            from = onset + length;
        }
    }
};

TEST_P(ProgramChangeAtStart, EveryNotePlaysTheNewPresetWhole)
{
    const auto& [when, block, mode] = GetParam();
    auto plugin = start(mode, block);
    ASSERT_NE(plugin, nullptr);
    if (when == When::AfterTreeEdit)
    {
        // The presets in memory, then a save (a tree edit) makes the worker
        // read the tree again.
        ASSERT_TRUE(waitForMemory(*plugin));
        ASSERT_EQ(invokeFunction(*plugin, "savePreset"), 1.0f);
    }
    const std::vector<float> left = play(*plugin, mode, block);
    // Paced, a note may wait for its preset to be read (milliseconds) and
    // for a busy machine; unpaced, the host renders far ahead of the read.
    const double late = mode == Mode::Offline ? 0.01 : mode == Mode::Paced ? 0.5 : 18.0;
    checkNotes(left, late);
    EXPECT_EQ(testParameter(*plugin, "heldEvents"), 0.0f);

    if (mode == Mode::Offline)
    {
        // The same events from the same start with the preset in memory
        // render the same samples.
        auto again = start(mode, block);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(waitForMemory(*again));
        EXPECT_TRUE(play(*again, mode, block) == left);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramChangeAtStart,
                         ::testing::Combine(::testing::Values(When::AtStart, When::AfterTreeEdit),
                                            ::testing::Values(32, 512),
                                            ::testing::Values(Mode::Paced, Mode::Unpaced, Mode::Offline)),
                         [](const ::testing::TestParamInfo<std::tuple<When, int, Mode>>& i) {
                             const Mode mode = std::get<2>(i.param);
                             return std::string(std::get<0>(i.param) == When::AtStart ? "AtStart" : "AfterTreeEdit")
                                 + "_Block" + std::to_string(std::get<1>(i.param)) + "_"
                                 + (mode == Mode::Paced         ? "Paced"
                                        : mode == Mode::Unpaced ? "Unpaced"
                                                                : "Offline");
                         });
}  // namespace
