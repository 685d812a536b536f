// The output queue, the test tone and the output stage.
#include "EngineFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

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
{};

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

// External input reaches the direct left output two blocks late (the input
// queue starts with two blocks of silence), scaled by the input gain.
TEST_F(EngineTest, ExternalInputReachesDirectOutputWithDelayAndGain)
{
    mailbox.levels[0] = 0.25f;
    Code(69);  // input gain 0.5
    engine->ValideConnection(24, 35);
    std::vector<float> input(20 * vyr::kBlockLength);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    std::vector<float> left(input.size()), right(input.size());
    size_t done = 0;
    while (done < input.size())
    {
        engine->EntreeEchantillons(input.data() + done, vyr::kBlockLength);
        long count = vyr::kBlockLength, more = 0;
        engine->SortieEchantillons(left.data() + done, right.data() + done, &count, &more);
        ASSERT_EQ(count, vyr::kBlockLength);
        done += static_cast<size_t>(count);
    }
    const size_t delay = 2 * vyr::kBlockLength;
    for (size_t i = 0; i < delay; ++i)
        ASSERT_EQ(left[i], 0.0f) << "sample " << i;
    for (size_t i = delay; i < left.size(); ++i)
        ASSERT_FLOAT_EQ(left[i], 0.5f * input[i - delay]) << "sample " << i;
    EXPECT_EQ(engine->GetEtatExterne(), 1);
    EXPECT_EQ(engine->GetEtatExterne(), 0);  // cleared by the read
}

// The editor polls the lamps from its own thread while blocks render. Each
// poll reads and clears its flag in one step: the lamps flash, and the
// thread-sanitizer build sees no race between the poll and the block routine.
TEST_F(EngineTest, LampsPolledFromAnotherThreadWhileRendering)
{
    engine->ValideConnection(24, 35);  // external input to the direct left output
    engine->ValideConnection(39, 36);  // LFO sine to the direct right output
    engine->ValideConnection(44, 47);  // a sequencer output into the mixer: the sequencer runs
    mailbox.rate = 50.0f;
    mailbox.lfoValue2 = 0.5f;
    Code(35);
    mailbox.rate = 40.0f;  // sequencer steps per second
    mailbox.pulseWidth = 0.5f;
    mailbox.flag = 1;  // 16 steps
    mailbox.channelValue = 1;
    mailbox.stepGate = 1;
    Code(37);
    Code(40);  // start
    std::atomic<bool> stop{false};
    std::atomic<long> polls{0};
    long external = 0, lfo = 0, clock = 0;
    std::vector<long> stepsLit(16, 0);
    std::thread editor([&] {
        while (!stop.load())
        {
            ++polls;
            external += engine->GetEtatExterne();
            lfo += engine->GetEtatLfo();
            clock += engine->GetClkSequenceur();
            for (long n = 1; n <= 16; ++n)
                stepsLit[static_cast<size_t>(n - 1)] += engine->GetPasSequenceur(n);
            std::this_thread::yield();
        }
    });
    while (polls.load() == 0)
        std::this_thread::yield();
    std::vector<float> input(vyr::kBlockLength, 0.5f), left(vyr::kBlockLength), right(vyr::kBlockLength);
    for (long b = 0; b < 2000; ++b)
    {
        engine->EntreeEchantillons(input.data(), vyr::kBlockLength);
        long count = vyr::kBlockLength, more = 0;
        engine->SortieEchantillons(left.data(), right.data(), &count, &more);
    }
    stop.store(true);
    editor.join();
    external += engine->GetEtatExterne();
    lfo += engine->GetEtatLfo();
    clock += engine->GetClkSequenceur();
    EXPECT_GT(external, 0);
    EXPECT_GT(lfo, 0);
    EXPECT_GT(clock, 0);
    EXPECT_GE(std::count_if(stepsLit.begin(), stepsLit.end(), [](long n) { return n > 0; }), 1);
}

TEST_F(EngineTest, MissingInputRepeatsTheLastBlock)
{
    engine->ValideConnection(24, 35);
    std::vector<float> input(3 * vyr::kBlockLength, 0.5f);
    engine->EntreeEchantillons(input.data(), static_cast<long>(input.size()));
    const Stereo out = Render(8);
    // Two blocks of silence, three of input, then the last block again.
    EXPECT_EQ(out.left[2 * vyr::kBlockLength - 1], 0.0f);
    EXPECT_EQ(out.left[2 * vyr::kBlockLength], 0.5f);
    EXPECT_EQ(out.left.back(), 0.5f);
}

