// Tracking generators: free-running position at two sample rates, positions
// set by the control input, wrapping of any input into the curve, curve
// uploads and the lag across rate changes.
#include "CTracking.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vyrtest;

namespace {

struct Rig
{
    CTracking t;
    ParamTracking rec{};
    Source in{1, 1};
    BufferAudio* out = nullptr;
    std::vector<float> curve;

    explicit Rig(float fs = 44100.0f, long points = 255)
    {
        rec.voiceCount = 1;
        t.Init(&rec, 36, 44100);
        t.ChgtFreq(fs);
        // Point i holds i, so the output reads back the position.
        for (long i = 0; i < points; ++i)
            curve.push_back(static_cast<float>(i));
        if (points > 0)
            t.SetCourbe(curve.data(), points);
        out = t.GetAdrOutput(3, 0);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        t.Parametrage(&rec, 38);
    }
    ~Rig() { t.Fin(); }
    void Plug()
    {
        for (long v = 0; v < vyr::kMaxVoices; ++v)
            t.SetAdrBufferInput(1, &in.desc, v);
    }
    void Set(float rate, float smooth = 0.0f, float gain = 1.0f, long sync = 0, float tempo = 120.0f, long mult = 1)
    {
        rec.inputGain = gain;
        rec.smoothTime = smooth;
        rec.rate = rate;
        rec.tempoSync = sync;
        rec.tempo = tempo;
        rec.tempoMultiplier = mult;
        t.Parametrage(&rec, 39);
    }
    float Run(float input, long blocks = 1)
    {
        for (long b = 0; b < blocks; ++b)
        {
            in.Set(input);
            t.GestionTracking();
        }
        return out->data[N - 1];
    }
};

class TrackingRate : public ::testing::TestWithParam<float>
{};

TEST_P(TrackingRate, RateZeroReadsTheMiddle)
{
    Rig r(GetParam());
    r.Set(0.0f);
    EXPECT_EQ(r.Run(0.0f, 3), 127.0f);
    EXPECT_NEAR(r.t.GetPosition(), 100.0f, 1e-5f);  // centre, shown as moving forward
}

TEST_P(TrackingRate, RateOnePassesOncePerSecond)
{
    const float fs = GetParam();
    Rig r(fs);
    r.Set(1.0f);
    long wraps = 0;
    float last = r.Run(0.0f);
    const long blocks = static_cast<long>(2.9f * fs / N) - 1;
    for (long b = 0; b < blocks; ++b)
    {
        const float v = r.Run(0.0f);
        if (v < last)
            ++wraps;
        last = v;
        const float p = r.t.GetPosition();
        ASSERT_GE(p, 99.0f);
        ASSERT_LT(p, 101.0f);
    }
    EXPECT_EQ(wraps, 2);
    EXPECT_NEAR(last, 0.9f * 254.0f, 1.5f);  // 2.9 s: nine tenths into the third pass
}

TEST_P(TrackingRate, TempoRate)
{
    Rig r(GetParam());
    r.Set(0.0f, 0.0f, 1.0f, 1, 120.0f, 1);                       // two passes per second
    const long half = static_cast<long>(GetParam() / 4.0f / N);  // a quarter second
    EXPECT_NEAR(r.Run(0.0f, half), 127.0f, 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Rates, TrackingRate, ::testing::Values(44100.0f, 48000.0f));

TEST(Tracking, FastRateShowsNoDirection)
{
    Rig r;
    r.Set(8.0f);
    for (int b = 0; b < 200; ++b)
    {
        r.Run(0.0f);
        ASSERT_GE(r.t.GetPosition(), -1.0f);
        ASSERT_LT(r.t.GetPosition(), 1.0f);
    }
}

TEST(Tracking, InputsSetThePosition)
{
    struct Case
    {
        float input, gain;
        float expected;
    };
    const Case cases[] = {
        {-1.0f, 1.0f, 0.0f},    // x = 0
        {1.0f, 1.0f, 0.0f},     // x = L wraps to 0
        {0.5f, 1.0f, 190.5f},   // 127 x 1.5
        {0.5f, 0.5f, 158.75f},  // gain scales the input
        {-0.25f, 1.0f, 95.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        Rig r;
        r.Plug();
        r.Set(0.0f, 0.0f, c.gain);
        EXPECT_NEAR(r.Run(c.input), c.expected, 1e-3f);
    }
}

// Keyboard voltages reach about 5.6: every input must land inside the curve
// (a single wrap by one curve length used to read far past its end).
TEST(Tracking, LargeInputsWrapIntoTheCurve)
{
    for (const float input : {5.6f, -5.6f, 3.0f, 40.0f})
    {
        SCOPED_TRACE(input);
        Rig r;
        r.Plug();
        r.Set(0.0f);
        double x = std::fmod(127.0 * static_cast<double>(input) + 127.0, 254.0);
        if (x < 0.0)
            x += 254.0;
        EXPECT_NEAR(r.Run(input), x, 2e-3);
    }
}

TEST(Tracking, MovementDirection)
{
    Rig r;
    r.Plug();
    r.Set(0.0f);
    r.Run(0.9f);
    r.Run(-0.9f);  // from above Q3 to below Q1: forward through the end
    EXPECT_GT(r.t.GetPosition(), 50.0f);
    r.Run(-0.5f);
    EXPECT_GT(r.t.GetPosition(), 50.0f);
    r.Run(-0.8f);
    EXPECT_LT(r.t.GetPosition(), -50.0f);
}

TEST(Tracking, CurveUploads)
{
    // Fewer than 2 points are refused (a single point used to hang the block routine).
    Rig one(44100.0f, 0);
    float p = 3.0f;
    one.t.SetCourbe(&p, 1);
    one.t.SetCourbe(nullptr, 255);
    one.Set(1.0f);
    EXPECT_EQ(one.Run(0.0f, 5), 0.0f);  // no curve: 0

    // More than 255 points: the first 255 are kept.
    Rig big(44100.0f, 0);
    std::vector<float> pts(300);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = static_cast<float>(i);
    big.t.SetCourbe(pts.data(), 300);
    big.Set(0.0f);
    EXPECT_EQ(big.Run(0.0f), 127.0f);

    // A shorter later upload rewrites only its points; the length stays.
    std::vector<float> small(10, -1.0f);
    big.t.SetCourbe(small.data(), 10);
    EXPECT_EQ(big.Run(0.0f), 127.0f);
    big.Plug();
    EXPECT_EQ(big.Run(-1.0f), -1.0f);

    // Two points: a curve of one segment.
    Rig two(44100.0f, 2);
    two.Plug();
    two.Set(0.0f);
    EXPECT_NEAR(two.Run(0.0f), 0.0f, 1e-6f);  // M = 0
    EXPECT_NEAR(two.Run(0.5f), 0.0f, 1e-6f);  // x = 0: M is 0 so the input has no reach
}

TEST(Tracking, SilentBeforeParameters)
{
    Rig r;
    EXPECT_EQ(r.Run(0.0f, 3), 0.0f);  // k = 0 until code 39
}

// The lag keeps its time across a rate change (it used to keep the
// coefficient of 44100 Hz).
TEST(Tracking, LagKeepsItsTimeAcrossRateChanges)
{
    for (const float fs : {48000.0f, 96000.0f})
    {
        SCOPED_TRACE(fs);
        Rig r;  // code 39 arrives first, then the host rate
        r.Set(0.0f, 1.0f);
        r.t.ChgtFreq(fs);
        EXPECT_NEAR(r.t.Coef(), 1.0 - std::exp(-1.0 / (fs * 0.01)), 1e-7);
        std::vector<float> rec;
        for (int b = 0; b < 60; ++b)
        {
            r.Run(0.0f);
            Append(rec, r.out);
        }
        const size_t tau = static_cast<size_t>(fs * 0.01f);
        EXPECT_NEAR(rec[tau - 1], 127.0 * (1.0 - std::exp(-1.0)), 0.1);
    }
}

}  // namespace
