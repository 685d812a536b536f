// Oscillator pitch through the engine: the range, coarse and fine settings
// of the mailbox, and a keyboard-voltage FM patch that makes the oscillator
// follow the keys.
#include "CVyr7391.h"
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <memory>

using namespace oftest;

namespace {

class EnginePitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<CVyr7391>();
        mailbox.outputChannelCount = 2;
        ASSERT_EQ(engine->Init(&mailbox), 0);
        mailbox.sampleRate = 44100.0f;
        engine->Parametrage(&mailbox, 20);
        mailbox.fine = 0.0f;  // no drift
        engine->Parametrage(&mailbox, 55);
        mailbox.voiceCount = 1;
        mailbox.flag = 0;
        engine->Parametrage(&mailbox, 48);
        engine->ValideConnection(0, 32);  // oscillator 1 sine -> panner input
    }
    void TearDown() override { engine->Fin(); }

    void Oscillator1(long range, float coarse, float fine)
    {
        mailbox.oscillatorIndex = 0;
        mailbox.pulseWidth = 0.5f;
        mailbox.range = range;
        mailbox.fixedFrequency = coarse;
        mailbox.fine = fine;
        mailbox.syncMode = 0;
        engine->Parametrage(&mailbox, 3);
    }

    std::vector<float> Left(long samples)
    {
        std::vector<float> left(static_cast<size_t>(samples)), right(left.size());
        long done = 0;
        while (done < samples)
        {
            long count = samples - done;
            long more = 0;
            engine->SortieEchantillons(left.data() + done, right.data() + done, &count, &more);
            if (count <= 0)
                break;
            done += count;
        }
        return left;
    }

    std::unique_ptr<CVyr7391> engine;
    ParamVyr7391 mailbox{};
};

}  // namespace

TEST_F(EnginePitch, RangeCoarseAndFineGiveTheirFrequencies)
{
    struct Case
    {
        long range;
        float coarse;
        float fine;
        double hz;
    };
    const double c4 = 261.62;
    const Case cases[] = {
        {0, 440.0f, 1.0f, 440.0},                                        // fixed frequency
        {3, 0.5f, 1.0f, c4},                                             // middle of the coarse range
        {5, 1.0f, 1.0f, c4 * 4.0 * 4.0},                                 // two octaves up, top range
        {1, 0.25f, 1.0f, c4 * 0.5 * 0.25},                               // an octave down, lowest range
        {2, 0.75f, 1.0293f, c4 * 2.0 * 1.0293 * 0.5},                    // fine ratio
        {4, 25.5f / 48.0f, 1.0f, c4 * std::pow(2.0, 1.0 / 12.0) * 2.0},  // one semitone step
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        Oscillator1(c.range, c.coarse, c.fine);
        Left(4410);  // let a change of frequency pass the one-block lag
        const std::vector<float> y = Left(88200);
        EXPECT_NEAR(Cents(Frequence(y, 0), c.hz), 0.0, 0.3);
    }
}

TEST_F(EnginePitch, KeyboardVoltageIntoFmTracksTheKeys)
{
    engine->ValideConnection(54, 0);  // keyboard voltage 1 -> oscillator 1 FM 1
    mailbox.oscillatorIndex = 0;
    for (float& l : mailbox.levels)
        l = 0.0f;
    mailbox.levels[0] = 1.0f;
    engine->Parametrage(&mailbox, 4);
    Oscillator1(3, 0.5f, 1.0f);  // 261.62 Hz at note 60
    for (long note : {36L, 60L, 69L, 72L, 90L})
    {
        SCOPED_TRACE(note);
        mailbox.flag = 3;
        mailbox.note = note;
        mailbox.velocity = 100;
        engine->Parametrage(&mailbox, 0);
        Left(4410);
        const std::vector<float> y = Left(88200);
        EXPECT_NEAR(Cents(Frequence(y, 0), 261.62 * std::pow(2.0, (note - 60) / 12.0)), 0.0, 0.3);
        mailbox.flag = 0;
        engine->Parametrage(&mailbox, 0);
    }
}
