// LFO: rates in Hz and from the tempo, per-voice delay and fade-in, the shared
// square, amplitude modulation and voice descriptors.
#include "CLfo.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vyrtest;

namespace {

struct Rig
{
    CLfo lfo;
    ParamLfo rec{};

    explicit Rig(long voices = 4, float fs = 44100.0f)
    {
        rec.voiceCount = voices;
        rec.blockLength = N;
        rec.historyLength = vyr::kHistoryLength;
        lfo.Init(&rec, 5, 44100);
        if (fs != 44100.0f)
            lfo.ChgtFreq(fs);
        for (long v = 0; v < voices; ++v)
            State(v, vyr::kVoiceRunning);
    }
    ~Rig() { lfo.Fin(); }
    void State(long v, long s)
    {
        rec.voice = v;
        rec.voiceState = s;
        lfo.Parametrage(&rec, 3);
    }
    void Note(long v)
    {
        rec.voice = v;
        lfo.Parametrage(&rec, 6);
    }
    void Set(float rate, float delayMs, float fade, float depth = 0.0f, long sync = 0, float tempo = 120.0f,
             long mult = 1)
    {
        rec.rate = rate;
        rec.symmetry = 0.5f;
        rec.fadeTime = fade;
        rec.delayTime = delayMs;
        rec.amDepth = depth;
        rec.tempoSync = sync;
        rec.tempo = tempo;
        rec.tempoMultiplier = mult;
        lfo.Parametrage(&rec, 1);
    }
};

TEST(Lfo, DelayInBlocksThenFadeIn)
{
    Rig r(4);
    r.Set(2.0f, 500.0f, 0.1f);
    BufferAudio* sine3 = r.lfo.GetAdrOutput(65, 3);
    EXPECT_EQ(r.lfo.RetardBlocs(), 501);  // 500 ms x 1.00227 blocks per ms, truncated
    r.Note(3);
    for (long b = 0; b <= 501; ++b)
    {
        r.lfo.GestionLfo();
        ASSERT_EQ(sine3->data[0], 0.0f) << "block " << b;
    }
    r.lfo.GestionLfo();
    EXPECT_NE(sine3->data[0], 0.0f);
    // The fade level then moves a share g of its distance to 1 in each block.
    const double g = 1.0 - std::exp(-1.0 / (0.1 * 44.1));
    EXPECT_NEAR(r.lfo.CoefFondu(), g, 1e-6);
    for (int b = 0; b < 100; ++b)
        r.lfo.GestionLfo();
    const float phaseValue = sine3->data[0];
    EXPECT_NEAR(std::fabs(phaseValue), std::fabs(std::sin(2.0 * M_PI * 2.0 * 603 * 44 / 44100.0)), 1e-3);
}

// A host sets its rate after the first parameters: delay and fade keep their
// times in ms (they used to keep the values of 44100 Hz).
TEST(Lfo, RateChangeRecomputesDelayAndFade)
{
    Rig r(4);
    r.Set(2.0f, 500.0f, 0.1f);
    r.lfo.ChgtFreq(96000.0f);
    EXPECT_EQ(r.lfo.RetardBlocs(), static_cast<long>(500.0f * (96000.0f / 44000.0f)));
    EXPECT_NEAR(r.lfo.CoefFondu(), 1.0 - std::exp(-1.0 / (0.1 * 96.0)), 1e-6);
}

// Delay times beyond what a block count holds, or not numbers: a delay too
// long to count never ends, a negative or NaN delay is none.
TEST(Lfo, DelayBlocksOfExtremeTimes)
{
    struct Case
    {
        float delayMs;
        long blocks;
    };
    const long never = std::numeric_limits<long>::max();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case c : {Case{1e30f, never}, Case{inf, never}, Case{-5.0f, 0}, Case{-1e30f, 0},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{500.0f, 501}})
    {
        SCOPED_TRACE(c.delayMs);
        Rig r(1);
        r.Set(2.0f, c.delayMs, 0.0f);
        EXPECT_EQ(r.lfo.RetardBlocs(), c.blocks);
    }
}