TEST(EngineOutput, MonoLeavesRightUntouchedAndAddAdds)
{
    CVyr7391 engine;
    ParamVyr7391 mailbox{};
    mailbox.outputChannelCount = 1;
    ASSERT_EQ(engine.Init(&mailbox), 0);
    mailbox.flag = 1;
    engine.Parametrage(&mailbox, 49);
    mailbox.levels[2] = 0.0f;
    engine.Parametrage(&mailbox, 57);
    std::vector<float> left(44 * 50, 0.0f), right(44 * 50, 7.0f), again(44 * 50, 1.0f);
    for (size_t done = 0; done < left.size();)
    {
        long count = 44, more = 0;
        engine.SortieEchantillons(left.data() + done, right.data() + done, &count, &more);
        done += static_cast<size_t>(count);
    }
    for (float r : right)
        ASSERT_EQ(r, 7.0f);
    long count = 44, more = 0;
    engine.SortieEchantillonsAdd(again.data(), right.data(), &count, &more);
    EXPECT_EQ(count, 44);
    double sum = 0.0;
    for (long i = 0; i < 44; ++i)
        sum += std::fabs(again[static_cast<size_t>(i)] - 1.0f);
    EXPECT_GT(sum, 1.0);  // the tone was added to the ones already there
    EXPECT_EQ(right[0], 7.0f);
    engine.Fin();
}

TEST_F(EngineTest, MasterLevelScalesAndZeroIsExact)
{
    TestTone(true);
    Pan(0.0f);
    mailbox.fine = 1.0f;
    mailbox.gain = -6.0206f;  // half
    Code(56);
    Stereo out = Render(300);
    EXPECT_NEAR(Rms(out.left, 200 * 44), 0.5 * 0.25 / std::sqrt(2.0), 0.002);
    mailbox.gain = -INFINITY;
    Code(56);
    Render(300);
    out = Render(10);
    for (float s : out.left)
        ASSERT_EQ(s, 0.0f);
}

TEST_F(EngineTest, PanicSilencesQueuedOutputAtOnce)
{
    TestTone(true);
    Pan(0.0f);
    Render(20);
    float left[44], right[44];
    long count = 10, more = 0;
    engine->SortieEchantillons(left, right, &count, &more);  // 34 samples stay queued
    ASSERT_EQ(more, 1);
    engine->PanicReStart();
    count = 34;
    engine->SortieEchantillons(left, right, &count, &more);
    EXPECT_EQ(count, 34);
    for (long i = 0; i < 34; ++i)
        EXPECT_EQ(left[i], 0.0f);
}

TEST_F(EngineTest, PanicReleasesNotesAtTheNextBlock)
{
    NoteOn(60);
    Render(1);
    engine->PanicReStart();
    EXPECT_EQ(engine->GetNoteVoix(1), 60);
    Render(1);
    EXPECT_EQ(engine->GetNoteVoix(1), -60);
}

// The tone's phase stays inside the table: every sample matches an ideal sine.
TEST_F(EngineTest, TestToneFollowsAnIdealSine)
{
    TestTone(true);
    Pan(0.0f);
    const Stereo out = Render(2000);
    // After the DC blocker has settled, compare with a 440 Hz sine fitted in phase.
    const size_t from = 1000 * 44;
    double bestErr = 1e9;
    for (int k = 0; k < 3600; ++k)
    {
        const double phase = k * 2.0 * 3.14159265358979 / 3600.0;
        double err = 0.0;
        for (size_t i = from; i < from + 441; ++i)
            err = std::max(err,
                           std::fabs(out.left[i]
                                     - 0.25 * std::sin(2.0 * 3.14159265358979 * 440.0 * (i - from) / 44100.0 + phase)));
        bestErr = std::min(bestErr, err);
    }
    EXPECT_LT(bestErr, 0.002);
}

// A sample rate that is not a positive number is taken as 44100 Hz, as 0 is:
// the test tone then renders exactly as at 44100 Hz instead of reading its
// table at a phase of NaN or running the DC blocker with a pole above 1.
class InvalidSampleRate : public EngineTest, public ::testing::WithParamInterface<float>
{};

TEST_P(InvalidSampleRate, RendersAsAt44100)
{
    TestTone(true);
    const Stereo reference = Render(200);

    ParamVyr7391 m{};
    m.outputChannelCount = 2;
    CVyr7391 other;
    ASSERT_EQ(other.Init(&m), 0);
    m.sampleRate = GetParam();
    other.Parametrage(&m, 20);
    m.flag = 1;
    other.Parametrage(&m, 49);
    std::vector<float> left(reference.left.size()), right(reference.right.size());
    for (size_t done = 0; done < left.size();)
    {
        long count = static_cast<long>(left.size() - done), more = 0;
        other.SortieEchantillons(left.data() + done, right.data() + done, &count, &more);
        ASSERT_GT(count, 0);
        done += static_cast<size_t>(count);
    }
    EXPECT_EQ(left, reference.left);
    EXPECT_EQ(right, reference.right);
    other.Fin();
}

INSTANTIATE_TEST_SUITE_P(Rates, InvalidSampleRate,
                         ::testing::Values(0.0f, -44100.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()));

// A tiny positive rate makes the tone's phase step infinite: the block still
// ends, with the phase restarted inside the table.
TEST_F(EngineTest, TestToneWithAnInfinitePhaseStepStaysInTheTable)
{
    mailbox.sampleRate = 1e-30f;
    Code(20);
    TestTone(true);
    const Stereo out = Render(4);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_LE(std::fabs(out.left[i]), 0.25f) << i;
    }
}
