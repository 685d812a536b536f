// Program changes and bank selects take effect where the host puts them: the
// instrument module, loaded by the command-line host's library over a
// fixture tree whose presets each play one known pitch, renders notes that
// follow the MIDI that selects their preset. Every note plays the selected
// preset's pitch for its whole length, paced like a live host or unpaced
// like an offline bounce, at 32-frame, 512-frame and random buffers; the
// same events render the same samples every time, whichever way the
// preset reached the engine.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "PluginHost.h"
#include "Renderer.h"
#include "SoundMapSupportImpl.h"

#include <chrono>
#include <cmath>
#include <cstring>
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

/// Fixture presets: the semitones each one transposes the sine voice by.
const std::vector<int> kAlphaKeys = {0, 12};
const std::vector<int> kBetaBass = {-7, -5, -3, -2, 2, 3, 5, 7};
const std::vector<int> kGammaPads = {-12, -9, 4, 9};

struct Note
{
    double on, off;
    int semitones;  // of the preset it must play
};

struct Row
{
    std::string name;
    int bank, subBank, preset;  // where the instance starts
    std::vector<vsthost::MidiMessage> select;
    std::vector<Note> notes;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

/// How the host renders: paced like a live host, unpaced, or unpaced with
/// the host answering offline while the presets are held back from memory
/// (so the audio thread reads the files itself).
enum class Mode
{
    Paced,
    Unpaced,
    OfflineFromFiles
};

const char* modeName(Mode m)
{
    return m == Mode::Paced ? "Paced" : m == Mode::Unpaced ? "Unpaced" : "OfflineFromFiles";
}

std::vector<Row> rows()
{
    // Bank select n selects bank n - 1 (Alpha 0, Beta 1, Gamma 2);
    // sub-bank select 1 the first sub-bank.
    return {
        {"ChangeThenNoteInOneBuffer", 0, 0, 0, {shortMessage(0.2, 0xC0, 1, 0)}, {{0.2, 0.5, 12}, {0.6, 0.85, 12}}},
        {"BankSubBankChangeInOneBuffer",
         0,
         0,
         0,
         {shortMessage(0.2, 0xB0, 0, 2), shortMessage(0.2, 0xB0, 32, 1), shortMessage(0.2, 0xC0, 5, 0)},
         {{0.2, 0.5, kBetaBass[5]}, {0.6, 0.85, kBetaBass[5]}}},
        {"BankChangeIntoALargerBank",
         0,
         0,
         0,
         {shortMessage(0.2, 0xB0, 0, 2), shortMessage(0.2, 0xC0, 7, 0)},
         {{0.2, 0.5, kBetaBass[7]}}},
        {"BankChangeIntoASmallerBank",
         1,
         0,
         7,
         {shortMessage(0.2, 0xB0, 0, 3), shortMessage(0.2, 0xB0, 32, 1), shortMessage(0.2, 0xC0, 2, 0)},
         {{0.2, 0.5, kGammaPads[2]}}},
        {"BankSubBankChangeSpreadOverBuffers",
         0,
         0,
         0,
         {shortMessage(0.1, 0xB0, 0, 2), shortMessage(0.13, 0xB0, 32, 1), shortMessage(0.16, 0xC0, 1, 0)},
         {{0.2, 0.5, kBetaBass[1]}, {0.6, 0.85, kBetaBass[1]}}},
        {"TwoChangesBetweenNotes",
         0,
         0,
         0,
         {shortMessage(0.2, 0xC0, 1, 0), shortMessage(0.55, 0xB0, 0, 3), shortMessage(0.55, 0xC0, 3, 0)},
         // The second change acts from the start of the buffer that carries
         // it: the first note ends more than the longest buffer before.
         {{0.2, 0.45, 12}, {0.55, 0.85, kGammaPads[3]}}},
    };
}

class ProgramChangeRender : public NavFixture, public ::testing::WithParamInterface<std::tuple<Row, int, Mode>>
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        makeTree({{"Alpha", {{"Keys", names("K", kAlphaKeys.size())}}},
                  {"Beta", {{"Bass", names("B", kBetaBass.size())}}},
                  {"Gamma", {{"Pads", names("G", kGammaPads.size())}}}});
        const std::vector<std::vector<int>> pitches = {kAlphaKeys, kBetaBass, kGammaPads};
        for (size_t b = 0; b < pitches.size(); ++b)
            for (size_t k = 0; k < pitches[b].size(); ++k)
                writePatch(presetDir(static_cast<int>(b), 0, static_cast<int>(k)), sineRecord(pitches[b][k]));
    }

    static std::vector<std::string> names(const std::string& prefix, size_t count)
    {
        std::vector<std::string> out;
        for (size_t k = 0; k < count; ++k)
            out.push_back(prefix + std::to_string(k));
        return out;
    }

    struct Rendered
    {
        std::vector<float> left;
        float silentCalls = 0.0f;
        float deferredLoads = 0.0f;
    };

    /// A fresh instance at the row's start, rendering the row's MIDI.
    Rendered render(const Row& row, int block, Mode mode)
    {
        std::string error;
        auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr)
            return {};
        plugin->start(kRate, block > 0 ? block : vsthost::kMaxRandomBlock);
        int id = 0;
        SoundMapSupportImpl::encodeID(row.bank, row.subBank, row.preset, id);
        EXPECT_EQ(temx(*plugin, 13.0f, id), 0);
        if (mode == Mode::OfflineFromFiles)
        {
            setTestParameter(*plugin, "presetsInMemory", 0.0f);
            plugin->host().processLevel = kVstProcessLevelOffline;
        }
        else
        {
            // The worker reads the tree into memory after the instance starts.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (testParameter(*plugin, "presetsInMemory") != 1.0f && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(testParameter(*plugin, "presetsInMemory"), 1.0f);
        }
        vsthost::RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = block > 0 ? block : vsthost::kMaxRandomBlock;
        options.randomBlocks = block == 0;
        options.seed = 5;
        options.seconds = 1.0;
        options.paced = mode == Mode::Paced;
        options.midi = row.select;
        for (const Note& n : row.notes)
        {
            options.midi.push_back(shortMessage(n.on, 0x90, kProbeNote, 100));
            options.midi.push_back(shortMessage(n.off, 0x80, kProbeNote, 0));
        }
        vsthost::sortMessages(options.midi);
        const float silentBefore = testParameter(*plugin, "silentCalls");
        Rendered r;
        r.left = vsthost::render(*plugin, options).output.channels.at(0);
        r.silentCalls = testParameter(*plugin, "silentCalls") - silentBefore;
        r.deferredLoads = testParameter(*plugin, "deferredLoads");
        setTestParameter(*plugin, "presetsInMemory", 1.0f);
        return r;
    }

    /// Every window of every note sounds at the pitch of its preset.
    static void checkNotes(const Row& row, const std::vector<float>& left)
    {
        for (const Note& n : row.notes)
        {
            SCOPED_TRACE(testing::Message() << "note at " << n.on << " s");
            expectPitch(left, kRate, static_cast<size_t>((n.on + kAttackSeconds) * kRate),
                        static_cast<size_t>(n.off * kRate), n.semitones);
        }
    }
};

