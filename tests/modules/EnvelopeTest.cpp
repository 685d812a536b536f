// Envelope generator: segment lengths, gate thresholds, retrigger, idle
// reporting and the rate change.
#include "CAdsr.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

using namespace vyrtest;

namespace {

class Envelope
{
public:
    explicit Envelope(float fs = 44100.0f, long voices = 1)
    {
        rec_.voiceCount = voices;
        rec_.blockLength = N;
        rec_.historyLength = vyr::kHistoryLength;
        env_.Init(&rec_, 52, 44100);
        if (fs != 44100.0f)
            env_.ChgtFreq(fs);
        for (long v = 0; v < vyr::kMaxVoices; ++v)
            env_.SetAdrBufferInput(&gate_.desc, v);
        out_ = env_.GetAdrOutput(80, 0);
    }
    ~Envelope() { env_.Fin(); }

    // ADSR times in ms; AR = decay 0 and sustain 1.
    void Set(float attack, float decay, float sustain, float release)
    {
        rec_.attackTime = attack;
        rec_.slopeTime = 0.0f;
        rec_.decayTime = decay;
        rec_.releaseTime = release;
        rec_.unused1 = 0.0f;
        rec_.unused2 = 1.0f;
        rec_.peakLevel = 1.0f;
        rec_.sustainLevel = sustain;
        rec_.word = 0;
        rec_.flag = 1;
        env_.Parametrage(&rec_, 54);
    }
    // Runs blocks with the gate at g, recording voice 0.
    void Run(float g, long blocks)
    {
        for (long b = 0; b < blocks; ++b)
        {
            gate_.Set(g);
            env_.GestionAdsr();
            Append(samples, out_);
        }
    }
    long State() const { return env_.SortieEtat(0); }
    CAdsr& env() { return env_; }
    Source& gate() { return gate_; }
    ParamAdsr& rec() { return rec_; }

