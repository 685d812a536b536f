// Connections between output and input identifiers.
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr long kOutLeft = 22, kOutFoot = 62, kOutWheel = 60, kOutExternal = 24;
constexpr long kInDirectLeft = 35, kInDirectRight = 36, kInPitchMod = 37;
constexpr long kInPortamento = 75, kInLatch = 76;
}  // namespace

TEST_F(EngineTest, SecondConnectionToAnInputIsIgnored)
{
    EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectLeft), -1);
    EXPECT_EQ(engine->ValideConnection(kOutFoot, kInDirectLeft), 0);
    EXPECT_EQ(engine->ValideConnection(kOutWheel, kInDirectLeft), 0);
    EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectLeft), kOutFoot);

    // The first cable is the one that sounds: the foot switch, held on.
    mailbox.flag = 1;
    Code(50);
    mailbox.modWheel = 0.5f;
    Code(24);
    const Stereo out = Render(4);
    EXPECT_EQ(out.left.back(), 1.0f);
}

TEST_F(EngineTest, ReleasingAFreeInputDoesNothing)
{
    engine->ValideConnection(kOutFoot, kInDirectLeft);
    engine->LibereConnectionEntree(kInDirectRight);
    engine->LibereConnectionEntree(-1);
    EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectLeft), kOutFoot);
    EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectRight), -1);
    engine->LibereConnectionEntree(kInDirectLeft);
    EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectLeft), -1);
    engine->LibereConnectionEntree(kInDirectLeft);  // a second release changes nothing
    EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectLeft), -1);
}

// Jack values come from chunks, patch files and automation: identifiers out of
// range are refused and leave no entry that would block a later cable.
TEST_F(EngineTest, OutOfRangeIdentifiersAreRefused)
{
    const struct
    {
        long output, input;
    } cases[] = {{63, kInDirectLeft}, {1000, kInDirectLeft}, {-1, kInDirectLeft}, {kOutFoot, 77}, {kOutFoot, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.output << " -> " << c.input);
        EXPECT_EQ(engine->ValideConnection(c.output, c.input), 0);
        EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectLeft), -1);
        EXPECT_EQ(engine->RetourneConnectionEntree(c.input), -1);
        engine->LibereConnectionEntree(c.input);
    }
    Render(2);
    EXPECT_EQ(engine->ValideConnection(kOutFoot, kInDirectLeft), 0);
    EXPECT_EQ(engine->RetourneConnectionEntree(kInDirectLeft), kOutFoot);
}

// The left output is written after the direct outputs are read, so a cable
// from it arrives one block late.
TEST_F(EngineTest, CableFromALaterStageArrivesOneBlockLate)
{
    Pan(0.0f);
    TestTone(true);
    engine->ValideConnection(kOutLeft, kInDirectRight);
    const Stereo out = Render(20);
    for (size_t i = vyr::kBlockLength; i < out.left.size(); ++i)
        ASSERT_EQ(out.right[i], out.left[i - vyr::kBlockLength]) << "sample " << i;
    for (long i = 0; i < vyr::kBlockLength; ++i)
        EXPECT_EQ(out.right[static_cast<size_t>(i)], 0.0f);
}

TEST_F(EngineTest, SharedOutputKeepsProducingWhileOneCableRemains)
{
    engine->ValideConnection(kOutWheel, kInDirectLeft);
    engine->ValideConnection(kOutWheel, kInPitchMod);
    mailbox.modWheel = 0.75f;
    Code(24);
    Render(50);
    engine->LibereConnectionEntree(kInPitchMod);
    const Stereo out = Render(2);
    EXPECT_NEAR(out.left.back(), 0.75f, 1e-4);
    // Every voice receives the same single descriptor.
    EXPECT_EQ(engine->GetAdrOutput(4, 0), engine->GetAdrOutput(4, 31));
    engine->LibereAdrOutput(4, 0);
    engine->LibereAdrOutput(4, 31);
}

// The latch cable also controls portamento; removing it hands portamento
// back to the cable of input 75 when that one is still connected.
TEST_F(EngineTest, ReleasingTheLatchKeepsThePortamentoCable)
{
    mailbox.voiceCount = 1;
    mailbox.flag = 0;
    Code(48);
    mailbox.portamentoTime = 1.0f;  // 12.7 semitones per block, only through the cable
    mailbox.portamentoOn = 0;
    Code(21);
    mailbox.flag = 1;
    Code(50);  // foot switch high
    engine->ValideConnection(kOutFoot, kInPortamento);
    engine->ValideConnection(kOutExternal, kInLatch);  // silent source: latch and portamento low
    Render(2);
    engine->LibereConnectionEntree(kInLatch);
    EXPECT_EQ(engine->RetourneConnectionEntree(kInPortamento), kOutFoot);
    NoteOn(40);
    Render(1);
    EXPECT_FLOAT_EQ(engine->GetHauteurVoix(0), 72.0f - 12.7f);  // gliding from the reference note
}

