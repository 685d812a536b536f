// The effects in the engine's output stage: the delay's echo through the
// voice mix, the reverb running only while a send is up, and the longest
// delay at the highest sample rate.
#include "EngineFixture.h"

#include <cmath>

namespace {

constexpr long kExternal = 24;  // engine output: the host's input
constexpr long kPanner = 32;    // engine input: the voice mix of a voice

class OutputEffects : public EngineTest
{
protected:
    void Delay(bool on, float wet, float ms, float feedback)
    {
        mailbox.flag = on ? 1 : 0;
        mailbox.wetLevel = wet;
        mailbox.delayTimeLeft = mailbox.delayTimeRight = ms;
        mailbox.delayFeedbackLeft = mailbox.delayFeedbackRight = feedback;
        mailbox.tempoSync = 0;
        mailbox.tempoMultiplier = 1;
        mailbox.delaySyncRight = 1;
        Code(33);
    }

    void Sends(float left, float right)
    {
        mailbox.levels[0] = left;
        mailbox.levels[1] = right;
        mailbox.flag = 6;
        Code(70);
    }
};

// The host's input, cabled into the voice mix, carries one impulse: the dry
// impulse comes out, and the echo exactly trunc(t x samples per ms) + 1
// samples later, at every rate the host may set (the lines are sized for
// it as the plug-in changes the rate: lines first, then code 20).
class DelayAtRate : public OutputEffects, public ::testing::WithParamInterface<float>
{};

TEST_P(DelayAtRate, EchoArrivesOneDelayTimeAfterTheDryImpulse)
{
    const float rate = GetParam();
    ASSERT_EQ(engine->InitLignesRetard(rate), 0);
    mailbox.sampleRate = rate;
    Code(20);
    engine->ValideConnection(kExternal, kPanner);
    Delay(true, 0.5f, 1000.0f, 0.0f);
    std::vector<float> input(static_cast<size_t>(2.0 * rate), 0.0f);
    input[static_cast<size_t>(0.46 * rate)] = 1.0f;  // after the panner has settled
    std::vector<float> left(input.size()), right(input.size());
    long done = 0;
    while (done < static_cast<long>(input.size()))
    {
        long count = std::min(441L, static_cast<long>(input.size()) - done);
        engine->EntreeEchantillons(input.data() + done, count);
        long more = 0;
        engine->SortieEchantillons(left.data() + done, right.data() + done, &count, &more);
        done += count;
    }
    long dry = -1;
    for (long i = 0; i < done && dry < 0; ++i)
        if (std::fabs(left[static_cast<size_t>(i)]) > 0.1f)
            dry = i;
    ASSERT_GE(dry, 0);
    long echo = dry + 1;
    for (long i = dry + 1; i < done; ++i)
        if (std::fabs(left[static_cast<size_t>(i)]) > std::fabs(left[static_cast<size_t>(echo)]))
            echo = i;
    const long expected = static_cast<long>(1000.0f * (rate * 0.001f)) + 1;
    EXPECT_EQ(echo - dry, expected);
    EXPECT_NEAR(left[static_cast<size_t>(echo)], 0.5f, 0.01f);  // wet 0.5, before the pan
    EXPECT_NEAR(left[static_cast<size_t>(dry)], 0.25f, 0.01f);  // dry 0.5 x pan 0.5
    EXPECT_EQ(left[static_cast<size_t>(echo)], right[static_cast<size_t>(echo)]);
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayAtRate, ::testing::Values(44100.0f, 96000.0f, 192000.0f));

TEST_F(OutputEffects, ReverbRunsOnlyWhileASendIsUp)
{
    TestTone(true);
    Render(20);
    EXPECT_EQ(engine->GetBlocsReverb(), 0);
    Sends(0.5f, 0.0f);
    Render(20);
    EXPECT_EQ(engine->GetBlocsReverb(), 20);
    Sends(0.0f, 0.0f);
    Render(20);
    EXPECT_EQ(engine->GetBlocsReverb(), 20);
    // Only the returns: the reverb's tail is heard on the side whose send is up.
    TestTone(false);
    Sends(0.0f, 0.7f);
    const Stereo out = Render(20);
    EXPECT_EQ(engine->GetBlocsReverb(), 40);
    double leftSum = 0.0, rightSum = 0.0;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        leftSum += std::fabs(out.left[i]);
        rightSum += std::fabs(out.right[i]);
    }
    EXPECT_GT(rightSum, 0.0);
    EXPECT_LT(leftSum, rightSum * 0.01);
}

// The longest delay at the highest rate reads within its line (the address
// sanitizer build checks every read).
TEST_F(OutputEffects, LongestDelayAt192kHz)
{
    ASSERT_EQ(engine->InitLignesRetard(192000.0f), 0);
    mailbox.sampleRate = 192000.0f;
    Code(20);
    Delay(true, 0.5f, 3000.0f, 0.9f);
    mailbox.flag = 1;
    mailbox.chorusRate = 30.0f;
    mailbox.chorusDepth = 1.0f;
    Code(34);
    Sends(1.0f, 1.0f);
    TestTone(true);
    const Stereo out = Render(3 * 192000 / 2 / vyr::kBlockLength);  // 1.5 s: the time glides to 3000 ms
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
}

}  // namespace
