// More MIDI than the hand-off's list holds while a program change waits for
// the loader thread: the instrument module, loaded by the command-line
// host's library, gets in one buffer a program change whose preset is not
// in memory, a note, more controller messages than the list holds and, past
// the list's end, a sustain-pedal release, a pitch bend or a mod-wheel
// move; the note's release comes later. Note-ons beyond the list may be
// dropped, nothing else: the output falls silent once the note is released,
// and the pedal, bend and wheel are where the last message put them.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "MidiHandOff.h"
#include "PluginHost.h"
#include "Renderer.h"

#include <cmath>
#include <string>
#include <vector>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr double kSeconds = 2.0;
/// The last half second must be silent.
constexpr double kTailSeconds = 0.5;
constexpr double kSilentRms = 1e-4;
constexpr float kSounding = 0.01f;
/// A controller no map uses: fills the list.
constexpr int kFillController = 20;
/// The note's release, after the first buffer.
constexpr double kNoteOff = 0.3;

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
};

TEST_P(HandOffOverflow, KeepsEverythingButNoteOns)
{
    const Row& row = GetParam();
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(kRate, kBlock);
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
    for (int i = 0; i < MidiHandOff::kSlots; ++i)
        options.midi.push_back(shortMessage(0.0, 0xB0, kFillController, i & 0x7F));
    options.midi.insert(options.midi.end(), row.after.begin(), row.after.end());
    options.midi.push_back(shortMessage(kNoteOff, 0x80, kProbeNote, 0));
    const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
    const float loads = testParameter(*plugin, "deferredLoads");
    const float waiting = testParameter(*plugin, "heldEvents");
    setTestParameter(*plugin, "presetsInMemory", 1.0f);
    EXPECT_GE(loads, 1.0f) << "the preset was in memory";
    EXPECT_EQ(waiting, 0.0f);

    float peak = 0.0f;
    for (float v : left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, kSounding) << "the note never sounded";
    double sum = 0.0;
    const auto tail = static_cast<size_t>(kTailSeconds * kRate);
    for (size_t i = left.size() - tail; i < left.size(); ++i)
        sum += static_cast<double>(left[i]) * left[i];
    EXPECT_LT(std::sqrt(sum / static_cast<double>(tail)), kSilentRms) << "the note goes on sounding";
    if (row.parameter >= 0)
    {
        EXPECT_FLOAT_EQ(plugin->getParameter(row.parameter), row.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HandOffOverflow, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });
}  // namespace