// Output-mixer input A with level A: voices 1..7 keep running while level A is
// not 0, and output 19 carries input A times the voice's gain as it stood
// before this block's voice mix.
TEST_F(EngineTest, OutputMixerInputAndItsOutput)
{
    engine->ValideConnection(kOutExternal, 33);
    engine->ValideConnection(19, kInDirectRight);
    Pan(0.0f, 0.5f);
    const std::vector<float> input(vyr::kBlockLength, 0.5f);
    std::vector<float> right;
    for (long b = 0; b < 300; ++b)
    {
        engine->EntreeEchantillons(input.data(), vyr::kBlockLength);
        float l[vyr::kBlockLength], r[vyr::kBlockLength];
        long count = vyr::kBlockLength, more = 0;
        engine->SortieEchantillons(l, r, &count, &more);
        right.insert(right.end(), r, r + count);
    }
    const size_t third = 2 * vyr::kBlockLength;  // first block with input
    EXPECT_EQ(right[third - 1], 0.0f);
    EXPECT_LT(right[third], 0.75f);  // the gains are still on their way to level A
    // Three running voices, each 0.5 x 0.5.
    EXPECT_FLOAT_EQ(right.back(), 0.75f);
    for (long v = 0; v < 3; ++v)
        EXPECT_EQ(engine->GetEtatVoix(v), vyr::kVoiceRunning);
}

TEST_F(EngineTest, AftertouchReachesRunningVoicesOnly)
{
    mailbox.voiceCount = 1;
    mailbox.flag = 0;
    Code(48);
    engine->ValideConnection(59, kInDirectLeft);
    NoteOn(60);
    Render(1);
    mailbox.note = 61;  // key pressure on a note nobody plays
    mailbox.aftertouch = 0.8f;
    Code(25);
    EXPECT_EQ(Render(100).left.back(), 0.0f);
    mailbox.note = 60;
    Code(25);
    EXPECT_NEAR(Render(100).left.back(), 0.8f, 1e-4);
    mailbox.note = -1;  // channel pressure
    mailbox.aftertouch = 0.3f;
    Code(25);
    EXPECT_NEAR(Render(100).left.back(), 0.3f, 1e-4);
}

// Repeat mode 1: the gate copies the clock and a trigger follows each rise.
TEST_F(EngineTest, RepeatModeOneFollowsTheClock)
{
    mailbox.voiceCount = 3;
    mailbox.flag = 1;
    Code(48);
    engine->ValideConnection(kOutFoot, 69);
    const long gate = 1, trigger = 0;
    const float pattern[] = {1.0f, 1.0f, 0.0f, 1.0f};
    for (float clock : pattern)
    {
        mailbox.flag = clock > 0.0f ? 1 : 0;
        Code(50);
        Render(1);
    }
    // The foot switch output is written before the gates, so the gate follows
    // it within the same block: 1, 1, 0, 1 ends with a rise and its pulse.
    EXPECT_EQ(Peek(gate, 2)->data[0], 1.0f);
    EXPECT_EQ(Peek(trigger, 2)->data[0], 1.0f);
    Render(1);
    EXPECT_EQ(Peek(gate, 2)->data[0], 1.0f);
    EXPECT_EQ(Peek(trigger, 2)->data[0], 0.0f);
}

TEST_F(EngineTest, DelayAndChorusScaleTheDrySignal)
{
    // The same patch panned fully left and fully right: the chorus's wet
    // signal does not follow the pan, so the difference of the two left
    // outputs is the dry tone alone. The delay (1000 ms) has not echoed yet.
    auto leftOutput = [this](float pan) {
        engine->Fin();
        engine = std::make_unique<CVyr7391>();
        SetUp();
        TestTone(true);
        Pan(pan);
        mailbox.flag = 1;
        mailbox.wetLevel = 0.25f;
        mailbox.delayTimeLeft = mailbox.delayTimeRight = 1000.0f;
        Code(33);  // delay on, dry 0.75
        mailbox.wetLevel = 0.5f;
        Code(34);  // chorus on, dry 0.5
        return Render(300).left;
    };
    const std::vector<float> left = leftOutput(0.0f);
    const std::vector<float> right = leftOutput(1.0f);
    double peak = 0.0;
    for (size_t i = 200 * 44; i < left.size(); ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(left[i] - right[i])));
    EXPECT_NEAR(peak, 0.25 * 0.75 * 0.5, 0.002);
}