TEST_P(ProgramChangeRender, EveryNotePlaysTheSelectedPresetWholeAndTheSameEveryTime)
{
    const auto& [row, block, mode] = GetParam();
    const Rendered first = render(row, block, mode);
    ASSERT_FALSE(first.left.empty());
    checkNotes(row, first.left);
    if (mode != Mode::OfflineFromFiles)
    {
        // Loaded within the call from memory: no silent call, nothing left
        // to the loader thread.
        EXPECT_EQ(first.silentCalls, 0.0f);
        EXPECT_EQ(first.deferredLoads, 0.0f);
    }
    // The same events render the same samples: again unpaced, and the
    // other way of loading (memory, or the files offline).
    const Rendered again = render(row, block, mode == Mode::OfflineFromFiles ? Mode::Unpaced : Mode::OfflineFromFiles);
    EXPECT_TRUE(first.left == again.left);
    if (mode == Mode::Unpaced)
    {
        const Rendered third = render(row, block, Mode::Unpaced);
        EXPECT_TRUE(first.left == third.left);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramChangeRender,
                         ::testing::Combine(::testing::ValuesIn(rows()), ::testing::Values(32, 512, 0),
                                            ::testing::Values(Mode::Paced, Mode::Unpaced, Mode::OfflineFromFiles)),
                         [](const ::testing::TestParamInfo<std::tuple<Row, int, Mode>>& i) {
                             const int block = std::get<1>(i.param);
                             return std::get<0>(i.param).name + "_"
                                 + (block > 0 ? "Block" + std::to_string(block) : std::string("RandomBlocks")) + "_"
                                 + modeName(std::get<2>(i.param));
                         });
}  // namespace
