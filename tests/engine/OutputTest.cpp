// The output queue, the test tone and the output stage.
#include "EngineFixture.h"

#include <cmath>

namespace {

double Rms(const std::vector<float>& x, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(x.size() - from));
}

// Frequency from the count of rising zero crossings.
double Frequency(const std::vector<float>& x, size_t from, double fs)
{
    long first = -1, last = -1, crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = static_cast<long>(i);
            else
                ++crossings;
            last = static_cast<long>(i);
        }
    }
    return crossings * fs / static_cast<double>(last - first);
}

}  // namespace

TEST(EngineLifecycle, OutputBeforeInitHandsOutNothing)
{
    CVyr7391 engine;
    float left[64] = {}, right[64] = {};
    long count = 64, more = 7;
    EXPECT_EQ(engine.SortieEchantillons(left, right, &count, &more), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(more, 0);
}

TEST_F(EngineTest, QueueCountsAndMoreFlag)
{
    float left[128], right[128];
    long count = 100, more = 0;
    engine->SortieEchantillons(left, right, &count, &more);
    EXPECT_EQ(count, 44);
    EXPECT_EQ(more, 0);

    // Requests of 32: a block is rendered only when fewer than 32 remain.
    const long expectedBuffered[] = {12, 24, 36, 4, 16, 28, 40, 8};
    for (long expected : expectedBuffered)
    {
        count = 32;
        engine->SortieEchantillons(left, right, &count, &more);
        EXPECT_EQ(count, 32);
        EXPECT_EQ(engine->TestFifoSortie(), expected);
        EXPECT_EQ(more, expected > 0 ? 1 : 0);
    }
    count = 0;
    engine->SortieEchantillons(left, right, &count, &more);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(engine->TestFifoSortie(), 8);
}

class TestToneAtPan : public EngineTest, public ::testing::WithParamInterface<float>
{
};

TEST_P(TestToneAtPan, SineOf440HzWithPannedLevels)
{
    const float pan = GetParam();
    Pan(pan);
    TestTone(true);
    const Stereo out = Render(400);
    const size_t settle = 100 * vyr::kBlockLength;
    const double sineRms = 0.25 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(out.left, settle), sineRms * (1.0 - pan), 0.002);
    EXPECT_NEAR(Rms(out.right, settle), sineRms * pan, 0.002);
    const std::vector<float>& louder = pan < 0.5f ? out.left : out.right;
    EXPECT_NEAR(Frequency(louder, settle, 44100.0), 440.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Pans, TestToneAtPan, ::testing::Values(0.0f, 0.25f, 0.5f, 0.75f, 1.0f));
