// Envelope follower (settling, time constant, rate marking) and electronic
// switch (adaptive threshold, hysteresis, lag).
#include "CSuiveur.h"
#include "CSwitch.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vyrtest;

namespace {

// Owns a follower, its parameter record, one test source and voice 0's output 3. The constructor
// plugs the same source into input 1 of every voice, so any voice the module reads sees the test
// signal. It then sends code 38 with voice 0 running.
struct Follower
{
    CSuiveur f;
    ParamSuiveur rec{};
    Source in;
    BufferAudio* out = nullptr;

    Follower()
    {
        rec.voiceCount = 1;
        f.Init(&rec, 36, 44100);
        for (long v = 0; v < vyr::kMaxVoices; ++v)
            f.SetAdrBufferInput(1, &in.desc, v);
        out = f.GetAdrOutput(3, 0);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        f.Parametrage(&rec, 38);
    }
    ~Follower() { f.Fin(); }
    // Sets the follow time and sends code 39. The test below shows that this call is what derives
    // the smoothing coefficient from the time.
    void Time(float t)
    {
        rec.followTime = t;
        rec.thresholdLevel = 0.5f;
        f.Parametrage(&rec, 39);
    }
};

TEST(Follower, FollowsTheRectifiedInputRightAfterInit)
{
    Follower r;  // k = 1 until code 39 or a rate change
    // The input alternates 0.6 and -0.3. With k = 1 each output sample equals the magnitude of its
    // input sample, so the output reads 0.6 then 0.3.
    r.in.Fill([](long i) { return i % 2 ? -0.3f : 0.6f; });
    r.f.GestionSuiveur();
    EXPECT_FLOAT_EQ(r.out->data[0], 0.6f);
    EXPECT_FLOAT_EQ(r.out->data[1], 0.3f);
}

TEST(Follower, TimeConstantAndSettling)
{
    struct Case
    {
        float time;
        float fs;
    };
    for (const Case c : {Case{1.0f, 44100.0f}, Case{5.0f, 44100.0f}, Case{1.0f, 96000.0f}})
    {
        SCOPED_TRACE(c.time);
        SCOPED_TRACE(c.fs);
        // A fresh follower per case, with the rate changed before the time is set, so the
        // coefficient is computed at the case's rate.
        Follower r;
        r.f.ChgtFreq(c.fs);
        r.Time(c.time);
        // A follow time T is a time constant of T x 10 ms.
        const double tau = c.time * c.fs * 0.01;
        // Example: time 1 at 44100 Hz gives tau = 441 samples and k = 1 - exp(-1/441), about
        // 0.002265.
        EXPECT_NEAR(r.f.Coef(), 1.0 - std::exp(-1.0 / tau), 1e-7);
        std::vector<float> rec;
        // Eight time constants leave a distance of about exp(-8), near 0.0003, to the target. That
        // is inside the 1e-3 tolerance checked on the last sample.
        const long blocks = static_cast<long>(8.0 * tau / N) + 1;
        for (long b = 0; b < blocks; ++b)
        {
            r.in.Set(-0.5f);
            r.f.GestionSuiveur();
            Append(rec, r.out);
        }
        // Index round(tau) - 1 is the round(tau)-th sample. After n samples from zero a one-pole
        // filter gives 0.5(1 - (1-k)^n), which is about 0.5(1 - exp(-n/tau)). For tau = 441 that
        // is about 0.316.
        const size_t t = static_cast<size_t>(std::lround(tau)) - 1;
        EXPECT_NEAR(rec[t], 0.5 * (1.0 - std::exp(-std::round(tau) / tau)), 2e-3);
        EXPECT_NEAR(rec.back(), 0.5f, 1e-3f);  // a constant -0.5 settles at 0.5
    }
}

TEST(Follower, FastTimesKeepTheInputRate)
{
    Follower r;
    // The source is marked full rate. The output must stay full rate below a time of 10 and become
    // control rate at exactly 10.
    r.in.desc.controlRate = 0;
    for (const float t : {9.99f, 10.0f})
    {
        r.Time(t);
        r.in.Set(0.2f);
        r.f.GestionSuiveur();
        EXPECT_EQ(r.out->controlRate, t < 10.0f ? 0 : 1) << t;
    }
}

TEST(Follower, DisconnectingRestartsFromZero)
{
    Follower r;
    r.Time(1.0f);
    for (int b = 0; b < 50; ++b)
    {
        r.in.Set(1.0f);
        r.f.GestionSuiveur();
    }
    ASSERT_GT(r.out->data[N - 1], 0.9f);
    // Releases input 1 on every voice. With no input, the next block must end at exactly 0.
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.f.LibereAdrInput(1, v);
    r.f.GestionSuiveur();
    EXPECT_EQ(r.out->data[N - 1], 0.0f);
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.f.SetAdrBufferInput(1, &r.in.desc, v);
    r.in.Set(1.0f);
    r.f.GestionSuiveur();
    // Reconnected, the filter starts again from 0, so its first sample is 0 + k(1 - 0) = k.
    EXPECT_NEAR(r.out->data[0], r.f.Coef(), 1e-7);
}

// Plugs A into input 1, B into input 2 and the control into input 3 of every voice. A or B can be
// left out to test missing inputs. Output 4 of voice 0 is recorded.
struct Switch
{
    CSwitch s;
    ParamSwitch rec{};
    Source a, b, control;
    BufferAudio* out = nullptr;