    std::vector<float> samples;

private:
    CAdsr env_;
    ParamAdsr rec_{};
    Source gate_{1, 1};
    BufferAudio* out_ = nullptr;
};

long FirstIndex(const std::vector<float>& s, long from, bool (*pred)(float))
{
    for (long i = from; i < static_cast<long>(s.size()); ++i)
        if (pred(s[static_cast<size_t>(i)]))
            return i - from;
    return -1;
}

// Samples until the attack from 0 reaches full level: the attack aims at 1.5
// and stops at 0.999, with a time constant of max(1.5 x time, 0.3) ms.
double AttackSamples(double attackMs, double fs)
{
    const double k = Coef(std::max(1.5 * attackMs, 0.3), fs);
    return std::floor(std::log(0.501 / 1.5) / std::log(1.0 - k)) + 1.0;
}

// Samples until a release from full level reaches the floor: it aims at -0.1
// and stops below 0.0001, with a time constant of max(time, 10) ms.
double ReleaseSamples(double releaseMs, double fs)
{
    const double k = Coef(std::max(releaseMs, 10.0), fs);
    return std::floor(std::log(0.1001 / 1.1) / std::log(1.0 - k)) + 1.0;
}

struct TimeCase
{
    float ms;
    float fs;
};

std::ostream& operator<<(std::ostream& os, const TimeCase& c)
{
    return os << c.ms << " ms at " << c.fs << " Hz";
}

class EnvelopeAttack : public ::testing::TestWithParam<TimeCase>
{};

TEST_P(EnvelopeAttack, ReachesFullLevelAfterAboutOnePointOneTimeConstants)
{
    const TimeCase c = GetParam();
    Envelope e(c.fs);
    e.Set(c.ms, 0.0f, 1.0f, 100.0f);
    e.Run(1.0f, 20 + static_cast<long>(c.ms * c.fs / 1000.0f * 2.0f / 44.0f));
    const long end = FirstIndex(e.samples, 0, [](float y) { return y == 1.0f; });
    EXPECT_NEAR(static_cast<double>(end + 1), AttackSamples(c.ms, c.fs), 1.0);
    // Monotonic rise up to the end.
    for (long i = 1; i <= end; ++i)
        ASSERT_GE(e.samples[static_cast<size_t>(i)], e.samples[static_cast<size_t>(i - 1)]);
}

INSTANTIATE_TEST_SUITE_P(Times, EnvelopeAttack,
                         ::testing::Values(TimeCase{0.0f, 44100.0f}, TimeCase{1.0f, 44100.0f},
                                           TimeCase{10.0f, 44100.0f}, TimeCase{200.0f, 44100.0f},
                                           TimeCase{10.0f, 96000.0f}, TimeCase{200.0f, 48000.0f}));

class EnvelopeRelease : public ::testing::TestWithParam<TimeCase>
{};

TEST_P(EnvelopeRelease, EndsAtTheFloorAndReportsIdle)
{
    const TimeCase c = GetParam();
    Envelope e(c.fs);
    e.Set(0.0f, 0.0f, 1.0f, c.ms);
    e.Run(1.0f, 60);
    ASSERT_NEAR(e.samples.back(), 1.0f, 1e-5f);
    EXPECT_EQ(e.State(), CAdsr::kMaintien);
    const long from = static_cast<long>(e.samples.size());
    const long blocks = 4 + static_cast<long>(std::max(c.ms, 10.0f) * c.fs / 1000.0f * 3.0f / 44.0f);
    e.Run(0.0f, blocks);
    const long end = FirstIndex(e.samples, from, [](float y) { return y == 0.0f; });
    EXPECT_NEAR(static_cast<double>(end + 1), ReleaseSamples(c.ms, c.fs), 1.0);
    EXPECT_EQ(e.State(), CAdsr::kRepos);
}

// A 1 ms release behaves as 10 ms; rates other than 44100 keep the times in ms.
INSTANTIATE_TEST_SUITE_P(Times, EnvelopeRelease,
                         ::testing::Values(TimeCase{1.0f, 44100.0f}, TimeCase{10.0f, 44100.0f},
                                           TimeCase{100.0f, 44100.0f}, TimeCase{500.0f, 44100.0f},
                                           TimeCase{100.0f, 96000.0f}, TimeCase{100.0f, 48000.0f}));

TEST(Envelope, OneMillisecondReleaseLastsAsLongAsTen)
{
    Envelope a, b;
    a.Set(0.0f, 0.0f, 1.0f, 1.0f);
    b.Set(0.0f, 0.0f, 1.0f, 10.0f);
    a.Run(1.0f, 40);
    b.Run(1.0f, 40);
    a.Run(0.0f, 40);
    b.Run(0.0f, 40);
    EXPECT_EQ(a.samples, b.samples);
}

// A host sets its rate after the first parameters arrive: the envelope must
// still run at its times in ms (at 96 kHz it used to run about twice too fast).
TEST(Envelope, RateChangeAfterParametersKeepsTimesInMilliseconds)
{
    Envelope e;  // Init at 44100
    e.Set(50.0f, 0.0f, 1.0f, 100.0f);
    e.env().ChgtFreq(96000.0f);
    e.Run(1.0f, 200);
    const long attack = FirstIndex(e.samples, 0, [](float y) { return y == 1.0f; });
    EXPECT_NEAR(static_cast<double>(attack + 1), AttackSamples(50.0, 96000.0), 1.0);
    const long from = static_cast<long>(e.samples.size());
    e.Run(0.0f, 800);
    const long release = FirstIndex(e.samples, from, [](float y) { return y == 0.0f; });
    EXPECT_NEAR(static_cast<double>(release + 1), ReleaseSamples(100.0, 96000.0), 1.0);
}

TEST(Envelope, GateThresholdsHaveHysteresis)
{
    struct Step
    {
        float gate;
        long state;
    };
    const Step steps[] = {
        {0.3f, CAdsr::kRepos},         // below 0.4: no start
        {0.45f, CAdsr::kAttaque},      // above 0.4: attack (10 ms does not end in one block)
        {0.25f, CAdsr::kAttaque},      // between 0.1 and 0.4: keeps going
        {0.25f, -1},                   // ... into decay and sustain
        {0.05f, CAdsr::kRelachement},  // below 0.1: release
        {0.3f, CAdsr::kRelachement},   // between: stays released
    };
    Envelope e;
    e.Set(10.0f, 5.0f, 0.5f, 100.0f);
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.gate);
        e.Run(s.gate, s.state == -1 ? 100 : 1);
        if (s.state != -1)
            EXPECT_EQ(e.State(), s.state);
        else
            EXPECT_EQ(e.State(), CAdsr::kMaintien);
    }
    EXPECT_NEAR(e.samples[e.samples.size() - 2 * N - 1], 0.5f, 1e-3f);  // sustain level held before release
}

