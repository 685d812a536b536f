// Envelopes in the engine: a key starts the envelope of its voice, its
// release ends it and lets the voice fall idle.
#include "../engine/EngineFixture.h"

#include <algorithm>
#include <cmath>

namespace {

class EnvelopeInEngine : public EngineTest
{
protected:
    // Keyboard gate -> envelope gate, envelope -> panner input; pan hard left,
    // settled before the first note.
    void Patch(long envelopeOutput, long gateInput)
    {
        engine->ValideConnection(57, gateInput);
        engine->ValideConnection(envelopeOutput, 32);
        Pan(0.0f);
        Render(200);
    }
    static float Peak(const std::vector<float>& s, size_t from = 0)
    {
        float p = 0.0f;
        for (size_t i = from; i < s.size(); ++i)
            p = std::max(p, std::fabs(s[i]));
        return p;
    }
};

TEST_F(EnvelopeInEngine, KeyStartsAndReleaseEndsTheAdsr)
{
    Patch(16, 26);
    mailbox.envelopeTimes[0] = 5.0f;   // attack
    mailbox.envelopeTimes[1] = 50.0f;  // decay
    mailbox.envelopeTimes[2] = 20.0f;  // release
    mailbox.envelopeTimes[3] = 0.5f;   // sustain
    Code(1);
    EXPECT_EQ(Peak(Render(10).left), 0.0f);
    NoteOn(60);
    NoteOn(64);
    EXPECT_GT(Peak(Render(20).left), 0.9f);  // two voices at about 0.5 each
    EXPECT_EQ(engine->GetEtatVoix(1), vyr::kVoiceRunning);
    NoteOff(60);
    NoteOff(64);
    // A 20 ms release from below 1 ends within about 47 blocks; then both
    // voices fall idle (voice 0 never does).
    Render(20);
    EXPECT_EQ(engine->GetEtatVoix(1), vyr::kVoiceRunning);
    Render(30);
    EXPECT_EQ(engine->GetEtatVoix(1), vyr::kVoiceIdle);
    EXPECT_EQ(engine->GetEtatVoix(2), vyr::kVoiceIdle);
    EXPECT_EQ(engine->GetEtatVoix(0), vyr::kVoiceRunning);
}

TEST_F(EnvelopeInEngine, ArReachesFullLevel)
{
    Patch(17, 27);
    mailbox.envelopeTimes[0] = 1.0f;
    mailbox.envelopeTimes[2] = 10.0f;
    Code(2);
    NoteOn(64);
    // 1 ms attack: full level within 2 blocks (the DC blocker takes a few %).
    EXPECT_GT(Peak(Render(3).left), 0.95f);
}

// A whole voice: noise through the amplifier, opened by the ADSR.
TEST_F(EngineTest, NoiseThroughTheAmplifierStartsAndEndsWithTheNote)
{
    engine->ValideConnection(57, 26);  // keyboard gate -> ADSR gate
    engine->ValideConnection(27, 28);  // noise -> amplifier audio 1
    engine->ValideConnection(16, 30);  // ADSR -> amplifier control 1
    engine->ValideConnection(18, 32);  // amplifier -> panner
    mailbox.levels[0] = 0.0f;          // white
    mailbox.levels[1] = 1.0f;
    Code(32);
    mailbox.levels[0] = 1.0f;  // audio 1
    mailbox.levels[1] = 0.0f;
    mailbox.levels[2] = 1.0f;  // control 1, linear
    mailbox.levels[3] = 0.0f;
    mailbox.flag = 0;
    mailbox.channelValue = 1;
    Code(18);
    mailbox.envelopeTimes[0] = 1.0f;
    mailbox.envelopeTimes[1] = 10.0f;
    mailbox.envelopeTimes[2] = 10.0f;
    mailbox.envelopeTimes[3] = 1.0f;
    Code(1);
    Pan(0.0f);
    Render(200);
    auto rms = [](const std::vector<float>& s) {
        double sq = 0.0;
        for (float x : s)
            sq += static_cast<double>(x) * x;
        return std::sqrt(sq / static_cast<double>(s.size()));
    };
    EXPECT_EQ(rms(Render(10).left), 0.0);
    NoteOn(60);
    Render(2);
    EXPECT_NEAR(rms(Render(100).left), std::sqrt(2.0), 0.1);  // white noise of gain 2
    NoteOff(60);
    // A 10 ms release, then only the DC blocker's tail of the noise remains.
    Render(140);
    EXPECT_LT(rms(Render(10).left), 1e-4);
    EXPECT_EQ(engine->GetEtatVoix(1), vyr::kVoiceIdle);
}

}  // namespace
