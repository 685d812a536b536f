// Sample and hold: internal clock periods in Hz and tempo modes, sampling on
// both edges, the external clock, the lag and voice handling.
#include "CSample.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vyrtest;

namespace {

struct Rig
{
    CSample sh;
    ParamSample rec{};
    Source signal;
    BufferAudio* value = nullptr;
    BufferAudio* clock = nullptr;

    explicit Rig(long voices = 1, float fs = 44100.0f)
    {
        rec.voiceCount = voices;
        sh.Init(&rec, 52, 44100);
        sh.ChgtFreq(fs);
        for (long v = 0; v < vyr::kMaxVoices; ++v)
            sh.SetAdrBufferInput(1, &signal.desc, v);
        value = sh.GetAdrOutput(4, 0);
        clock = sh.GetAdrOutput(5, 0);
        for (long v = 0; v < voices; ++v)
        {
            rec.voice = v;
            rec.voiceState = vyr::kVoiceRunning;
            sh.Parametrage(&rec, 54);
        }
    }
    ~Rig() { sh.Fin(); }
    void Set(float rate, float level, long sync = 0, float tempo = 120.0f, long mult = 1)
    {
        rec.lagTime = 0.002f;
        rec.rate = rate;
        rec.level = level;
        rec.tempoSync = sync;
        rec.tempo = tempo;
        rec.tempoMultiplier = mult;
        sh.Parametrage(&rec, 55);
    }
};

struct ClockCase
{
    const char* name;
    float rate;
    long sync;
    float tempo;
    long mult;
    double samplesPerEdge;
};

std::ostream& operator<<(std::ostream& os, const ClockCase& c)
{
    return os << c.name;
}

class SampleHoldClock : public ::testing::TestWithParam<ClockCase>
{};

TEST_P(SampleHoldClock, EdgesOfTheInternalClock)
{
    const ClockCase c = GetParam();
    Rig r;
    r.Set(c.rate, 1.0f, c.sync, c.tempo, c.mult);
    std::vector<long> edges;
    float last = 0.0f;
    long t = 0;
    const long blocks = static_cast<long>(c.samplesPerEdge * 5.0 / N) + 2;
    for (long b = 0; b < blocks; ++b)
    {
        r.signal.Set(static_cast<float>(b));
        r.sh.GestionSample();
        for (long i = 0; i < N; ++i, ++t)
        {
            if (r.clock->data[i] != last)
                edges.push_back(t);
            last = r.clock->data[i];
        }
    }
    ASSERT_GE(edges.size(), 4u);
    for (size_t i = 1; i < edges.size(); ++i)
        EXPECT_NEAR(static_cast<double>(edges[i] - edges[i - 1]), c.samplesPerEdge, 1.0);
}

// The internal clock toggles at twice the free rate, or at the tempo's edges.
INSTANTIATE_TEST_SUITE_P(Rates, SampleHoldClock,
                         ::testing::Values(ClockCase{"free1Hz", 1.0f, 0, 0.0f, 0, 22050.0},
                                           ClockCase{"free10Hz", 10.0f, 0, 0.0f, 0, 2205.0},
                                           ClockCase{"tempo120x4", 1.0f, 1, 120.0f, 4, 5512.5},
                                           ClockCase{"tempo120div2", 1.0f, 1, 120.0f, -2, 44100.0}),
                         [](const ::testing::TestParamInfo<ClockCase>& i) { return std::string(i.param.name); });

TEST(SampleHold, ValueChangesTwicePerSecondAtOneHertz)
{
    Rig r;
    r.Set(1.0f, 1.0f);
    std::vector<float> held;
    for (long b = 0; b < 1003; ++b)  // one second
    {
        r.signal.Set(static_cast<float>(b + 1));
        r.sh.GestionSample();
        const float v = r.value->data[N - 1];
        if (held.empty() || std::fabs(v - held.back()) > 0.5f)
            held.push_back(v);
    }
    // The first value at start, then one at each of the two edges.
    EXPECT_EQ(held.size(), 3u);
}

TEST(SampleHold, LagUsesTheRateChangeTimeFactor)
{
    Rig r;
    r.Set(1.0f, 0.5f);
    // lag 0.002 with the factor fs x 0.01: a time constant of 0.882 samples.
    const double k = 1.0 - std::exp(-1.0 / (0.002 * 441.0));
    EXPECT_NEAR(r.sh.CoefRetard(), k, 1e-6);
    r.signal.Set(1.0f);
    r.sh.GestionSample();  // the clock starts low: the first sample is taken at once
    EXPECT_NEAR(r.value->data[0], 0.5 * k, 1e-6);
    EXPECT_NEAR(r.value->data[1], 0.5 * (1.0 - (1.0 - k) * (1.0 - k)), 1e-6);
    EXPECT_NEAR(r.value->data[N - 1], 0.5f, 1e-6f);
    // Before code 55 arrives the level is 0: silent.
    Rig silent;
    silent.signal.Set(1.0f);
    silent.sh.GestionSample();
    EXPECT_EQ(silent.value->data[N - 1], 0.0f);
    // Init and the rate change agree on the lag.
    CSample fresh;
    ParamSample rec{};
    fresh.Init(&rec, 52, 44100);
    rec.lagTime = 0.002f;
    fresh.Parametrage(&rec, 55);
    EXPECT_FLOAT_EQ(fresh.CoefRetard(), r.sh.CoefRetard());
    fresh.Fin();
}

TEST(SampleHold, ExternalClockSamplesBothEdges)
{
    Rig r;
    r.Set(1.0f, 1.0f);
    Source ext(0, 1);
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.sh.SetAdrBufferInput(2, &ext.desc, v);
    ext.Set(0.0f);
    r.signal.Set(-1.0f);
    r.sh.GestionSample();
    // A gate of 10 samples: sampled at its rise (sample 10) and at its fall (sample 20).
    ext.Fill([](long i) { return (i >= 10 && i < 20) ? 1.0f : 0.0f; });
    r.signal.Fill([](long i) { return static_cast<float>(i); });
    r.sh.GestionSample();
    EXPECT_EQ(r.value->controlRate, 0);  // follows the external clock's descriptor
    EXPECT_NEAR(r.value->data[9], -1.0f, 1e-4f);
    EXPECT_NEAR(r.value->data[19], 10.0f, 0.5f);
    EXPECT_NEAR(r.value->data[N - 1], 20.0f, 1e-3f);
    // Hysteresis: between 0.4 and 0.5 nothing is sampled.
    ext.Set(0.45f);
    r.signal.Set(5.0f);
    r.sh.GestionSample();
    EXPECT_NEAR(r.value->data[N - 1], 20.0f, 1e-3f);
}

TEST(SampleHold, TempoMultiplierZeroStopsTheClock)
{
    Rig r;
    r.Set(1.0f, 1.0f, 1, 120.0f, 0);
    for (int b = 0; b < 3000; ++b)
    {
        r.signal.Set(1.0f);
        r.sh.GestionSample();
        ASSERT_EQ(r.clock->data[0], 0.0f);
    }
}

TEST(SampleHold, SharedSignalIsComputedOnceAndMarked)
{
    Rig r(2);
    r.Set(1.0f, 1.0f);
    Source shared(1, 1);
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.sh.SetAdrBufferInput(1, &shared.desc, v);
    BufferAudio* v1 = r.sh.GetAdrOutput(4, 1);
    shared.Set(0.75f);
    r.sh.GestionSample();
    EXPECT_EQ(v1->sharedByVoices, 1);
    EXPECT_EQ(r.value->sharedByVoices, 1);
    EXPECT_EQ(v1->data[N - 1], 0.0f);
    EXPECT_NEAR(r.value->data[N - 1], 0.75f, 1e-5f);
    // Lowering the voice count zeroes the dropped voice's outputs at once.
    r.rec.voiceCount = 1;
    r.sh.Parametrage(&r.rec, 52);
    EXPECT_EQ(v1->data[-1], 0.0f);
}

}  // namespace
