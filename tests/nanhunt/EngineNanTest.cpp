// Minimal patches whose feedback or control levels once drove the engine to
// infinities and NaN: every output sample stays finite and within the rails,
// and the patch sounds normal again once the cable that closed the loop goes.
#include "../engine/EngineFixture.h"

#include "BorneSignal.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

namespace {
// Output identifiers.
constexpr long kOsc1Sine = 0, kVcaOut = 18, kLeftOut = 22, kRingOut = 26, kMixerCh0 = 31, kMixerCh2 = 32, kFoot = 62;
// Input identifiers.
constexpr long kVcaAudio1 = 28, kVcaAudio2 = 29, kVcaControl1 = 30, kVcaControl2 = 31;
constexpr long kOutputMixerA = 33, kRingA = 40, kRingX = 41, kMixerIn0 = 47, kMixerIn2 = 49, kMixerIn3 = 50;

class EngineNan;

struct Patch
{
    const char* name;
    std::function<void(EngineNan&)> build;
    long loopInput;  // the input whose cable closes the loop
};

void PrintTo(const Patch& p, std::ostream* os)
{
    *os << p.name;
}

class EngineNan : public EngineTest
{
public:
    void Connect(long output, long input) { engine->ValideConnection(output, input); }
    void Tone(bool on) { TestTone(on); }

    // Mixer channel gain (linear) and chaining.
    void MixerGain(long channel, float gain)
    {
        mailbox.channelIndex = channel;
        mailbox.gain = gain;
        mailbox.flag = 0;
        mailbox.range = 0;
        Code(9);
    }
    void Chain(long channel)
    {
        mailbox.channelIndex = channel;
        mailbox.channelValue = 1;
        Code(17);
    }
    void Vca(float level1, float level2, float amount1, float amount2, long exp1, long exp2)
    {
        mailbox.levels[0] = level1;
        mailbox.levels[1] = level2;
        mailbox.levels[2] = amount1;
        mailbox.levels[3] = amount2;
        mailbox.flag = exp1;
        mailbox.channelValue = exp2;
        Code(18);
    }
    void Ring(float gainA, float gainB, long highQuality)
    {
        mailbox.levels[0] = gainA;
        mailbox.levels[1] = gainB;
        mailbox.flag = highQuality;
        Code(53);
    }
    void Hold(bool on)
    {
        mailbox.flag = on ? 1 : 0;
        Code(50);
    }

    // Largest magnitude of `blocks` blocks; -1 when a sample is not finite.
    float Peak(long blocks)
    {
        const Stereo out = Render(blocks);
        float peak = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i]))
                return -1.0f;
            peak = std::fmax(peak, std::fmax(std::fabs(out.left[i]), std::fabs(out.right[i])));
        }
        return peak;
    }
};

// Channel 2 of the mixer reads its own output at a gain of 2; chained
// channel 3 brings a sine into it.
void MixerSelfFeedback(EngineNan& e)
{
    e.Connect(kOsc1Sine, kMixerIn3);
    e.Chain(3);
    e.MixerGain(2, 2.0f);
    e.Connect(kMixerCh2, kMixerIn2);
    e.Connect(kMixerCh2, kOutputMixerA);
}

// The amplifier's exponential control input at 50 (the foot switch through
// a mixer channel at gain 50): 10^(8 * 50 - 8) does not fit a float.
void VcaExponentialOverload(EngineNan& e)
{
    e.Hold(true);
    e.MixerGain(0, 50.0f);
    e.Connect(kFoot, kMixerIn0);
    e.Connect(kOsc1Sine, kVcaAudio1);
    e.Vca(1.0f, 0.0f, 0.0f, 1.0f, 0, 1);
    e.Connect(kMixerCh0, kVcaControl2);
    e.Connect(kVcaOut, kOutputMixerA);
}

// The amplifier reads its own output on audio input 1, at a linear gain of 2
// from the foot switch; a sine on audio input 2 starts it.
void VcaSelfFeedback(EngineNan& e)
{
    e.Hold(true);
    e.Connect(kFoot, kVcaControl1);
    e.Connect(kOsc1Sine, kVcaAudio2);
    e.Vca(1.0f, 1.0f, 2.0f, 0.0f, 0, 0);
    e.Connect(kVcaOut, kVcaAudio1);
    e.Connect(kVcaOut, kOutputMixerA);
}

// The engine's own left output cabled to the voice mix's input A: every
// running voice adds the shared block again, a loop gain of 1.5 with three
// voices running and the pan in the middle; the test tone starts it.
void VoiceMixFromLeftOutput(EngineNan& e)
{
    e.Tone(true);
    e.Connect(kLeftOut, kOutputMixerA);
}

