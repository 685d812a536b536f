// A key pressed again right after a program change in the same call, while
// its first press is still down: through the instrument module loaded by
// the command-line host's library, with the presets in memory, the note
// sounds with the new preset wherever it lands in the call.
#include "NavFixture.h"
#include "RenderProbe.h"

#include "EngineLimits.h"

#include "PluginHost.h"
#include "Renderer.h"

#include <sstream>
#include <string>
#include <vector>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

constexpr double kRate = 44100.0;
/// Program 0 plays the probe note's own pitch, program 1 this many
/// semitones above it.
constexpr int kOtherPitch = 7;
/// Seconds from a segment's first press to the call of the second press,
/// from the second press to the release, and of silence after it.
constexpr double kFirstHeld = 0.05, kSecondHeld = 0.1, kSilence = 0.05;
/// The part of the second note whose pitch is measured: after its attack,
/// before its release.
constexpr double kMeasuredFrom = kAttackSeconds, kMeasuredTo = 0.09;
constexpr int kMinSteadyCycles = 10;
/// In 4,096-frame calls every offset of the first engine blocks, then a
/// spread over the rest of the call.
constexpr int kDenseOffsets = 3 * vyr::kBlockLength;
/// The keyboard hold switch's stored value for on.
constexpr float kHoldOn = 0.0f;

struct CallRow
{
    const char* label;
    int frames;                ///< of each host call
    std::vector<int> offsets;  ///< where the second press lands in its call
    bool hold = false;         ///< both presets with the keyboard's hold on
};

void PrintTo(const CallRow& row, std::ostream* os)
{
    *os << row.label;
}

/// Offsets 0..end-1 of a call: every one up to `dense`, then every `step`-th,
/// and the last.
std::vector<int> offsetsUpTo(int end, int dense, int step)
{
    std::vector<int> offsets;
    for (int at = 0; at < end; at += at < dense ? 1 : step)
        offsets.push_back(at);
    if (offsets.back() != end - 1)
        offsets.push_back(end - 1);
    return offsets;
}

class RepressedKey : public NavFixture, public ::testing::WithParamInterface<CallRow>
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        const fs::path bank = data / "save" / "P0";
        writeRaw(bank / "NomPreset", "Bank");
        writeRaw(bank / "B0" / "NomBanque", "S");
        const int pitches[] = {0, kOtherPitch};
        for (int k = 0; k < 2; ++k)
        {
            ParamProgramme record = sineRecord(pitches[k]);
            if (GetParam().hold)
                vyr::storeParameter(record, vyr::kParamKeyboardHold, kHoldOn);
            writeRaw(presetDir(0, 0, k) / "NomInstrument", "P" + std::to_string(k));
            writePatch(presetDir(0, 0, k), record);
        }
    }
};

// Segment after segment, one render: program change 1 with the probe note
// at the start of a call, and a call later program change 0 with the same
// note again, its first press still down, at the row's next offset; then
// the release. The second note plays program 0's pitch, also with the
// keyboard's hold on (its gate latched open from the first press).
TEST_P(RepressedKey, SoundsWithTheNewPresetAtEveryOffset)
{
    const CallRow& row = GetParam();
    std::string error;
    auto plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->host().processLevel = kVstProcessLevelRealtime;
    plugin->start(kRate, row.frames);
    ASSERT_TRUE(eventually([&] { return testParameter(*plugin, "presetsInMemory") == 1.0f; }));

    const auto calls = [&row](double seconds) {
        return static_cast<size_t>(std::ceil(seconds * kRate / row.frames)) * static_cast<size_t>(row.frames);
    };
    // Whole calls: the first press in a call of its own, the second in
    // the call after those of the first press.
    const size_t firstHeld = calls(kFirstHeld);
    const size_t segment = firstHeld + static_cast<size_t>(row.frames) + calls(kSecondHeld + kSilence);
    const auto at = [](size_t frame) { return (static_cast<double>(frame) + 0.5) / kRate; };
    vsthost::RenderOptions options;
    options.sampleRate = kRate;
    options.blockSize = row.frames;
    std::vector<size_t> seconds;  // where each second press is, in frames
    for (size_t i = 0; i < row.offsets.size(); ++i)
    {
        const size_t start = i * segment;
        const size_t second = start + firstHeld + static_cast<size_t>(row.offsets[i]);
        seconds.push_back(second);
        options.midi.push_back(shortMessage(at(start), 0xC0, 1, 0));
        options.midi.push_back(shortMessage(at(start), 0x90, kProbeNote, 100));
        options.midi.push_back(shortMessage(at(second), 0xC0, 0, 0));
        options.midi.push_back(shortMessage(at(second), 0x90, kProbeNote, 100));
        options.midi.push_back(shortMessage(at(second) + kSecondHeld, 0x80, kProbeNote, 0));
    }
    options.seconds = static_cast<double>(row.offsets.size() * segment) / kRate;
    const std::vector<float> left = vsthost::render(*plugin, options).output.channels.at(0);
    EXPECT_EQ(testParameter(*plugin, "deferredLoads"), 0.0f) << "a preset was not in memory";

    std::ostringstream wrong;
    int wrongCount = 0;
    for (size_t i = 0; i < row.offsets.size(); ++i)
    {
        const auto from = seconds[i] + static_cast<size_t>(kMeasuredFrom * kRate);
        const auto to = seconds[i] + static_cast<size_t>(kMeasuredTo * kRate);
        ASSERT_LE(to, left.size());
        const std::vector<float> part(left.begin() + static_cast<long>(from), left.begin() + static_cast<long>(to));
        const vyrtest::Fundamental f = vyrtest::measureFundamental(part, kRate);
        if (f.steady < kMinSteadyCycles || std::fabs(vyrtest::cents(f.hz, 440.0)) > kCentsLimit)
        {
            wrong << " " << row.offsets[i] << (f.steady < kMinSteadyCycles ? " (silent)" : " (other pitch)");
            ++wrongCount;
        }
    }
    EXPECT_EQ(wrongCount, 0) << "the second note is wrong at offsets" << wrong.str();
}

INSTANTIATE_TEST_SUITE_P(Calls, RepressedKey,
                         ::testing::Values(CallRow{"Calls512", 512, offsetsUpTo(512, 512, 1)},
                                           CallRow{"Calls64", 64, offsetsUpTo(64, 64, 1)},
                                           CallRow{"Calls4096", 4096, offsetsUpTo(4096, kDenseOffsets, 37)},
                                           CallRow{"Calls512Hold", 512, offsetsUpTo(512, 512, 1), true}),
                         [](const ::testing::TestParamInfo<CallRow>& i) { return std::string(i.param.label); });
}  // namespace
