// Delay line, delay, chorus and reverb driven directly through their protocol.
#include "CChorus.h"
#include "CDelai.h"
#include "CDiffusion.h"
#include "CGestionFifo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The delay in samples of a t ms read at fs, as the line computes it (in
// single precision), plus one for the read that precedes the write.
long EchoSamples(float ms, float fs)
{
    return static_cast<long>(ms * (fs * 0.001f)) + 1;
}

struct FifoCase
{
    const char* name;
    long mode;
    float ms;
    float expected;
};

// The line holds 0, 1, 2, ..., 99 (99 the newest); at 1000 Hz one sample is 1 ms.
TEST(DelayLine, ReadTable)
{
    const FifoCase cases[] = {
        {"truncation, newest", CGestionFifo::kModeTruncate, 0.0f, 99.0f},
        {"truncation, 44 back", CGestionFifo::kModeTruncate, 44.9f, 55.0f},
        // Inverted spline at f = 0: -0.5 (b[i] + b[i + 1]).
        {"spline, whole", CGestionFifo::kModeSpline, 10.0f, -0.5f * (89.0f + 88.0f)},
        // f = 0.5: weights -0.125, -0.75, -0.125.
        {"spline, half", CGestionFifo::kModeSpline, 10.5f, -(0.125f * 89.0f + 0.75f * 88.0f + 0.125f * 87.0f)},
        {"linear", 1, 10.25f, 0.75f * 89.0f + 0.25f * 88.0f},
        // First all-pass read from state 0: (1 - f) b[i] + b[i + 1].
        {"all-pass", CGestionFifo::kModeAllPass, 10.25f, 0.75f * 89.0f + 88.0f},
    };
    for (const FifoCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CGestionFifo line;
        ASSERT_EQ(line.Init(1000.0f, 200.0f), 0);
        const ParamGestionFifo mode{c.mode};
        line.Parametrage(&mode, 2);
        for (int i = 0; i < 100; ++i)
            line.EntreeFifo(static_cast<float>(i));
        EXPECT_FLOAT_EQ(line.SortieFifo(c.ms), c.expected);
    }
}

TEST(DelayLine, TruncatingReadAtOneMillisecondIs44SamplesBackAt44100)
{
    CGestionFifo line;
    ASSERT_EQ(line.Init(44100.0f, 10.0f), 0);
    const ParamGestionFifo mode{CGestionFifo::kModeTruncate};
    line.Parametrage(&mode, 2);
    for (int i = 1; i <= 3; ++i)
        line.EntreeFifo(static_cast<float>(i));
    EXPECT_EQ(line.SortieFifo(0.0f), 3.0f);
    for (int i = 4; i <= 200; ++i)
        line.EntreeFifo(static_cast<float>(i));
    EXPECT_EQ(line.SortieFifo(1.0f), 200.0f - 44.0f);
}

// The ring wraps many times over and reads stay within it, also for delays
// beyond its length.
TEST(DelayLine, ReadsStayInsideTheRingAtAnyDelay)
{
    CGestionFifo line;
    ASSERT_EQ(line.Init(192000.0f, 5.0f), 0);
    const long n = line.Longueur();
    for (long i = 0; i < 3 * n + 7; ++i)
        line.EntreeFifo(static_cast<float>(i));
    const float newest = static_cast<float>(3 * n + 6);
    const ParamGestionFifo mode{CGestionFifo::kModeTruncate};
    line.Parametrage(&mode, 2);
    EXPECT_EQ(line.SortieFifo(0.0f), newest);
    EXPECT_EQ(line.SortieFifo(1.0f), newest - 192.0f);
    for (float ms : {5.0f, 50.0f, 1e9f, INFINITY, NAN, -3.0f})
    {
        const float y = line.SortieFifo(ms);
        EXPECT_TRUE(std::isfinite(y)) << ms;
    }
}

