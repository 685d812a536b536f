// Amplifier: gains of both control responses, mixing of the audio inputs,
// silence without a control input, and activity.
#include "CVca.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace vyrtest;

namespace {

// Builds a two-voice CVca at 44100 Hz, takes output 2 of voice 0 as `out`, marks voice 0 running,
// and calls Fin when the rig is destroyed.
struct Rig
{
    CVca vca;
    ParamVca rec{};
    Source audio1, audio2, cv1{1}, cv2{1};
    BufferAudio* out = nullptr;

    Rig()
    {
        rec.voiceCount = 2;
        // Init comes before GetAdrOutput, so the output buffer exists to be fetched; code 101 then
        // hands over the voice and voiceState set just before it.
        vca.Init(&rec, 100, 44100);
        vca.ChgtFreq(44100.0f);
        out = vca.GetAdrOutput(2, 0);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        vca.Parametrage(&rec, 101);
    }
    ~Rig() { vca.Fin(); }
    // Attaches the one source to input `type` of every voice up to kMaxVoices, not just the two in
    // use. In these tests 0 and 1 carry audio and 3 and 4 control.
    void Connect(long type, Source& s)
    {
        for (long v = 0; v < vyr::kMaxVoices; ++v)
            vca.SetAdrBufferInput(type, &s.desc, v);
    }
    // Fills all six level fields, then applies them in a single call with code 102.
    void Levels(float l1, float l2, float a1, float a2, long exp1, long exp2)
    {
        rec.level1 = l1;
        rec.level2 = l2;
        rec.cvAmount1 = a1;
        rec.cvAmount2 = a2;
        rec.exponential1 = exp1;
        rec.exponential2 = exp2;
        vca.Parametrage(&rec, 102);
    }
};

struct GainCase
{
    const char* name;
    float amount1, amount2;
    long exp1, exp2;
    float cv1, cv2;
    bool plug2;
    // Expected output values for one case.
    float first;  // first output sample for an audio input of 1
    float last;   // output after settling
};

std::ostream& operator<<(std::ostream& os, const GainCase& c)
{
    return os << c.name;
}

class AmplifierGain : public ::testing::TestWithParam<GainCase>
{};

// Runs 20 blocks of constant input and keeps the first sample of the first block and the last
// sample of the last block. This shows both the start of any glide and the value it settles at.
TEST_P(AmplifierGain, GainOfTheControlInputs)
{
    const GainCase c = GetParam();
    Rig r;
    r.Connect(0, r.audio1);
    r.Connect(3, r.cv1);
    if (c.plug2)
        r.Connect(4, r.cv2);
    r.Levels(1.0f, 0.0f, c.amount1, c.amount2, c.exp1, c.exp2);
    ASSERT_EQ(r.vca.OnOff(), 1);
    float first = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        r.audio1.Set(1.0f);
        r.cv1.Set(c.cv1);
        r.cv2.Set(c.cv2);
        r.vca.GestionVca();
        if (b == 0)
            first = r.out->data[0];
    }
    // The tolerance is 0.1% of the expected value plus 1e-9. For 0.5 that is 5e-4; for an expected
    // 0 it is nearly exact.
    EXPECT_NEAR(first, c.first, std::fabs(c.first) * 1e-3f + 1e-9f);
    EXPECT_NEAR(r.out->data[N - 1], c.last, std::fabs(c.last) * 1e-3f + 1e-9f);
}

