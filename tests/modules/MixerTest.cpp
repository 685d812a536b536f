// Voltage processors and mixer: gains in dB, inversion, modulation clamped at
// zero, chains of channels and the lag.
#include "CSuperMixe.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

using namespace vyrtest;

namespace {

// Drives one voice of the mixer. Setup is Init with code 116, the rate set to 44100 and code 118
// with voice 0 running. Each helper sends one channel setting: 119 for gain, dB mode and
// inversion, 120 for modulation amount, 121 for chaining and 128 for lag.
struct Rig
{
    CSuperMixe mix;
    ParamSuperMixe rec{};

    Rig()
    {
        rec.voiceCount = 1;
        mix.Init(&rec, 116, 44100);
        mix.ChgtFreq(44100.0f);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        mix.Parametrage(&rec, 118);
    }
    ~Rig() { mix.Fin(); }
    void Gain(long channel, float gain, long db, long inverted)
    {
        rec.channel = channel;
        rec.gain = gain;
        rec.decibels = db;
        rec.inverted = inverted;
        mix.Parametrage(&rec, 119);
    }
    void Amount(long channel, float amount)
    {
        rec.channel = channel;
        // The amount travels in the gain field; only code 120 marks it as a modulation amount.
        rec.gain = amount;
        mix.Parametrage(&rec, 120);
    }
    void Chain(long channel, long on)
    {
        rec.channel = channel;
        rec.chained = on;
        mix.Parametrage(&rec, 121);
    }
    void Lag(long channel, float ms)
    {
        rec.channel = channel;
        rec.lagTime = ms;
        mix.Parametrage(&rec, 128);
    }
    void Run(long blocks)
    {
        for (long b = 0; b < blocks; ++b)
            mix.GestionSuperMixe();
    }
};

struct GainCase
{
    float gain;
    long db, inverted;
    // Expected settled ratio of output to input.
    float factor;
};

std::ostream& operator<<(std::ostream& os, const GainCase& c)
{
    return os << c.gain << (c.db ? " dB" : "") << (c.inverted ? " inverted" : "");
}

class MixerGain : public ::testing::TestWithParam<GainCase>
{};

TEST_P(MixerGain, SettledFactor)
{
    const GainCase c = GetParam();
    Rig r;
    Source in;
    in.Set(0.5f);
    r.mix.SetAdrBufferInput(0, &in.desc, 0);
    BufferAudio* out = r.mix.GetAdrOutput(0, 0);
    r.Gain(0, c.gain, c.db, c.inverted);
    // Thirty blocks let the gain smoother settle before the last sample is checked.
    r.Run(30);
    EXPECT_NEAR(out->data[N - 1], 0.5f * c.factor, 1e-4f);
}

// In dB mode the factor is 10^(gain/20): -6 dB gives 0.501187 and +6 dB gives 1.995262, negated
// when inverted.
INSTANTIATE_TEST_SUITE_P(Cases, MixerGain,
                         ::testing::Values(GainCase{0.0f, 1, 0, 1.0f},        // 0 dB
                                           GainCase{-6.0f, 1, 0, 0.501187f},  // -6 dB
                                           GainCase{6.0f, 1, 1, -1.995262f},  // +6 dB inverted
                                           GainCase{0.25f, 0, 0, 0.25f},      // linear
                                           GainCase{0.25f, 0, 1, -0.25f}));

TEST(Mixer, InversionGlidesThroughTheSmoother)
{
    Rig r;
    Source in;
    in.Set(1.0f);
    r.mix.SetAdrBufferInput(0, &in.desc, 0);
    BufferAudio* out = r.mix.GetAdrOutput(0, 0);
    // Without a gain message the channel settles at unity.
    r.Run(5);
    ASSERT_NEAR(out->data[N - 1], 1.0f, 1e-6f);
    r.Gain(0, 1.0f, 0, 1);
    r.Run(1);
    // The smoother's time constant is 0.3 ms, which is 13.23 samples at 44100 Hz, so k is about
    // 0.0728. Moving from 1 toward -1, the first sample is 1 - 2k, about 0.854.
    const double k = Coef(0.3, 44100.0);
    EXPECT_NEAR(out->data[0], 1.0 - 2.0 * k, 1e-5);
    r.Run(5);
    EXPECT_NEAR(out->data[N - 1], -1.0f, 1e-6f);
}

TEST(Mixer, NegativeModulatedGainGivesSilence)
{
    struct Case
    {
        long controlRate;
        float mod;
        float expected;
    };
    // Gain 0.5, amount 1: 0.5 + m, never below 0.
    const Case cases[] = {{0, -1.0f, 0.0f}, {1, -1.0f, 0.0f}, {0, 0.25f, 0.75f}, {1, 0.25f, 0.75f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.controlRate);
        SCOPED_TRACE(c.mod);
        Rig r;
        // Each case is run with the modulation at full rate and at control rate.
        Source in, mod(c.controlRate);
        r.mix.SetAdrBufferInput(2, &in.desc, 0);
        r.mix.SetAdrBufferModulation(2, &mod.desc, 0);
        BufferAudio* out = r.mix.GetAdrOutput(2, 0);
        r.Gain(2, 0.5f, 0, 0);
        r.Amount(2, 1.0f);
        for (int b = 0; b < 40; ++b)
        {
            in.Set(1.0f);
            mod.Set(c.mod);
            r.Run(1);
        }
        // Example: 0.5 + (-1) = -0.5 is clamped to 0, while 0.5 + 0.25 gives 0.75.
        EXPECT_NEAR(out->data[N - 1], c.expected, 1e-4f);
    }
}

TEST(Mixer, ChainedChannelsSumIntoTheHead)
{
    Rig r;
    Source a, b, c;
    a.Set(0.1f);
    b.Set(0.2f);
    c.Set(0.4f);
    r.mix.SetAdrBufferInput(0, &a.desc, 0);
    r.mix.SetAdrBufferInput(1, &b.desc, 0);
    r.mix.SetAdrBufferInput(2, &c.desc, 0);
    BufferAudio* out0 = r.mix.GetAdrOutput(0, 0);
    BufferAudio* out2 = r.mix.GetAdrOutput(2, 0);
    r.Chain(2, 1);  // channel 2 alone chains into channel 1's head ...
    r.Run(3);
    EXPECT_NEAR(out0->data[5], 0.1f, 1e-6f);
    r.Chain(1, 1);  // ... which is channel 0 once channel 1 is chained too
    r.Run(3);
    EXPECT_NEAR(out0->data[5], 0.7f, 1e-6f);
    EXPECT_NEAR(out2->data[5], 0.4f, 1e-6f);  // a chained channel keeps its own output
    r.Chain(0, 1);                            // channel 0 cannot be chained
    r.Run(1);
    EXPECT_NEAR(out0->data[5], 0.7f, 1e-6f);
}

TEST(Mixer, HeadLagSlewsTheWholeChain)
{
    Rig r;
    Source a, b;
    r.mix.SetAdrBufferInput(0, &a.desc, 0);
    r.mix.SetAdrBufferInput(1, &b.desc, 0);
    BufferAudio* out0 = r.mix.GetAdrOutput(0, 0);
    r.Chain(1, 1);
    // The lag is set only on the head (channel 0). Chained channel 1 adds its 0.5 before the lag,
    // so the head sees a step of 1.
    r.Lag(0, 100.0f);
    std::vector<float> rec;
    for (int i = 0; i < 200; ++i)
    {
        a.Set(0.5f);
        b.Set(0.5f);
        r.Run(1);
        Append(rec, out0);
    }
    // A step of 1 through a one-pole lag of 100 ms: 1 - 1/e after 4410 samples.
    EXPECT_NEAR(rec[4409], 1.0f - std::exp(-1.0f), 2e-3f);
    // Checks the whole curve against 1 - exp(-n/4410) for n samples, with n the length of the
    // recording.
    EXPECT_NEAR(rec.back(), 1.0f - std::exp(-static_cast<float>(rec.size()) / 4410.0f), 2e-3f);
}

TEST(Mixer, LagZeroPassesTheBlockUnchanged)
{
    Rig r;
    Source a;
    r.mix.SetAdrBufferInput(0, &a.desc, 0);
    BufferAudio* out = r.mix.GetAdrOutput(0, 0);
    r.Lag(0, 0.0f);
    // A sine makes any smoothing visible, so exact equality shows a lag of 0 does nothing.
    a.Fill([](long i) { return std::sin(0.3f * static_cast<float>(i)); });
    r.Run(1);
    for (long i = 0; i < N; ++i)
        EXPECT_FLOAT_EQ(out->data[i], a.data()[i]);
}

TEST(Mixer, RateChangeKeepsTheLagInMilliseconds)
{
    Rig r;
    Source a;
    r.mix.SetAdrBufferInput(0, &a.desc, 0);
    BufferAudio* out = r.mix.GetAdrOutput(0, 0);
    r.Lag(0, 10.0f);
    // The lag is set before the rate change. At 96000 Hz, 10 ms is 960 samples, so index 959 must
    // read 1 - 1/e.
    r.mix.ChgtFreq(96000.0f);
    std::vector<float> rec;
    for (int i = 0; i < 30; ++i)
    {
        a.Set(1.0f);
        r.Run(1);
        Append(rec, out);
    }
    EXPECT_NEAR(rec[959], 1.0f - std::exp(-1.0f), 2e-3f);
}

TEST(Mixer, IdleVoiceIsClearedAndControlRateFollowsTheInput)
{
    Rig r;
    // The source starts at control rate; the output's rate must track the input's flag block by
    // block.
    Source a(1);
    r.mix.SetAdrBufferInput(0, &a.desc, 0);
    BufferAudio* out = r.mix.GetAdrOutput(0, 0);
    a.Set(1.0f);
    r.Run(2);
    EXPECT_EQ(out->controlRate, 1);
    a.desc.controlRate = 0;
    r.Run(1);
    EXPECT_EQ(out->controlRate, 0);
    r.rec.voiceState = vyr::kVoiceIdle;
    r.mix.Parametrage(&r.rec, 118);
    r.Run(1);
    EXPECT_EQ(out->data[N - 1], 0.0f);
    // An idle voice clears both its block and the history sample just before it.
    EXPECT_EQ(out->data[-1], 0.0f);
}

}  // namespace
