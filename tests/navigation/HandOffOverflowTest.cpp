// More MIDI than the hand-off's list holds, and the MIDI that waits for a
// load, through the instrument module loaded by the command-line host's
// library.
// - While a program change waits for the loader thread (an offline bounce,
//   which waits for it): in one buffer the change, a note, more controller
//   messages than the list holds and, past the list's end, a sustain-pedal
//   release, a pedal sequence, a pitch bend, a mod-wheel move or a bend-range
//   RPN closed by the null RPN. Note-ons beyond the list may be dropped,
//   nothing else, and what matters keeps its order: the output falls silent
//   once the note is released, and the parameters are where the last
//   messages put them.
// - With nothing loading, one buffer of more messages than the list holds
//   plays its note.
// - A live host whose program change waits for the loader plays the notes
//   after it late, each with its own onset and at least half its length,
//   and catches up.
// - A dense stream with the presets in memory keeps up.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "MidiHandOff.h"
#include "PluginHost.h"
#include "Renderer.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

constexpr double kRate = 44100.0;
/// The first buffer holds the whole overflow, spread over its length.
constexpr int kBlock = 4096;
constexpr double kSeconds = 2.0;
/// The last half second must be silent.
constexpr double kTailSeconds = 0.5;
constexpr double kSilentRms = 1e-4;
constexpr float kSounding = 0.01f;
/// A controller no map uses: fills the list.
constexpr int kFillController = 20;
/// The note's release, after the first buffer.
constexpr double kNoteOff = 0.3;
/// The bend range the RPN sets, in semitones of the 48 the parameter spans.
constexpr int kBendRange = 12;

struct Row
{
    std::string name;
    /// Sent before the list fills (after the program change) and past its
    /// end.
    std::vector<vsthost::MidiMessage> before, after;
    int parameter;  ///< the parameter the last message sets (-1: none)
    float value;    ///< its value then
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

std::vector<Row> rows()
{
    return {
        {"PedalRelease", {shortMessage(0.0, 0xB0, 64, 127)}, {shortMessage(0.0, 0xB0, 64, 0)}, -1, 0.0f},
        // The note released with the pedal down, the pedal up, then down
        // again, later in the buffer: the note ends at the pedal's release.
        {"PedalSequence",
         {shortMessage(0.0, 0xB0, 64, 127)},
         {shortMessage(0.05, 0x80, kProbeNote, 0), shortMessage(0.06, 0xB0, 64, 0), shortMessage(0.07, 0xB0, 64, 127)},
         -1,
         0.0f},
        {"PitchBend",
         {shortMessage(0.0, 0xE0, 0, 20)},
         {shortMessage(0.0, 0xE0, 0, 100), shortMessage(0.0, 0xE0, 0, 80)},
         vyr::kParamPitchBend,
         80.0f * 128.0f / 16384.0f},
        {"ModWheel",
         {shortMessage(0.0, 0xB0, 1, 10)},
         {shortMessage(0.0, 0xB0, 1, 120), shortMessage(0.0, 0xB0, 1, 90)},
         vyr::kParamModWheel,
         90.0f / 127.0f},
        // RPN 0 (the bend range), then the null RPN that closes it.
        {"BendRangeRpnThenNullRpn",
         {},
         {shortMessage(0.0, 0xB0, 101, 0), shortMessage(0.0, 0xB0, 100, 0), shortMessage(0.0, 0xB0, 6, kBendRange),
          shortMessage(0.0, 0xB0, 38, 0), shortMessage(0.0, 0xB0, 101, 127), shortMessage(0.0, 0xB0, 100, 127)},
         vyr::kParamCoarseBender,
         static_cast<float>(kBendRange) / 48.0f},
    };
}

class HandOffOverflow : public NavFixture, public ::testing::WithParamInterface<Row>
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        makeTree({{"Alpha", {{"Keys", {"K0", "K1"}}}}});
        for (int k = 0; k < 2; ++k)
            writePatch(presetDir(0, 0, k), sineRecord(0));
    }

    std::unique_ptr<HostedPlugin> start(VstInt32 level, int block)
    {
        std::string error;
        auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr)
            return nullptr;
        plugin->host().processLevel = level;
        plugin->start(kRate, block);
        return plugin;
    }

    static std::vector<vsthost::MidiMessage> fill(int count)
    {
        std::vector<vsthost::MidiMessage> midi;
        for (int i = 0; i < count; ++i)
            midi.push_back(shortMessage(0.0, 0xB0, kFillController, i & 0x7F));
        return midi;
    }

    static float peakOf(const std::vector<float>& left)
    {
        float peak = 0.0f;
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }

    static double tailRms(const std::vector<float>& left)
    {
        double sum = 0.0;
        const auto tail = static_cast<size_t>(kTailSeconds * kRate);
        for (size_t i = left.size() - tail; i < left.size(); ++i)
            sum += static_cast<double>(left[i]) * left[i];
        return std::sqrt(sum / static_cast<double>(tail));
    }
};