struct RateCase
{
    const char* name;
    float rate;
    long sync;
    float tempo;
    long mult;
    float hz;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c)
{
    return os << c.name;
}

class LfoRate : public ::testing::TestWithParam<RateCase>
{};

TEST_P(LfoRate, SharedSquarePeriod)
{
    const RateCase c = GetParam();
    Rig r(1);
    r.Set(c.rate, 0.0f, 0.0f, 0.0f, c.sync, c.tempo, c.mult);
    EXPECT_FLOAT_EQ(r.lfo.Frequence(), c.hz);
    BufferAudio* sq = r.lfo.GetAdrOutput(70, 0);
    // Block indices of the rises of the square.
    std::vector<long> rises;
    float last = 0.0f;
    const long blocks = static_cast<long>(4.0f * 44100.0f / (c.hz * 44.0f)) + 2;
    for (long b = 0; b < blocks; ++b)
    {
        r.lfo.GestionLfo();
        if (sq->data[0] == 1.0f && last == 0.0f)
            rises.push_back(b);
        last = sq->data[0];
    }
    ASSERT_GE(rises.size(), 3u);
    const double period = 44100.0 / (c.hz * 44.0);
    EXPECT_NEAR(static_cast<double>(rises.back() - rises.front()) / static_cast<double>(rises.size() - 1), period, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, LfoRate,
                         ::testing::Values(RateCase{"free2Hz", 2.0f, 0, 0.0f, 0, 2.0f},
                                           RateCase{"tempo120x2", 0.3f, 1, 120.0f, 2, 4.0f},
                                           RateCase{"tempo120div4", 0.3f, 1, 120.0f, -4, 0.5f},
                                           RateCase{"tempo90x1", 0.3f, 1, 90.0f, 1, 1.5f}),
                         [](const ::testing::TestParamInfo<RateCase>& i) { return std::string(i.param.name); });

TEST(Lfo, RateIsRaisedToItsMinimum)
{
    Rig r(1);
    r.Set(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(r.lfo.Frequence(), 0.00001f);
}

TEST(Lfo, SharedSquareIgnoresModulationAndFade)
{
    Rig r(2);
    r.Set(4.0f, 1000.0f, 0.1f, 1.0f);  // long delay: the per-voice fade stays 0
    Source am(1, 1);
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.lfo.SetAdrBufferInput(70, &am.desc, v);
    BufferAudio* shared = r.lfo.GetAdrOutput(70, 1);
    BufferAudio* square = r.lfo.GetAdrOutput(66, 1);
    EXPECT_EQ(shared, r.lfo.GetAdrOutput(70, 0));  // one descriptor for every voice
    EXPECT_EQ(shared->sharedByVoices, 1);
    bool sawHigh = false;
    for (int b = 0; b < 400; ++b)
    {
        am.Set(0.5f);
        r.lfo.GestionLfo();
        EXPECT_TRUE(shared->data[0] == 0.0f || shared->data[0] == 1.0f);
        sawHigh = sawHigh || shared->data[0] == 1.0f;
        EXPECT_EQ(square->data[0], 0.0f);
    }
    EXPECT_TRUE(sawHigh);
}

TEST(Lfo, AmplitudeModulationSumsPerVoiceSources)
{
    Rig r(3);
    r.Set(1.0f, 0.0f, 0.0f, 2.0f);  // no delay, g = 1: full level after one block
    Source am[3];
    for (long v = 0; v < 3; ++v)
        r.lfo.SetAdrBufferInput(70, &am[v].desc, v);
    BufferAudio* square = r.lfo.GetAdrOutput(66, 0);
    for (int b = 0; b < 400; ++b)
    {
        for (Source& s : am)
            s.Set(0.5f);
        r.lfo.GestionLfo();
        if (square->data[0] != 0.0f)
        {
            EXPECT_FLOAT_EQ(square->data[0], 1.5f * 2.0f);
            return;
        }
    }
    FAIL() << "the square never rose";
}

// Voices above the voice count at connection time keep their own descriptor
// (they used to receive the last voice's and follow it after the count rose).
TEST(Lfo, EveryVoiceKeepsItsOwnDescriptor)
{
    Rig r(3);
    r.Set(3.0f, 10.0f, 0.0f);
    BufferAudio* v2 = r.lfo.GetAdrOutput(65, 2);
    BufferAudio* v5 = r.lfo.GetAdrOutput(65, 5);
    ASSERT_NE(v2, v5);
    r.rec.voiceCount = 8;
    r.lfo.Parametrage(&r.rec, 5);
    r.State(5, vyr::kVoiceRunning);
    r.Note(2);
    for (int b = 0; b < 60; ++b)
        r.lfo.GestionLfo();
    r.Note(5);  // voice 5's delay starts again: it is silent while voice 2 plays
    r.lfo.GestionLfo();
    EXPECT_NE(v2->data[0], 0.0f);
    EXPECT_EQ(v5->data[0], 0.0f);
}

TEST(Lfo, IdleVoiceRestartsItsFade)
{
    Rig r(2);
    r.Set(3.0f, 10.0f, 0.0f);
    BufferAudio* v1 = r.lfo.GetAdrOutput(65, 1);
    for (int b = 0; b < 20; ++b)
        r.lfo.GestionLfo();
    EXPECT_NE(v1->data[0], 0.0f);
    r.State(1, vyr::kVoiceIdle);
    r.lfo.GestionLfo();
    r.State(1, vyr::kVoiceRunning);
    r.lfo.GestionLfo();
    EXPECT_EQ(v1->data[0], 0.0f);
}

TEST(Lfo, TriangleStandsStillUntilRateIsSetAndCycleFlagIsCleared)
{
    Rig r(1);
    BufferAudio* tri = r.lfo.GetAdrOutput(69, 0);
    for (int b = 0; b < 10; ++b)
        r.lfo.GestionLfo();
    EXPECT_EQ(tri->data[0], 0.0f);
    EXPECT_EQ(r.lfo.GetEtat(), 0);
    r.Set(10.0f, 0.0f, 0.0f);
    long cycles = 0;
    for (int b = 0; b < 1002; ++b)  // one second
    {
        r.lfo.GestionLfo();
        cycles += r.lfo.GetEtat();
    }
    EXPECT_NEAR(cycles, 10, 1);
    EXPECT_EQ(r.lfo.GetEtat(), 0);
}

}  // namespace

// Rates whose phase step per block is far beyond the table (an infinite rate
// from a damaged preset, a huge tempo): the block still ends at once, the
// sine stays a finite value inside -1..1 and the cycle flag is raised.
TEST(Lfo, HugeRatesKeepTheSinePhaseInsideTheTable)
{
    struct Case
    {
        float rate;
        long sync;
        float tempo;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case c : {Case{inf, 0, 120.0f}, Case{1e12f, 0, 120.0f}, Case{0.0f, 1, 1e30f}, Case{0.0f, 1, inf}})
    {
        SCOPED_TRACE(::testing::Message() << c.rate << " " << c.sync << " " << c.tempo);
        Rig r(2);
        r.Set(c.rate, 0.0f, 0.0f, 0.0f, c.sync, c.tempo, 4);
        BufferAudio* sine = r.lfo.GetAdrOutput(65, 1);
        for (long b = 0; b < 3; ++b)
        {
            r.lfo.GestionLfo();
            for (long i = 0; i < N; ++i)
            {
                ASSERT_TRUE(std::isfinite(sine->data[i]));
                ASSERT_LE(std::fabs(sine->data[i]), 1.0f);
            }
        }
        EXPECT_EQ(r.lfo.GetEtat(), 1);
    }
}
