// The instrument and the effect through the binary interface, loaded by the
// command-line host's library: rendering at every block size and rate,
// chunks, and automation seen by the host.
#include "PluginHost.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

namespace {
using vsthost::HostedPlugin;
using vsthost::shortMessage;

std::unique_ptr<HostedPlugin> load(const char* path)
{
    std::string error;
    auto plugin = HostedPlugin::load(path, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

double channelRms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float v : samples)
        sum += static_cast<double>(v) * v;
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

struct BlockAndRate : ::testing::TestWithParam<std::tuple<int, double>>
{};

TEST_P(BlockAndRate, DefaultProgrammePlaysFiniteStereo)
{
    const auto [block, rate] = GetParam();
    auto plugin = load(VYR_INSTRUMENT_SO);
    ASSERT_NE(plugin, nullptr);
    plugin->start(rate, block);
    vsthost::RenderOptions options;
    options.sampleRate = rate;
    options.blockSize = block;
    options.seconds = 0.6;
    options.midi = {shortMessage(0.0, 0x90, 60, 100), shortMessage(0.05, 0x90, 67, 90), shortMessage(0.4, 0x80, 60, 0),
                    shortMessage(0.4, 0x80, 67, 0)};
    const vsthost::RenderResult result = vsthost::render(*plugin, options);
    ASSERT_TRUE(result.finite);
    ASSERT_EQ(result.output.channels.size(), 2u);
    EXPECT_EQ(result.output.frames(), static_cast<size_t>(std::lround(rate * 0.6)));
    EXPECT_GT(channelRms(result.output.channels[0]), 1e-4);
    EXPECT_GT(channelRms(result.output.channels[1]), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Host, BlockAndRate,
                         ::testing::Combine(::testing::Values(1, 37, 64, 512, 4096),
                                            ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0)));

TEST(Binary, RandomBlockSizesPlayTheSameAsFixedOnes)
{
    vsthost::RenderOptions options;
    options.seconds = 0.5;
    options.midi = {shortMessage(0.0, 0x90, 57, 110), shortMessage(0.3, 0x80, 57, 0)};
    auto a = load(VYR_INSTRUMENT_SO);
    a->start(44100.0, 4096);
    const auto fixed = vsthost::render(*a, options);
    options.randomBlocks = true;
    options.seed = 7;
    auto b = load(VYR_INSTRUMENT_SO);
    b->start(44100.0, 4096);
    const auto random = vsthost::render(*b, options);
    ASSERT_TRUE(random.finite);
    // Notes are quantised to 44-sample blocks, so a different split of the
    // same MIDI may move a note by one block; the level stays the same.
    EXPECT_NEAR(fixed.rms, random.rms, 0.2 * fixed.rms + 1e-6);
}

TEST(Binary, EffectProcessesItsInput)
{
    auto plugin = load(VYR_EFFECT_SO);
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0, 512);
    vsthost::AudioData input;
    input.channels.assign(2, std::vector<float>(44100));
    for (size_t i = 0; i < input.channels[0].size(); ++i)
        input.channels[0][i] = input.channels[1][i] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    // The external audio (output 24) patched into the filter's first input.
    auto patch = [](HostedPlugin& p) {
        p.setParameter(193, 24.0f);
        p.setParameter(28, 1.0f);
        p.setParameter(113, 1.0f);  // external input level
    };
    patch(*plugin);
    vsthost::RenderOptions options;
    options.seconds = 1.0;
    options.input = &input;
    // A held note opens a voice that the input passes through.
    options.midi = {shortMessage(0.0, 0x90, 60, 100)};
    const auto with = vsthost::render(*plugin, options);
    ASSERT_TRUE(with.finite);

    auto quiet = load(VYR_EFFECT_SO);
    quiet->start(44100.0, 512);
    patch(*quiet);
    options.input = nullptr;
    const auto without = vsthost::render(*quiet, options);
    EXPECT_GT(with.rms, 1e-4);
    EXPECT_GT(std::fabs(with.rms - without.rms), 1e-3);
}

TEST(Binary, RestoredChunkRendersIdentically)
{
    auto a = load(VYR_INSTRUMENT_SO);
    a->start(44100.0, 256);
    for (auto [index, value] :
         {std::pair{25, 0.3f}, {26, 0.6f}, {36, 0.2f}, {116, 0.8f}, {183, 20.0f}, {253, 0.0f}, {254, 5.0f}})
        a->setParameter(index, value);
    const std::vector<uint8_t> chunk = a->getChunk();
    ASSERT_EQ(chunk.size(), 5276u);

    vsthost::RenderOptions options;
    options.blockSize = 256;
    options.seconds = 0.5;
    options.midi = {shortMessage(0.0, 0x90, 48, 100), shortMessage(0.0, 0x90, 55, 100), shortMessage(0.3, 0x80, 48, 0)};
    // Two fresh instances restoring the chunk render the same samples; the
    // original, whose engine saw the edits one by one, the same sound.
    std::vector<vsthost::RenderResult> restored;
    for (int i = 0; i < 2; ++i)
    {
        auto b = load(VYR_INSTRUMENT_SO);
        b->start(44100.0, 256);
        ASSERT_EQ(b->setChunk(chunk), 0);
        EXPECT_EQ(b->getChunk(), chunk);
        restored.push_back(vsthost::render(*b, options));
    }
    const auto original = vsthost::render(*a, options);
    ASSERT_GT(original.rms, 1e-4);
    EXPECT_EQ(restored[0].output.channels, restored[1].output.channels);
    EXPECT_NEAR(restored[0].rms, original.rms, 1e-3 * original.rms);
}

// After the last release the output settles to exact zeros, so that a host
// that detects silence by zero samples sees it: each programme plays a chord
// and releases it with the effects off and the amplifier opened by the
// envelope on its linear input (its exponential input keeps a -160 dB floor
// in the voice that never goes idle), and every sample from some point
// within two seconds of the release on is 0.
struct SilenceAfterRelease : ::testing::TestWithParam<std::vector<std::pair<int, float>>>
{};

TEST_P(SilenceAfterRelease, OutputReachesExactZeros)
{
    constexpr double kRate = 44100.0;
    constexpr double kRelease = 0.5;
    constexpr double kWithin = 2.0;
    auto plugin = load(VYR_INSTRUMENT_SO);
    ASSERT_NE(plugin, nullptr);
    plugin->start(kRate, 512);
    // Keyboard trigger, hold off, poly with 4 voices; effects off; the
    // envelope on the amplifier's linear input.
    for (auto [index, value] : {std::pair{126, 1.0f},
                                {172, 1.0f},
                                {253, 0.0f},
                                {254, 3.0f},
                                {263, 0.0f},
                                {49, 0.0f},
                                {50, 0.0f},
                                {88, 0.0f},
                                {91, 0.0f},
                                {44, 1.0f},
                                {45, 0.0f}})
        plugin->setParameter(index, value);
    for (const auto& [index, value] : GetParam())
        plugin->setParameter(index, value);
    vsthost::RenderOptions options;
    options.seconds = kRelease + kWithin + 0.5;
    for (int note : {40, 52, 59, 64})
    {
        options.midi.push_back(shortMessage(0.0, 0x90, note, 100));
        options.midi.push_back(shortMessage(kRelease, 0x80, note, 0));
    }
    const auto result = vsthost::render(*plugin, options);
    ASSERT_GT(result.rms, 1e-4);
    size_t lastNonZero = 0;
    for (const auto& channel : result.output.channels)
        for (size_t i = 0; i < channel.size(); ++i)
            if (channel[i] != 0.0f)
                lastNonZero = std::max(lastNonZero, i);
    EXPECT_LT(static_cast<double>(lastNonZero) / kRate, kRelease + kWithin)
        << "last sample that is not 0: " << result.output.channels[0][lastNonZero] << ", "
        << result.output.channels[1][lastNonZero];
}

INSTANTIATE_TEST_SUITE_P(
    Programmes, SilenceAfterRelease,
    ::testing::Values(
        std::vector<std::pair<int, float>>{},  // the default programme
        // Three oscillators into a resonant filter with a slow release.
        std::vector<std::pair<int, float>>{
            {2, 1.0f}, {10, 1.0f}, {18, 1.0f}, {26, 0.6f}, {28, 1.0f}, {29, 0.8f}, {39, 0.4f}, {41, 0.4f}}));

// A chunk restore resets the engine first, whether the chunk is accepted or
// rejected: a held note stops and the delay's line forgets it. The note
// sounds through a long delay with feedback when the chunk comes, in the
// middle of one render; afterwards only the echoes of the note's short
// release remain, well below the level it played at.
struct ChunkRestore : ::testing::TestWithParam<bool>
{};

TEST_P(ChunkRestore, ReleasesTheHeldNoteAndClearsTheDelay)
{
    constexpr double kRate = 44100.0;
    constexpr size_t kRestoreFrame = 44100;
    constexpr size_t kSettle = 441;    // the engine block under way may still carry the note
    constexpr double kResidue = 0.25;  // about 0.1 with the reset, 0.8 and more without
    const bool accepted = GetParam();
    auto plugin = load(VYR_INSTRUMENT_SO);
    ASSERT_NE(plugin, nullptr);
    plugin->start(kRate, 512);
    // Keyboard trigger, hold off, one voice opened linearly by an envelope
    // with the shortest release; the delay on with feedback.
    for (auto [index, value] : {std::pair{126, 1.0f},
                                {172, 1.0f},
                                {253, 1.0f},
                                {44, 1.0f},
                                {45, 0.0f},
                                {39, 0.0f},
                                {263, 1.0f},
                                {91, 0.6f},
                                {136, 0.5f},
                                {137, 0.5f},
                                {89, 0.8f},
                                {90, 0.8f},
                                {88, 0.0f}})
        plugin->setParameter(index, value);
    std::vector<uint8_t> chunk = plugin->getChunk();
    ASSERT_EQ(chunk.size(), 5276u);
    if (!accepted)
    {
        const float version = 2.0f;
        std::memcpy(chunk.data(), &version, sizeof version);
    }

    vsthost::RenderOptions options;
    options.seconds = 2.0;
    options.midi = {shortMessage(0.0, 0x90, 60, 100)};  // held to the end
    VstIntPtr result = -1;
    options.beforeBlock = [&](vsthost::HostedPlugin& p, size_t frame) {
        if (frame >= kRestoreFrame && result == -1)
            result = p.setChunk(chunk);
    };
    const auto rendered = vsthost::render(*plugin, options);
    EXPECT_EQ(result, accepted ? 0 : 1);
    const std::vector<float>& left = rendered.output.channels[0];
    const double before = channelRms(std::vector<float>(left.begin(), left.begin() + kRestoreFrame));
    const double after = channelRms(std::vector<float>(left.begin() + kRestoreFrame + kSettle, left.end()));
    ASSERT_GT(before, 1e-3);
    EXPECT_LT(after, kResidue * before);
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkRestore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Accepted" : "Rejected");
                         });

TEST(Binary, AutomationReachesTheHostOnlyForItsParameters)
{
    auto plugin = load(VYR_INSTRUMENT_SO);
    plugin->start(44100.0, 512);
    // Nothing from the construction reached the host.
    EXPECT_TRUE(plugin->host().automations.empty());
    const std::vector<uint8_t> chunk = plugin->getChunk();
    ASSERT_EQ(plugin->setChunk(chunk), 0);
    std::vector<bool> seen(118, false);
    for (const auto& a : plugin->host().automations)
    {
        ASSERT_GE(a.index, 0);
        ASSERT_LT(a.index, 118);
        seen[static_cast<size_t>(a.index)] = true;
    }
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << i;
    plugin->host().automations.clear();
    plugin->setParameter(3, 0.5f);  // the host's own change
    EXPECT_TRUE(plugin->host().automations.empty());
}
}  // namespace