TEST_P(HandOffOverflow, KeepsEverythingButNoteOnsInTheOrderThatMatters)
{
    const Row& row = GetParam();
    // An offline bounce: it waits for the loader, so the list is held for
    // the whole first buffer.
    auto plugin = start(kVstProcessLevelOffline, kBlock);
    ASSERT_NE(plugin, nullptr);
    // The program change waits for the loader thread.
    setTestParameter(*plugin, "presetsInMemory", 0.0f);

    // In the first buffer: the change, the row's first message, a note, the
    // list's worth of a controller, then the row's last messages.
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    options.seconds = kSeconds;
    options.midi.push_back(shortMessage(0.0, 0xC0, 1, 0));
    options.midi.insert(options.midi.end(), row.before.begin(), row.before.end());
    options.midi.push_back(shortMessage(0.0, 0x90, kProbeNote, 100));
    const std::vector<vsthost::MidiMessage> filling = fill(MidiHandOff::kSlots);
    options.midi.insert(options.midi.end(), filling.begin(), filling.end());
    options.midi.insert(options.midi.end(), row.after.begin(), row.after.end());
    options.midi.push_back(shortMessage(kNoteOff, 0x80, kProbeNote, 0));
    const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
    const float loads = testParameter(*plugin, "deferredLoads");
    const float waiting = testParameter(*plugin, "heldEvents");
    setTestParameter(*plugin, "presetsInMemory", 1.0f);
    EXPECT_GE(loads, 1.0f) << "the preset was in memory";
    EXPECT_EQ(waiting, 0.0f);

    EXPECT_GT(peakOf(left), kSounding) << "the note never sounded";
    EXPECT_LT(tailRms(left), kSilentRms) << "the note goes on sounding";
    if (row.parameter >= 0)
    {
        EXPECT_FLOAT_EQ(plugin->getParameter(row.parameter), row.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HandOffOverflow, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

// With nothing loading, one buffer of controllers that fill the list and
// more, then a note: what is due acts and makes room, and the note plays.
TEST_F(HandOffOverflow, AFullBufferWithNothingLoadingPlaysItsNote)
{
    for (const int extra : {0, 1, MidiHandOff::kSlots / 2})
    {
        SCOPED_TRACE(extra);
        auto plugin = start(kVstProcessLevelRealtime, kBlock);
        ASSERT_NE(plugin, nullptr);
        vsthost::RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = kBlock;
        options.seconds = kSeconds;
        options.midi = fill(MidiHandOff::kSlots + extra);
        options.midi.push_back(shortMessage(0.0, 0x90, kProbeNote, 100));
        options.midi.push_back(shortMessage(kNoteOff, 0x80, kProbeNote, 0));
        const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
        EXPECT_GT(peakOf(left), kSounding) << "the note never sounded";
        EXPECT_LT(tailRms(left), kSilentRms);
        EXPECT_EQ(testParameter(*plugin, "heldEvents"), 0.0f);
    }
}

// A dense stream with the presets in memory and nothing loading: 16
// channels, 500 messages in each 512-frame call (notes, pedals, wheel,
// bend, pressure; a bend-range RPN on every channel first). The engine
// plays it as it comes: no note-on is dropped, the list never fills, and
// the bend range is the one sent.
TEST_F(HandOffOverflow, ADenseStreamWithThePresetsInMemoryKeepsUp)
{
    constexpr int kDenseBlock = 512;
    constexpr int kPerCall = 500;
    constexpr int kMessages = 3000;
    constexpr int kChannels = 16;
    constexpr int kKinds = 8;
    constexpr int kDenseRange = 21;  // semitones of the 48 the parameter spans
    auto plugin = start(kVstProcessLevelRealtime, kDenseBlock);
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(testParameter(*plugin, "presetsInMemory"), 1.0f);

    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = kDenseBlock;
    options.seconds = 1.0;
    auto at = [](int n) { return (n / kPerCall * kDenseBlock + n % kPerCall * kDenseBlock / kPerCall) / kRate; };
    int noteOns = 0;
    for (int n = 0; n < kMessages; ++n)
    {
        // Half way, once the list would have backed up: the bend range on
        // every channel.
        constexpr int kRangeAt = kMessages / 2, kRangeMessages = 4 * kChannels;
        if (n >= kRangeAt && n < kRangeAt + kRangeMessages)
        {
            const int c = (n - kRangeAt) / 4;
            const int rpn[4][2] = {{101, 0}, {100, 0}, {6, kDenseRange}, {38, 0}};
            options.midi.push_back(
                shortMessage(at(n), 0xB0 | c, rpn[(n - kRangeAt) % 4][0], rpn[(n - kRangeAt) % 4][1]));
            continue;
        }
        // By turns on each channel: a note, its pedal, wheel, bend, the
        // note's release, pressure, the pedal's release, volume.
        const int c = n / kKinds % kChannels;
        const int note = 48 + n / kKinds % 24;
        const double t = at(n);
        switch (n % kKinds)
        {
        case 0:
            options.midi.push_back(shortMessage(t, 0x90 | c, note, 100));
            ++noteOns;
            break;
        case 1:
            options.midi.push_back(shortMessage(t, 0xB0 | c, 64, 127));
            break;
        case 2:
            options.midi.push_back(shortMessage(t, 0xB0 | c, 1, n & 0x7F));
            break;
        case 3:
            options.midi.push_back(shortMessage(t, 0xE0 | c, 0, n & 0x7F));
            break;
        case 4:
            options.midi.push_back(shortMessage(t, 0x80 | c, note, 0));
            break;
        case 5:
            options.midi.push_back(shortMessage(t, 0xD0 | c, n & 0x7F, 0));
            break;
        case 6:
            options.midi.push_back(shortMessage(t, 0xB0 | c, 64, 0));
            break;
        default:
            options.midi.push_back(shortMessage(t, 0xB0 | c, 7, 100));
            break;
        }
    }
    float most = 0.0f;
    options.beforeBlock = [&most](HostedPlugin& p, size_t) { most = std::max(most, testParameter(p, "heldEvents")); };
    vsthost::render(*plugin, options);
    EXPECT_EQ(testParameter(*plugin, "droppedNotes"), 0.0f) << "of " << noteOns << " note-ons";
    EXPECT_LT(most, static_cast<float>(MidiHandOff::kSlots)) << "the list filled";
    EXPECT_EQ(testParameter(*plugin, "heldEvents"), 0.0f);
    EXPECT_FLOAT_EQ(plugin->getParameter(vyr::kParamCoarseBender), static_cast<float>(kDenseRange) / 48.0f);
}

// A live host with long buffers: its program change waits for the loader,
// so the notes after it play late; with 400 ms notes 450 ms apart there is
// never a moment when nothing waits, yet each note plays with its own
// onset and at least half its length (a late note is shortened to catch
// up), and the last one is on time again.
TEST_F(HandOffOverflow, APacedLateNoteKeepsItsLength)
{
    constexpr int kLongBlock = 8192;
    constexpr int kNotes = 5;
    constexpr double kNoteSeconds = 0.4, kSpacing = 0.45;
    /// A sound's length may differ from its note's by an engine block and
    /// the envelope's edges.
    constexpr double kLengthTolerance = 0.01;
    /// How late the first note may start: the read in wall-clock time (five
    /// times the worst seen beside eight busy loops) and a buffer.
    const double lateLimit = 0.6 + kLongBlock / kRate;
    constexpr double kGap = 0.005;

    auto plugin = start(kVstProcessLevelRealtime, kLongBlock);
    ASSERT_NE(plugin, nullptr);
    setTestParameter(*plugin, "presetsInMemory", 0.0f);
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = kLongBlock;
    options.paced = true;
    options.seconds = kNotes * kSpacing + lateLimit + kTailSeconds;
    options.midi.push_back(shortMessage(0.0, 0xC0, 1, 0));
    for (int n = 0; n < kNotes; ++n)
    {
        options.midi.push_back(shortMessage(n * kSpacing, 0x90, kProbeNote, 100));
        options.midi.push_back(shortMessage(n * kSpacing + kNoteSeconds, 0x80, kProbeNote, 0));
    }
    const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
    const float loads = testParameter(*plugin, "deferredLoads");
    setTestParameter(*plugin, "presetsInMemory", 1.0f);
    EXPECT_GE(loads, 1.0f) << "the preset was in memory";
    EXPECT_EQ(testParameter(*plugin, "audioWaits"), 0.0f);

    // The sounds: runs of signal that a silence of kGap ends.
    std::vector<std::pair<double, double>> sounds;
    const auto gap = static_cast<size_t>(kGap * kRate);
    for (size_t i = 0; i < left.size();)
    {
        while (i < left.size() && std::fabs(left[i]) < 1e-3f)
            ++i;
        if (i >= left.size())
            break;
        const size_t start = i;
        size_t end = i, quiet = 0;
        for (; i < left.size() && quiet < gap; ++i)
        {
            quiet = std::fabs(left[i]) < 1e-3f ? quiet + 1 : 0;
            if (quiet == 0)
                end = i + 1;
        }
        sounds.emplace_back(start / kRate, end / kRate);
    }
    ASSERT_EQ(sounds.size(), static_cast<size_t>(kNotes));
    EXPECT_LE(sounds.front().first, lateLimit);
    for (const auto& [start, end] : sounds)
    {
        SCOPED_TRACE(testing::Message() << "sound at " << start << " s");
        EXPECT_GE(end - start, kNoteSeconds / 2 - kLengthTolerance);
        EXPECT_LE(end - start, kNoteSeconds + kLengthTolerance);
    }
    // Caught up by the last note: late by at most a buffer.
    EXPECT_LE(sounds.back().first - (kNotes - 1) * kSpacing, kLongBlock / kRate + kLengthTolerance);
}
}  // namespace
