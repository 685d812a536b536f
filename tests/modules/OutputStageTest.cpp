// Module signals through the engine's output stage: the output-mixer inputs
// and a shared source feeding the reverb input.
#include "../engine/EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

float Peak(const std::vector<float>& s)
{
    float p = 0.0f;
    for (float x : s)
        p = std::max(p, std::fabs(x));
    return p;
}

class OutputMixer : public EngineTest
{
protected:
    // Feeds a 50 Hz LFO sine of every voice (no delay, no fade), which the DC
    // blocker passes almost unchanged, into the given inputs.
    float PeakWith(std::initializer_list<long> inputs, float levelA, float levelB)
    {
        mailbox.rate = 50.0f;
        mailbox.lfoValue2 = 0.5f;
        mailbox.lfoValue3 = 0.0f;
        mailbox.lfoValue4 = 0.0f;
        mailbox.levels[2] = 1.0f;
        mailbox.tempoSync = 0;
        Code(35);
        for (long in : inputs)
            engine->ValideConnection(39, in);
        Pan(0.0f, levelA, levelB);
        Render(300);  // settle pan, voice gains and the DC blocker
        return Peak(Render(40).left);
    }
};

// With both levels set and only one of inputs A and B plugged, the plugged
// input still reaches the mix (it used to add nothing). Three voices run
// (voices 1 and 2 keep running while level A is not 0).
TEST_F(OutputMixer, OnlyInputAPlugged)
{
    EXPECT_NEAR(PeakWith({33}, 0.5f, 0.5f), 3.0f * 0.5f, 0.05f);
}

TEST_F(OutputMixer, OnlyInputBPlugged)
{
    EXPECT_NEAR(PeakWith({34}, 0.5f, 0.25f), 3.0f * 0.25f, 0.03f);
}

TEST_F(OutputMixer, BothInputsAddTheirLevels)
{
    EXPECT_NEAR(PeakWith({33, 34}, 0.5f, 0.25f), 3.0f * 0.75f, 0.07f);
}

TEST_F(OutputMixer, LevelBZeroPassesInputAAlone)
{
    EXPECT_NEAR(PeakWith({33}, 0.5f, 0.0f), 3.0f * 0.5f, 0.05f);
}

// Feeding the reverb must not change its source's descriptor: the
// sequencer's clock, shared by all voices, keeps opening the envelopes of
// every voice (they used to stay shut for voices 1 to 31).
TEST_F(EngineTest, ReverbInputLeavesSharedSourcesShared)
{
    engine->ValideConnection(48, 38);  // sequencer clock -> reverb input
    engine->ValideConnection(48, 26);  // ... and -> ADSR gate
    engine->ValideConnection(16, 32);  // ADSR -> panner
    mailbox.envelopeTimes[0] = 0.0f;
    mailbox.envelopeTimes[1] = 0.0f;
    mailbox.envelopeTimes[2] = 10.0f;
    mailbox.envelopeTimes[3] = 1.0f;
    Code(1);
    Pan(0.0f);
    Render(300);
    Code(40);  // start the sequencer: its clock goes high
    const float peak = Peak(Render(5).left);
    EXPECT_GT(peak, 2.5f);  // voices 0, 1 and 2 at full level
    EXPECT_EQ(engine->GetEtatVoix(2), vyr::kVoiceRunning);
}

TEST_F(EngineTest, ReverbInputKeepsTheSourceDescriptor)
{
    engine->ValideConnection(60, 38);
    Render(2);
    EXPECT_EQ(Peek(4, 0)->sharedByVoices, 1);
}

}  // namespace