// The ring modulator multiplies its own output by 50 (the foot switch
// through a mixer channel at gain 50 on input A), in both qualities.
void RingSelfProduct(EngineNan& e, long highQuality)
{
    e.Hold(true);
    e.MixerGain(0, 50.0f);
    e.Connect(kFoot, kMixerIn0);
    e.Ring(1.0f, 0.5f, highQuality);
    e.Connect(kMixerCh0, kRingA);
    e.Connect(kRingOut, kRingX);
    e.Connect(kRingOut, kOutputMixerA);
}
void RingSelfProductPlain(EngineNan& e)
{
    RingSelfProduct(e, 0);
}
void RingSelfProductOversampled(EngineNan& e)
{
    RingSelfProduct(e, 1);
}

class EnginePatch : public EngineNan, public ::testing::WithParamInterface<Patch>
{};

}  // namespace

TEST_P(EnginePatch, OutputStaysFiniteAndRecovers)
{
    const Patch& p = GetParam();
    Pan(0.5f, 1.0f, 0.0f);
    p.build(*this);
    // About 2 s: a loop gain of 2 per block overflows a float within 0.15 s.
    const float peak = Peak(2000);
    ASSERT_GE(peak, 0.0f) << "non-finite output";
    // The output stage's DC blocker may overshoot a swing from rail to rail.
    EXPECT_LE(peak, 4.0f * vyr::kRailSignal);
    // Without the cable that closes the loop the patch plays finite values
    // again (nothing is stuck at infinity or NaN).
    engine->LibereConnectionEntree(p.loopInput);
    Render(200);
    const float after = Peak(100);
    EXPECT_GE(after, 0.0f);
    EXPECT_LE(after, 4.0f * vyr::kRailSignal);
}

INSTANTIATE_TEST_SUITE_P(MinimalPatches, EnginePatch,
                         ::testing::Values(Patch{"MixerSelfFeedback", MixerSelfFeedback, kMixerIn2},
                                           Patch{"VcaExponentialOverload", VcaExponentialOverload, kVcaControl2},
                                           Patch{"VcaSelfFeedback", VcaSelfFeedback, kVcaAudio1},
                                           Patch{"VoiceMixFromLeftOutput", VoiceMixFromLeftOutput, kOutputMixerA},
                                           Patch{"RingSelfProductPlain", RingSelfProductPlain, kRingX},
                                           Patch{"RingSelfProductOversampled", RingSelfProductOversampled, kRingX}),
                         [](const ::testing::TestParamInfo<Patch>& i) { return std::string(i.param.name); });

// The host's input samples reach the external-input output: infinities and
// NaN among them are not passed on, so they cannot stick in the DC blocker
// or any filter.
TEST_F(EngineNan, NonFiniteHostInputIsNotPassedOn)
{
    constexpr long kExternal = 24;
    Connect(kExternal, kOutputMixerA);
    Pan(0.5f, 1.0f, 0.0f);
    std::vector<float> in(static_cast<size_t>(8 * vyr::kBlockLength), 0.25f);
    in[3] = std::nanf("");
    in[50] = INFINITY;
    in[51] = -INFINITY;
    engine->EntreeEchantillons(in.data(), static_cast<long>(in.size()));
    EXPECT_GE(Peak(6), 0.0f);
    // Finite input afterwards plays as before.
    std::fill(in.begin(), in.end(), 0.25f);
    engine->EntreeEchantillons(in.data(), static_cast<long>(in.size()));
    const float peak = Peak(6);
    EXPECT_GT(peak, 0.0f);
    EXPECT_LE(peak, 1.0f);
}

// The output stage's last line: a master level that is not a number (the
// plug-in never sends one) silences the blocks instead of handing NaN on, and
// a valid level afterwards plays again.
TEST_F(EngineNan, NonFiniteBlockIsSilencedAndOutputStageRecovers)
{
    TestTone(true);
    mailbox.fine = 1.0f;
    mailbox.gain = std::nanf("");
    Code(56);
    const Stereo silent = Render(4);
    for (size_t i = 0; i < silent.left.size(); ++i)
    {
        ASSERT_EQ(silent.left[i], 0.0f) << i;
        ASSERT_EQ(silent.right[i], 0.0f) << i;
    }
    mailbox.gain = 0.0f;
    Code(56);
    Render(20);
    const float peak = Peak(10);
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 0.25f);
}
