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

}  // namespace