    explicit Switch(bool plugA = true, bool plugB = true)
    {
        rec.voiceCount = 1;
        s.Init(&rec, 52, 44100);
        s.ChgtFreq(44100.0f);
        for (long v = 0; v < vyr::kMaxVoices; ++v)
        {
            if (plugA)
                s.SetAdrBufferInput(1, &a.desc, v);
            if (plugB)
                s.SetAdrBufferInput(2, &b.desc, v);
            s.SetAdrBufferInput(3, &control.desc, v);
        }
        out = s.GetAdrOutput(4, 0);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        s.Parametrage(&rec, 54);
    }
    ~Switch() { s.Fin(); }
    // Feeds A = 1 and B = -1, so the returned last sample shows which input is selected: 1 means
    // A, -1 means B.
    float Run(float c, long blocks = 1)
    {
        for (long k = 0; k < blocks; ++k)
        {
            a.Set(1.0f);
            b.Set(-1.0f);
            control.Set(c);
            s.GestionSwitch();
        }
        return out->data[N - 1];
    }
};

TEST(Switch, LagCoefficient)
{
    Switch r;
    // A time constant of 4.41 samples, which is 0.1 ms at 44100 Hz.
    EXPECT_NEAR(r.s.Coef(), 1.0 - std::exp(-1.0 / 4.41), 1e-6);  // 0.2029
    CSwitch fresh;                                               // Init uses the same time factor as the rate change
    ParamSwitch rec{};
    fresh.Init(&rec, 52, 44100);
    EXPECT_FLOAT_EQ(fresh.Coef(), r.s.Coef());
    fresh.Fin();
}

TEST(Switch, ThresholdAdaptsToTheControlRange)
{
    struct Step
    {
        float control;
        float expected;
    };
    const Step steps[] = {
        {0.0f, 0.0f},                  // constant since reset: inside mid +- 0.05, s stays 0
        {0.0f, 0.0f},   {1.0f, 1.0f},  // range 0..1: threshold 0.5 +- 0.05, 1 selects A
        {0.0f, -1.0f},                 // 0 selects B
        {0.52f, -1.0f},                // inside the hysteresis band: keeps B
        {0.56f, 1.0f},                 // above 0.55: A
        {0.46f, 1.0f},                 // inside: keeps A
        {0.44f, -1.0f},                // below 0.45: B
    };
    Switch r;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.control);
        // Three blocks per step let the lag, about 0.2 per sample, settle well inside 1e-5 before
        // the last sample is compared.
        EXPECT_NEAR(r.Run(s.control, 3), s.expected, 1e-5f);
    }
}

TEST(Switch, LagSoftensEachChange)
{
    Switch r;
    // These blocks set the control range to 0..1 and settle the output on A.
    r.Run(0.0f, 2);
    r.Run(1.0f, 3);
    const double k = r.s.Coef();
    r.a.Set(1.0f);
    r.b.Set(-1.0f);
    r.control.Set(0.0f);
    r.s.GestionSwitch();
    // From 1 toward -1: u = 1 - 2k after one sample.
    EXPECT_NEAR(r.out->data[0], 1.0 - 2.0 * k, 1e-5);
}

TEST(Switch, OnlyInputAConnectedGlidesToZero)
{
    Switch r(true, false);
    // With B unplugged, selecting B must settle at 0 rather than hold A.
    r.Run(0.0f, 1);
    EXPECT_NEAR(r.Run(1.0f, 2), 1.0f, 1e-5f);
    EXPECT_NEAR(r.Run(0.0f, 2), 0.0f, 1e-5f);
}

TEST(Switch, SilentWithoutControlOrInputs)
{
    Switch none(false, false);
    // With no inputs, or with the control released on every voice, the output must be exactly 0
    // and not merely near it.
    EXPECT_EQ(none.Run(1.0f, 3), 0.0f);
    Switch noControl;
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        noControl.s.LibereAdrInput(3, v);
    EXPECT_EQ(noControl.Run(1.0f, 3), 0.0f);
}

TEST(Switch, SpikeInsideABlockDoesNotWidenTheRange)
{
    Switch r;
    r.Run(0.0f, 2);
    r.a.Set(1.0f);
    r.b.Set(-1.0f);
    r.control.Fill([](long i) { return i == 10 ? 5.0f : 0.0f; });
    r.s.GestionSwitch();
    // The range stays 0..0 (threshold 0 +- 0.05): the spike selects A for
    // that sample, then 0 is back inside the band and A is kept.
    EXPECT_GT(r.out->data[N - 1], 0.9f);
    EXPECT_NEAR(r.Run(0.3f, 3), 1.0f, 1e-5f);  // range 0..0.3: 0.3 selects A
    // With the range at 0..0.3 the threshold is 0.15, so 0 now selects B.
    EXPECT_NEAR(r.Run(0.0f, 3), -1.0f, 1e-5f);
}

}  // namespace