// After ReInitFifo every read, in every mode and at delays on both sides of
// the samples written since, equals the read of a line that was cleared
// (a new one fed the same samples), bit for bit; past one ring length of new
// samples the lines agree everywhere.
TEST(DelayLine, ReinitReadsLikeAClearedLine)
{
    const long modes[] = {CGestionFifo::kModeTruncate, CGestionFifo::kModeSpline, 1, CGestionFifo::kModeAllPass};
    for (long m : modes)
    {
        for (long written : {0L, 1L, 2L, 3L, 37L, 400L})
        {
            SCOPED_TRACE(::testing::Message() << "mode " << m << ", " << written << " samples after the clear");
            const ParamGestionFifo mode{m};
            CGestionFifo used, cleared;
            ASSERT_EQ(used.Init(1000.0f, 384.0f), 0);  // 384 samples and the guard
            ASSERT_EQ(cleared.Init(1000.0f, 384.0f), 0);
            used.Parametrage(&mode, 2);
            cleared.Parametrage(&mode, 2);
            for (long i = 0; i < 1000; ++i)
                used.EntreeFifo(0.5f + static_cast<float>(i % 17));
            used.ReInitFifo();
            for (long i = 0; i < written; ++i)
            {
                const float x = -1.0f - 0.25f * static_cast<float>(i % 7);
                used.EntreeFifo(x);
                cleared.EntreeFifo(x);
            }
            for (float ms = 0.0f; ms < 400.0f; ms += 0.375f)
                ASSERT_EQ(used.SortieFifo(ms), cleared.SortieFifo(ms)) << ms << " ms";
        }
    }
}

// A line sized anew keeps the pages it had, with what they held: every read
// still equals that of a new line fed the same samples since, after a
// longer and after a shorter size alike.
TEST(DelayLine, AResizedLineReadsLikeANewOne)
{
    constexpr float kFirstRate = 44100.0f;
    constexpr float kLineMs = 100.0f;
    const long modes[] = {CGestionFifo::kModeTruncate, CGestionFifo::kModeSpline, 1, CGestionFifo::kModeAllPass};
    for (float rate : {96000.0f, 22050.0f})
        for (long m : modes)
            for (long written : {0L, 3L, 2000L})
            {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, mode " << m << ", " << written << " samples after");
                const ParamGestionFifo mode{m};
                CGestionFifo resized, fresh;
                ASSERT_EQ(resized.Init(kFirstRate, kLineMs), 0);
                for (long i = 0; i < 2 * resized.Longueur(); ++i)
                    resized.EntreeFifo(0.5f + static_cast<float>(i % 17));
                ASSERT_EQ(resized.Init(rate, kLineMs), 0);
                ASSERT_EQ(fresh.Init(rate, kLineMs), 0);
                ASSERT_EQ(resized.Longueur(), fresh.Longueur());
                resized.Parametrage(&mode, 2);
                fresh.Parametrage(&mode, 2);
                for (long i = 0; i < written; ++i)
                {
                    const float x = -1.0f - 0.25f * static_cast<float>(i % 7);
                    resized.EntreeFifo(x);
                    fresh.EntreeFifo(x);
                }
                for (float ms = 0.0f; ms < 1.1f * kLineMs; ms += 0.37f)
                    ASSERT_EQ(resized.SortieFifo(ms), fresh.SortieFifo(ms)) << ms << " ms";
            }
}

// Sizes a line of 100 samples anew for a rate whose line the address space
// left has no room for, and exits with 0 when that was refused and the line
// kept its length and samples and still takes new ones (another code when
// not; 2 and 3 when the case could not be set up).
[[noreturn]] void GrowUnderACap()
{
    constexpr rlim_t kRoom = rlim_t{1} << 20;  // less than the longer line
    CGestionFifo line;
    const ParamGestionFifo mode{CGestionFifo::kModeTruncate};
    if (line.Init(1000.0f, 200.0f) != 0)
        std::_Exit(2);
    line.Parametrage(&mode, 2);
    for (int i = 0; i < 100; ++i)
        line.EntreeFifo(static_cast<float>(i));
    const long length = line.Longueur();
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlimit cap{static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + kRoom, RLIM_INFINITY};
    if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0)
        std::_Exit(3);
    const bool refused = line.Init(192000.0f, 3010.0f) == 1;
    const bool kept = line.Longueur() == length && line.SortieFifo(0.0f) == 99.0f && line.SortieFifo(10.0f) == 89.0f;
    line.EntreeFifo(100.0f);
    std::_Exit(refused && kept && line.SortieFifo(0.0f) == 100.0f ? 0 : 1);
}

// When the memory a longer line needs is refused (here by a cap on the
// process's address space, in a child process), sizing reports it and the
// line keeps working at its old length.
TEST(DelayLine, ALineThatCannotGrowKeepsWorking)
{
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "the address sanitizer's own memory does not fit under the cap";
#endif
    EXPECT_EXIT(GrowUnderACap(), ::testing::ExitedWithCode(0), "");
}

struct EchoCase
{
    float fs;
    float ms;
    bool stereo;
};

class DelayEcho : public ::testing::TestWithParam<EchoCase>
{};

