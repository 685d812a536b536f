// Both plug-in builds render the same samples however the host cuts its
// buffers: one phrase (notes and an input tone) through fixed block sizes
// around the engine's 44-sample block and through random sizes 1..4096
// must match a 512-sample rendering exactly.
#include "PluginHost.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vsthost;

namespace {
struct Partition
{
    const char* label;
    VstInt32 blockSize;
    bool random;
    uint32_t seed;
};

void PrintTo(const Partition& p, std::ostream* os)
{
    *os << p.label;
}

// Loads a fresh instance of module and renders the same 1.5 s phrase under partition p. A load
// failure is recorded as a non-fatal EXPECT failure and yields a default RenderResult, so the
// caller's own checks then fail as well.
RenderResult renderPhrase(const char* module, const Partition& p)
{
    std::string error;
    auto plugin = HostedPlugin::load(module, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (!plugin)
        return {};
    RenderOptions ro;
    ro.sampleRate = 44100.0;
    ro.blockSize = p.blockSize;
    ro.randomBlocks = p.random;
    ro.seed = p.seed;
    ro.seconds = 1.5;
    // Static because ro.input keeps pointing at it while render runs. Each call refills it with
    // the same values, so reusing it between calls changes nothing.
    static AudioData tone;
    tone.sampleRate = ro.sampleRate;
    // Two identical channels of 1.5 s × 44100 = 66150 frames each, holding a 220 Hz sine at level
    // 0.3.
    tone.channels.assign(2, std::vector<float>(static_cast<size_t>(ro.seconds * ro.sampleRate)));
    for (size_t i = 0; i < tone.channels[0].size(); ++i)
        tone.channels[0][i] = tone.channels[1][i] =
            0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / ro.sampleRate));
    ro.input = &tone;
    const NoteSpec notes[] = {{60, 0.0, 0.25, 100, 0},
                              {64, 0.2501, 0.25, 90, 0},
                              {67, 0.5, 0.3, 70, 0},
                              {72, 0.7777, 0.4, 127, 0},
                              {48, 0.9, 0.5, 60, 0}};
    for (const NoteSpec& n : notes)
        appendNote(n, ro.midi);
    // Sorted once, after every note's messages have been appended, so the renderer gets one
    // ordered list however the notes overlap.
    sortMessages(ro.midi);
    return render(*plugin, ro);
}

class BlockPartition : public ::testing::TestWithParam<Partition>
{};
}  // namespace

// For each build this renders the 512-frame reference and then the case's partition from new
// instances. Both are compared bit for bit with memcmp, so signed zeros that differ count as a
// difference, and identical NaNs count as equal.
TEST_P(BlockPartition, OutputDoesNotDependOnHostBlockSizes)
{
    for (const char* module : {VYR_INSTRUMENT_SO, VYR_EFFECT_SO})
    {
        SCOPED_TRACE(module);
        const RenderResult reference = renderPhrase(module, {"ref", 512, false, 0});
        const RenderResult r = renderPhrase(module, GetParam());
        ASSERT_TRUE(r.finite);
        ASSERT_EQ(r.output.channels.size(), reference.output.channels.size());
        for (size_t c = 0; c < r.output.channels.size(); ++c)
        {
            const auto& a = reference.output.channels[c];
            const auto& b = r.output.channels[c];
            ASSERT_EQ(a.size(), b.size());
            // Holding a.size() means no difference has been found yet. The loop condition stops at
            // the first differing frame, so the message names where the two renderings start to
            // part.
            size_t firstDiff = a.size();
            for (size_t i = 0; i < a.size() && firstDiff == a.size(); ++i)
                if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
                    firstDiff = i;
            EXPECT_EQ(firstDiff, a.size()) << "channel " << c << " differs from frame " << firstDiff;
        }
    }
}

// 43, 44 and 45 straddle the engine's block, and 88 is two of them. 1 and 4096 are the extremes,
// and the random cases differ only in seed. The lambda names each instance after its label.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockPartition,
                         ::testing::Values(Partition{"b1", 1, false, 0}, Partition{"b43", 43, false, 0},
                                           Partition{"b44", 44, false, 0}, Partition{"b45", 45, false, 0},
                                           Partition{"b88", 88, false, 0}, Partition{"b100", 100, false, 0},
                                           Partition{"b4096", 4096, false, 0}, Partition{"random1", 0, true, 1},
                                           Partition{"random2", 0, true, 2}, Partition{"random3", 0, true, 3}),
                         [](const ::testing::TestParamInfo<Partition>& i) { return std::string(i.param.label); });