// Every exponential case's first sample is its target times this coefficient. For exp_half the
// target is 10^(8·0.5·1−8) = 1e-4, so the first sample is k1ms·1e-4. For exp_20dB the target is
// 10^(8·0.875−8) = 0.1.
const double k1ms = Coef(1.0, 44100.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, AmplifierGain,
    ::testing::Values(
        // Linear: amount x input, no smoothing.
        GainCase{"linear", 0.5f, 0.0f, 0, 1, 1.0f, 0.0f, false, 0.5f, 0.5f},
        // Exponential: 10^(8 a x - 8) reached through a 1 ms glide from 0.
        GainCase{"exp_half", 0.5f, 0.0f, 1, 1, 1.0f, 0.0f, false, static_cast<float>(k1ms * 1e-4), 1e-4f},
        GainCase{"exp_full", 1.0f, 0.0f, 1, 1, 1.0f, 0.0f, false, static_cast<float>(k1ms), 1.0f},
        // Each 0.125 of input is 20 dB.
        GainCase{"exp_20dB", 1.0f, 0.0f, 1, 1, 0.875f, 0.0f, false, static_cast<float>(k1ms * 0.1), 0.1f},
        // Both control inputs add; a gain above 1 is possible.
        GainCase{"sum", 0.75f, 1.0f, 0, 1, 1.0f, 1.0f, true, 0.75f + static_cast<float>(k1ms), 1.75f},
        // A control input with amount 0 takes no part: no gain at all.
        GainCase{"amount0", 0.0f, 0.0f, 0, 1, 1.0f, 1.0f, true, 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<GainCase>& i) { return std::string(i.param.name); });

// The audio inputs and levels are set but nothing is connected to 3 or 4, and every sample must
// come out 0.
TEST(Amplifier, SilentWithoutControlInput)
{
    Rig r;
    r.Connect(0, r.audio1);
    r.Connect(1, r.audio2);
    r.Levels(1.0f, 1.0f, 1.0f, 1.0f, 0, 0);
    r.audio1.Set(0.5f);
    r.audio2.Set(0.25f);
    r.vca.GestionVca();
    for (long i = 0; i < N; ++i)
        EXPECT_EQ(r.out->data[i], 0.0f);
}

// Each case uses linear gain 1 × 2 = 2. With levels 1 and 1: (0.5 + 0.25) × 2 = 1.5. With levels 0
// and 2: 0.25 × 2 × 2 = 1.0.
TEST(Amplifier, MixesAudioInputsByTheirLevels)
{
    struct Case
    {
        float l1, l2;
        float expected;
    };
    // audio 1 = 0.5, audio 2 = 0.25, gain 2.
    const Case cases[] = {{1.0f, 1.0f, 1.5f}, {0.5f, 0.0f, 0.5f}, {0.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.l1);
        SCOPED_TRACE(c.l2);
        Rig r;
        r.Connect(0, r.audio1);
        r.Connect(1, r.audio2);
        r.Connect(3, r.cv1);
        r.Levels(c.l1, c.l2, 1.0f, 0.0f, 0, 1);
        r.audio1.Set(0.5f);
        r.audio2.Set(0.25f);
        r.cv1.Set(2.0f);
        r.vca.GestionVca();
        EXPECT_FLOAT_EQ(r.out->data[7], c.expected);
    }
}

// Voice 1 gets its own audio, while every voice shares one control of 0.5. Voice 1 must give −1 ×
// 0.5 = −0.5, so it is scaled by the shared control and not by voice 0's audio.
TEST(Amplifier, SharedControlIsReadFromVoiceZeroAudioFromTheVoice)
{
    Rig r;
    r.rec.voice = 1;
    r.vca.Parametrage(&r.rec, 101);
    BufferAudio* out1 = r.vca.GetAdrOutput(2, 1);
    Source shared(1, 1), a0, a1;
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.vca.SetAdrBufferInput(3, &shared.desc, v);
    r.vca.SetAdrBufferInput(0, &a0.desc, 0);
    r.vca.SetAdrBufferInput(0, &a1.desc, 1);
    r.Levels(1.0f, 0.0f, 1.0f, 0.0f, 0, 1);
    shared.Set(0.5f);
    a0.Set(1.0f);
    a1.Set(-1.0f);
    r.vca.GestionVca();
    EXPECT_FLOAT_EQ(r.out->data[3], 0.5f);
    EXPECT_FLOAT_EQ(out1->data[3], -0.5f);
}

// OnOff goes from 0 with only the output taken, to 1 once audio and control are connected, and
// back to 0 when both are released. An idle voice's output reads 0 after one more GestionVca.
TEST(Amplifier, StopsWithoutUsersOrInputsAndClearsOnce)
{
    CVca vca;
    ParamVca rec{};
    rec.voiceCount = 1;
    vca.Init(&rec, 100, 44100);
    Source a, cv(1);
    BufferAudio* out = vca.GetAdrOutput(2, 0);
    EXPECT_EQ(vca.OnOff(), 0);  // output used, nothing connected
    vca.SetAdrBufferInput(0, &a.desc, 0);
    vca.SetAdrBufferInput(3, &cv.desc, 0);
    EXPECT_EQ(vca.OnOff(), 1);
    rec.level1 = 1.0f;
    rec.cvAmount1 = 1.0f;
    rec.exponential2 = 1;
    vca.Parametrage(&rec, 102);
    rec.voiceState = vyr::kVoiceRunning;
    vca.Parametrage(&rec, 101);
    a.Set(1.0f);
    cv.Set(1.0f);
    vca.GestionVca();
    // 1 × linear amount 1 × control 1 gives 1.
    EXPECT_EQ(out->data[0], 1.0f);
    // An idle voice is zeroed once.
    rec.voiceState = vyr::kVoiceIdle;
    vca.Parametrage(&rec, 101);
    vca.GestionVca();
    EXPECT_EQ(out->data[0], 0.0f);
    vca.LibereAdrInput(3, 0);
    vca.LibereAdrInput(0, 0);
    EXPECT_EQ(vca.OnOff(), 0);
    vca.Fin();
}

}  // namespace