// Free time, feedback 0, wet 1: the impulse comes back exactly once, one
// delay time later, on both sides. The times are the initial ones (no glide).
TEST_P(DelayEcho, ArrivesExactlyOneDelayTimeAfterTheImpulse)
{
    const EchoCase c = GetParam();
    CDelai delay;
    ASSERT_EQ(delay.Init(44100), 0);
    // A new rate as the engine announces it: lines sized for it, then re-tuned.
    ASSERT_EQ(delay.InitLignes(c.fs), 0);
    delay.ChgtFreq(c.fs);
    ParamDelaiSte p{};
    p.timeLeft = p.timeRight = 1000.0f;
    p.wetLevel = 1.0f;
    delay.Parametrage(&p, CDelai::kCodeSettings);
    const long expected = EchoSamples(c.ms, c.fs);
    const long total = expected + 100;
    std::vector<float> in(static_cast<size_t>(total), 0.0f), left(in.size(), 0.0f), right(in.size(), 0.0f);
    in[0] = 1.0f;
    for (long i = 0; i < total; i += 44)
    {
        const long n = std::min(44L, total - i);
        if (c.stereo)
        {
            std::vector<float> l(in.begin() + i, in.begin() + i + n), r = l;
            delay.TraitementStereo(l.data(), r.data(), l.data(), r.data(), n);
            for (long k = 0; k < n; ++k)
            {
                left[static_cast<size_t>(i + k)] = l[static_cast<size_t>(k)] - in[static_cast<size_t>(i + k)];
                right[static_cast<size_t>(i + k)] = r[static_cast<size_t>(k)] - in[static_cast<size_t>(i + k)];
            }
        }
        else
        {
            delay.TraitementMono(in.data() + i, left.data() + i, right.data() + i, n);
        }
    }
    for (long i = 0; i < total; ++i)
    {
        const float want = i == expected ? 1.0f : 0.0f;
        ASSERT_EQ(left[static_cast<size_t>(i)], want) << "sample " << i;
        ASSERT_EQ(right[static_cast<size_t>(i)], want) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayEcho,
                         ::testing::Values(EchoCase{44100.0f, 1000.0f, false}, EchoCase{48000.0f, 1000.0f, true},
                                           EchoCase{96000.0f, 1000.0f, false}, EchoCase{192000.0f, 1000.0f, true}));

struct ClampCase
{
    const char* name;
    float timeLeft, timeRight, feedback, tempo;
    long sync, multiplierLeft, multiplierRight;
    float wantLeft, wantRight, wantFeedback;
};

TEST(Delay, FeedbackAndTimeClamps)
{
    const ClampCase cases[] = {
        {"feedback above 0.99", 200.0f, 300.0f, 1.2f, 120.0f, 0, 1, 1, 200.0f, 300.0f, 0.99f},
        {"free time above 3000", 5000.0f, 2999.0f, 0.5f, 120.0f, 0, 1, 1, 3000.0f, 2999.0f, 0.5f},
        {"40 bpm x 2 stays 3000", 10.0f, 10.0f, 0.5f, 40.0f, 1, 2, 2, 3000.0f, 3000.0f, 0.5f},
        {"40 bpm x 4 becomes 3000", 10.0f, 10.0f, 0.5f, 40.0f, 1, 4, 1, 3000.0f, 1500.0f, 0.5f},
        {"negative multiplier divides", 10.0f, 10.0f, 0.5f, 120.0f, 1, -2, -4, 250.0f, 125.0f, 0.5f},
        {"tempo 0 keeps the free times", 100.0f, 700.0f, 0.5f, 0.0f, 1, 2, 2, 100.0f, 700.0f, 0.5f},
    };
    for (const ClampCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDelai delay;
        ASSERT_EQ(delay.Init(44100), 0);
        ParamDelaiSte p{};
        p.timeLeft = c.timeLeft;
        p.timeRight = c.timeRight;
        p.feedbackLeft = p.feedbackRight = c.feedback;
        p.tempo = c.tempo;
        p.tempoSync = c.sync;
        p.multiplierLeft = c.multiplierLeft;
        p.multiplierRight = c.multiplierRight;
        p.wetLevel = 0.5f;
        delay.Parametrage(&p, CDelai::kCodeSettings);
        EXPECT_FLOAT_EQ(delay.TimeTargetLeft(), c.wantLeft);
        EXPECT_FLOAT_EQ(delay.TimeTargetRight(), c.wantRight);
        EXPECT_FLOAT_EQ(delay.FeedbackTargetLeft(), c.wantFeedback);
        EXPECT_FLOAT_EQ(delay.FeedbackTargetRight(), c.wantFeedback);
    }
}

TEST(Delay, WetGlidesWithinAFewSamplesAndTimeGlidesSlowly)
{
    CDelai delay;
    ASSERT_EQ(delay.Init(44100), 0);
    ParamDelaiSte p{};
    p.timeLeft = p.timeRight = 500.0f;
    p.feedbackLeft = p.feedbackRight = 0.99f;  // the Init value is 1, so it glides too
    p.wetLevel = 0.25f;
    delay.Parametrage(&p, CDelai::kCodeSettings);
    float in[44] = {}, left[44] = {}, right[44] = {};
    delay.TraitementMono(in, left, right, 8);
    EXPECT_NEAR(delay.WetLevel(), 0.25f, 1e-4f);
    EXPECT_GT(delay.TimeLeft(), 990.0f);  // 0.0001 per sample
    delay.TraitementMono(in, left, right, 44);
    EXPECT_EQ(delay.WetLevel(), 0.25f);  // settled: set to the target
}

TEST(Delay, RestartSilencesTheLines)
{
    CDelai delay;
    ASSERT_EQ(delay.Init(44100), 0);
    ParamDelaiSte p{};
    p.timeLeft = p.timeRight = 1.0f;
    p.feedbackLeft = p.feedbackRight = 0.9f;
    p.wetLevel = 1.0f;
    delay.Parametrage(&p, CDelai::kCodeSettings);
    std::vector<float> ones(44, 1.0f);
    float left[44] = {}, right[44] = {};
    for (int b = 0; b < 2000; ++b)
        delay.TraitementMono(ones.data(), left, right, 44);
    delay.ReStart();
    float zeros[44] = {};
    for (float& v : left)
        v = 0.0f;
    for (float& v : right)
        v = 0.0f;
    delay.TraitementMono(zeros, left, right, 44);
    for (int i = 0; i < 44; ++i)
    {
        EXPECT_EQ(left[i], 0.0f);
        EXPECT_EQ(right[i], 0.0f);
    }
}

// The spline read inverts: a steady input comes back as minus itself times
// the wet level, on both sides.
TEST(Chorus, WetSignalIsInverted)
{
    CChorus chorus;
    ParamChorus p{};
    p.sampleRate = 44100.0f;
    p.blockLength = 44;
    ASSERT_EQ(chorus.Init(&p), 0);
    p.modRate = 0.5f;
    p.modDepth = 0.15f;
    p.spreadRate = 0.02f;
    p.spread = 0.25f;
    p.delayTime = 20.0f;
    p.wetLevel = 0.6f;
    chorus.Parametrage(&p, CChorus::kCodeSettings);
    std::vector<float> ones(44, 1.0f);
    float left[44], right[44];
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 44; ++i)
            left[i] = right[i] = 0.0f;
        chorus.Traitement(ones.data(), left, right, 44);
    }
    for (int i = 0; i < 44; ++i)
    {
        EXPECT_NEAR(left[i], -0.6f, 1e-4f);
        EXPECT_NEAR(right[i], -0.6f, 1e-4f);
    }
    chorus.ReStart();
    std::vector<float> zeros(44, 0.0f);
    for (int i = 0; i < 44; ++i)
        left[i] = right[i] = 0.0f;
    chorus.Traitement(zeros.data(), left, right, 44);
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ(left[i], 0.0f);
}

class ReverbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ParamDiffusion p{32, 44, 9, 0};
        ASSERT_EQ(reverb.Init(&p, 1, 44100), 0);
        p.reverbType = CDiffusion::kTypeStandard;
        reverb.Parametrage(&p, CDiffusion::kCodeType);
        left = reverb.GetAdrOutput(1, 0);
        right = reverb.GetAdrOutput(2, 0);
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
    }

    // Feeds an impulse and returns both outputs' first `blocks` blocks.
    void Impulse(long blocks, std::vector<float>& l, std::vector<float>& r)
    {
        float in[44] = {};
        in[0] = 1.0f;
        for (long b = 0; b < blocks; ++b)
        {
            reverb.GestionDiffusion(in);
            in[0] = 0.0f;
            l.insert(l.end(), left->data, left->data + 44);
            r.insert(r.end(), right->data, right->data + 44);
        }
    }

    // The colour filter's first output for a unit impulse: its b0.
    static float ColourGain(float fs)
    {
        const float y = 0.5f / fs;
        const float z = 69620280.0f * y * y;
        const float m = 49521730.0f * y * y;
        return (1.0f + m) / (5.623413f + 3957.2898f * y + z);
    }

    CDiffusion reverb;
    BufferAudio* left = nullptr;
    BufferAudio* right = nullptr;
};

struct ReverbRate
{
    float fs;
    long firstSample;  // trunc(fs / 1000 x 10.1 + 0.5)
    long loopTapA;     // trunc(fs / 1000 x 125.7 + 0.5)
};