TEST(Envelope, RetriggerDuringReleaseStartsFromTheCurrentLevel)
{
    Envelope e;
    e.Set(5.0f, 0.0f, 1.0f, 200.0f);
    e.Run(1.0f, 40);
    e.Run(0.0f, 50);
    const float level = e.samples.back();
    ASSERT_GT(level, 0.2f);
    ASSERT_LT(level, 0.9f);
    e.Run(1.0f, 1);
    EXPECT_EQ(e.State(), CAdsr::kAttaque);
    const float first = e.samples[e.samples.size() - N];
    EXPECT_GT(first, level);
    EXPECT_LT(first, level + 0.05f);
}

TEST(Envelope, SustainZeroEndsTheDecayAtTheFloor)
{
    Envelope e;
    e.Set(1.0f, 10.0f, 0.0f, 100.0f);
    e.Run(1.0f, 100);
    EXPECT_EQ(e.State(), CAdsr::kMaintien);
    EXPECT_NEAR(e.samples.back(), 0.0f, 1e-6f);
}

TEST(Envelope, PulseInsideABlockIsNotSeen)
{
    Envelope e;
    e.Set(1.0f, 10.0f, 0.5f, 100.0f);
    e.gate().Fill([](long i) { return (i > 5 && i < 30) ? 1.0f : 0.0f; });
    e.env().GestionAdsr();
    EXPECT_EQ(e.State(), CAdsr::kRepos);
}

TEST(Envelope, ReportsIdleWithoutUsersAndClearsWhenStopped)
{
    CAdsr env;
    ParamAdsr rec{};
    rec.voiceCount = 2;
    env.Init(&rec, 52, 44100);
    Source gate(1, 1);
    gate.Set(1.0f);
    env.SetAdrBufferInput(&gate.desc, 0);
    EXPECT_EQ(env.OnOff(), 0);
    env.GestionAdsr();
    EXPECT_EQ(env.SortieEtat(0), CAdsr::kRepos);
    BufferAudio* out = env.GetAdrOutput(80, 0);
    env.GestionAdsr();
    // Until times arrive every segment is instantaneous: full level at once.
    EXPECT_EQ(env.SortieEtat(0), CAdsr::kMaintien);
    EXPECT_EQ(out->data[0], 1.0f);
    env.LibereAdrOutput(80, 0);
    EXPECT_EQ(env.SortieEtat(0), CAdsr::kRepos);
    env.GestionAdsr();
    for (long i = -vyr::kHistoryLength; i < N; ++i)
        EXPECT_EQ(out->data[i], 0.0f);
    env.Fin();
}

TEST(Envelope, VoiceResetAndVoiceCount)
{
    Envelope e(44100.0f, 4);
    e.Set(1.0f, 1.0f, 1.0f, 10.0f);
    e.Run(1.0f, 3);
    EXPECT_EQ(e.env().SortieEtat(3), CAdsr::kMaintien);
    e.rec().voice = 99;  // clamped to the last voice
    e.env().Parametrage(&e.rec(), 53);
    EXPECT_EQ(e.env().SortieEtat(3), CAdsr::kRepos);
    e.rec().voiceCount = 2;
    e.env().Parametrage(&e.rec(), 52);
    EXPECT_EQ(e.env().SortieEtat(2), CAdsr::kRepos);
    EXPECT_EQ(e.env().SortieEtat(1), CAdsr::kMaintien);
}

}  // namespace