// The impulse reaches both outputs first through the diffusion line's
// 10.1 ms tap and the colour filter, equal on both sides; a sample-rate
// change moves the taps and the filter at once.
TEST_F(ReverbTest, FirstOutputSampleDelayAndGainAreEqualOnBothSides)
{
    const ReverbRate rates[] = {{44100.0f, 445, 5543}, {48000.0f, 485, 6034}, {192000.0f, 1939, 24134}};
    for (const ReverbRate& rate : rates)
    {
        SCOPED_TRACE(rate.fs);
        ParamDiffusion p{32, 44, 9, 0};
        ASSERT_EQ(reverb.Init(&p, 1, 44100), 0);
        p.reverbType = CDiffusion::kTypeStandard;
        reverb.Parametrage(&p, CDiffusion::kCodeType);
        left = reverb.GetAdrOutput(1, 0);
        right = reverb.GetAdrOutput(2, 0);
        reverb.ChgtFreq(rate.fs);
        EXPECT_EQ(reverb.TankLoopTap(0), rate.loopTapA);
        std::vector<float> l, r;
        Impulse(rate.firstSample / 44 + 2, l, r);
        for (long i = 0; i < rate.firstSample; ++i)
        {
            ASSERT_EQ(l[static_cast<size_t>(i)], 0.0f) << i;
            ASSERT_EQ(r[static_cast<size_t>(i)], 0.0f) << i;
        }
        const size_t first = static_cast<size_t>(rate.firstSample);
        EXPECT_FLOAT_EQ(l[first], ColourGain(rate.fs));
        EXPECT_EQ(l[first], r[first]);
    }
}

TEST_F(ReverbTest, TailDecaysAndOutputsDecorrelate)
{
    std::vector<float> l, r;
    Impulse(400, l, r);  // 0.4 s
    double diff = 0.0, late = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        diff += std::fabs(l[i] - r[i]);
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
    }
    for (size_t i = l.size() - 4410; i < l.size(); ++i)
        late += std::fabs(l[i]);
    EXPECT_GT(diff, 0.01);
    EXPECT_GT(late, 0.0);
    // A type other than 6 leaves the structure in place.
    ParamDiffusion p{32, 44, 9, 3};
    reverb.Parametrage(&p, CDiffusion::kCodeType);
    EXPECT_EQ(reverb.DiffusionOutputTap(), 445);
}

// The tanks side by side in vector lanes give the bits of the tanks one
// after the other: at several rates, across the wraps of every line, through
// input small enough for the denormal flushes, loud input and silence.
TEST(Reverb, TanksInLanesGiveTheSameBitsAsOneAfterTheOther)
{
    if (!CDiffusion::VoiesDisponibles())
        GTEST_SKIP() << "no vector lanes on this processor";
    constexpr long kBlock = 44;
    for (const float fs : {44100.0f, 48000.0f, 192000.0f})
    {
        SCOPED_TRACE(fs);
        CDiffusion reverb[2];
        BufferAudio* out[2][2] = {};
        for (long n = 0; n < 2; ++n)
        {
            ParamDiffusion p{32, kBlock, 9, 0};
            ASSERT_EQ(reverb[n].Init(&p, 1, 44100), 0);
            p.reverbType = CDiffusion::kTypeStandard;
            reverb[n].Parametrage(&p, CDiffusion::kCodeType);
            reverb[n].ChgtFreq(fs);
            reverb[n].ChoisitVoies(n == 1);
            out[n][0] = reverb[n].GetAdrOutput(1, 0);
            out[n][1] = reverb[n].GetAdrOutput(2, 0);
        }
        // About 3 s: more than one wrap of the tanks (65536 samples) at 44.1 kHz.
        const long blocks = static_cast<long>(3.0f * fs) / kBlock;
        std::uint32_t seed = 12345;
        float in[kBlock];
        for (long b = 0; b < blocks; ++b)
        {
            // Tiny first (the tanks hold only tiny values, which the
            // flushes change), then loud, silent, moderate.
            const float scales[4] = {1e-30f, 4.0f, 0.0f, 0.3f};
            const float scale = scales[(b / 300) % 4];
            for (float& x : in)
            {
                seed = seed * 1664525u + 1013904223u;
                x = scale * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
            }
            reverb[0].GestionDiffusion(in);
            reverb[1].GestionDiffusion(in);
            for (long side = 0; side < 2; ++side)
                ASSERT_EQ(std::memcmp(out[0][side]->data, out[1][side]->data, sizeof in), 0)
                    << "block " << b << " side " << side;
        }
    }
}

}  // namespace
