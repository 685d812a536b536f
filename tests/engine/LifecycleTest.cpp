// Init, Fin and the allocation rules of the engine.
#include "AllocationCounter.h"
#include "EngineFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
/// The process's resident memory in bytes, counted page by page by the
/// system (smaps_rollup; statm's figure may lag by many pages).
long ResidentBytes()
{
    long kib = -1;
    if (std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r"))
    {
        char line[256];
        while (kib < 0 && std::fgets(line, sizeof line, f) != nullptr)
            if (std::strncmp(line, "Rss:", 4) == 0)
                kib = std::atol(line + 4);
        std::fclose(f);
    }
    return kib * 1024;
}
}  // namespace

TEST(EngineLifecycle, SecondInitFreesWhatTheFirstTook)
{
    auto engine = std::make_unique<CVyr7391>();
    ParamVyr7391 mailbox{};
    mailbox.outputChannelCount = 2;
    const long before = alloccount::Live();
    ASSERT_EQ(engine->Init(&mailbox), 0);
    const long afterFirst = alloccount::Live();
    EXPECT_GT(afterFirst, before);
    ASSERT_EQ(engine->Init(&mailbox), 0);
    EXPECT_EQ(alloccount::Live(), afterFirst);
    engine->Fin();
    EXPECT_EQ(alloccount::Live(), before);
}

TEST(EngineLifecycle, CallsBeforeInitDoNothing)
{
    CVyr7391 engine;
    ParamVyr7391 mailbox{};
    EXPECT_EQ(engine.RetourneConnectionEntree(0), -1);
    engine.LibereConnectionEntree(0);
    mailbox.voiceCount = 8;
    EXPECT_EQ(engine.Parametrage(&mailbox, 48), 0);
    EXPECT_EQ(engine.Parametrage(&mailbox, 19), 0);
    EXPECT_EQ(engine.ValideConnection(0, 0), 0);
    EXPECT_EQ(engine.RetourneConnectionEntree(0), -1);
}

TEST(EngineLifecycle, NothingRendersOrIsHandedOutAfterFin)
{
    CVyr7391 engine;
    ParamVyr7391 mailbox{};
    mailbox.outputChannelCount = 2;
    ASSERT_EQ(engine.Init(&mailbox), 0);
    engine.ValideConnection(9, 5);  // oscillator 2 sync into oscillator 1
    engine.Fin();
    EXPECT_EQ(engine.RetourneConnectionEntree(5), -1);
    engine.LibereConnectionEntree(5);
    mailbox.voiceCount = 8;
    EXPECT_EQ(engine.Parametrage(&mailbox, 48), 0);
    mailbox.sampleRate = 48000.0f;
    EXPECT_EQ(engine.Parametrage(&mailbox, 20), 0);
    float left[64] = {}, right[64] = {};
    long count = 64, more = 1;
    engine.SortieEchantillons(left, right, &count, &more);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(more, 0);
    count = 64;
    engine.SortieEchantillonsAdd(left, right, &count, &more);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(engine.EntreeEchantillons(left, 64), 0);
    engine.PanicReStart();
    EXPECT_EQ(engine.ValideConnection(60, 35), 0);
    EXPECT_EQ(engine.RetourneConnectionEntree(35), -1);
}

TEST_F(EngineTest, RenderingTenSecondsWithTheTestToneAllocatesNothing)
{
    TestTone(true);
    mailbox.flag = 1;
    Code(50);                          // hold on: the foot switch output has a value
    engine->ValideConnection(62, 35);  // foot switch to the direct left output
    engine->ValideConnection(24, 36);  // external input to the direct right output
    NoteOn(60);
    float left[256], right[256], input[256] = {};
    const long blocks = 10 * 44100 / 44;
    const std::size_t before = alloccount::Allocations();
    long rendered = 0;
    while (rendered < blocks * vyr::kBlockLength)
    {
        engine->EntreeEchantillons(input, 100);
        long count = 100, more = 0;
        engine->SortieEchantillons(left, right, &count, &more);
        rendered += count;
    }
    const std::size_t allocated = alloccount::Allocations() - before;
    EXPECT_EQ(allocated, 0u);
}

TEST_F(EngineTest, SampleRateChangeSilencesVoicesAndKeepsNotes)
{
    NoteOn(60);
    NoteOn(64);
    Render(2);
    const long note1 = engine->GetNoteVoix(1);
    const long note2 = engine->GetNoteVoix(2);
    mailbox.sampleRate = 48000.0f;
    Code(20);
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        EXPECT_EQ(engine->GetEtatVoix(v), vyr::kVoiceIdle) << "voice " << v;
    EXPECT_EQ(engine->GetNoteVoix(1), note1);
    EXPECT_EQ(engine->GetNoteVoix(2), note2);
    EXPECT_EQ(engine->GetToucheVoix(1), 1);
}

// Every input patched (each module then runs its block routine for every
// voice), 32 voices, notes, performance codes, re-patching, a panic and a
// sample-rate change: after Init nothing allocates.
class PatchedEngine : public EngineTest, public ::testing::WithParamInterface<long>
{};

TEST_P(PatchedEngine, PlayingAndRepatchingAllocateNothing)
{
    const long step = GetParam();  // output of input i: (i * step + 3) % 63
    mailbox.voiceMode = 2;
    Code(19);
    mailbox.voiceCount = 32;
    mailbox.flag = 0;
    Code(48);
    // Chorus, delay and both reverb sends on.
    mailbox.flag = 1;
    mailbox.wetLevel = 0.5f;
    mailbox.chorusRate = 2.0f;
    mailbox.chorusDepth = 0.15f;
    Code(34);
    mailbox.delayTimeLeft = 300.0f;
    mailbox.delayTimeRight = 450.0f;
    mailbox.delayFeedbackLeft = mailbox.delayFeedbackRight = 0.7f;
    Code(33);
    mailbox.levels[0] = mailbox.levels[1] = 0.5f;
    mailbox.flag = 6;
    Code(70);
    const std::size_t before = alloccount::Allocations();
    for (long i = 0; i < vyr::kInputIds; ++i)
        engine->ValideConnection((i * step + 3) % vyr::kOutputIds, i);
    float left[vyr::kBlockLength], right[vyr::kBlockLength], input[vyr::kBlockLength] = {};
    for (long b = 0; b < 600; ++b)
    {
        if (b % 7 == 0)
            NoteOn(21 + (b * 5) % 100, 1 + b % 126);
        if (b % 11 == 0)
            NoteOff(21 + (b * 3) % 100);
        mailbox.bend = static_cast<float>(b % 20) / 10.0f - 1.0f;
        Code(23);
        mailbox.modWheel = static_cast<float>(b % 13) / 13.0f;
        Code(24);
        mailbox.note = -1;
        mailbox.aftertouch = 0.5f;
        Code(25);
        if (b == 200)
        {
            for (long i = 0; i < vyr::kInputIds; i += 3)
            {
                engine->LibereConnectionEntree(i);
                engine->ValideConnection((i * 5 + 1) % vyr::kOutputIds, i);
            }
        }
        if (b == 300)
            engine->PanicReStart();
        if (b == 400)
        {
            mailbox.sampleRate = 96000.0f;
            Code(20);
        }
        engine->EntreeEchantillons(input, vyr::kBlockLength);
        long count = vyr::kBlockLength, more = 0;
        engine->SortieEchantillons(left, right, &count, &more);
        ASSERT_EQ(count, vyr::kBlockLength);
    }
    for (long i = 0; i < vyr::kInputIds; ++i)
        engine->LibereConnectionEntree(i);
    EXPECT_EQ(alloccount::Allocations() - before, 0u);
}

INSTANTIATE_TEST_SUITE_P(Patches, PatchedEngine, ::testing::Values(1L, 7L, 13L));

// Each allocation Init makes may fail: Init reports it with 1, keeps none of
// what it took, renders nothing, and a later Init on the same engine works.
TEST(EngineLifecycle, EveryFailedAllocationInInitIsReported)
{
    auto engine = std::make_unique<CVyr7391>();
    ParamVyr7391 mailbox{};
    mailbox.outputChannelCount = 2;
    const std::size_t first = alloccount::NothrowAllocations();
    ASSERT_EQ(engine->Init(&mailbox), 0);
    const long needed = static_cast<long>(alloccount::NothrowAllocations() - first);
    engine->Fin();
    ASSERT_GT(needed, 0);
    for (long k = 0; k < needed; ++k)
    {
        SCOPED_TRACE(k);
        const long live = alloccount::Live();
        alloccount::FailNothrowAllocation(k);
        EXPECT_EQ(engine->Init(&mailbox), 1);
        alloccount::FailNothrowAllocation(-1);
        EXPECT_EQ(alloccount::Live(), live);
        float left[64] = {}, right[64] = {};
        long count = 64, more = 1;
        engine->SortieEchantillons(left, right, &count, &more);
        EXPECT_EQ(count, 0);
    }
    ASSERT_EQ(engine->Init(&mailbox), 0);
    engine->Fin();
}

// The chorus's and the delay's lines are sized for the rate and resident:
// an engine at 44.1 kHz takes a few megabytes (an instance's whole budget is
// 6 MiB), one at 96 or 192 kHz the lines that rate needs, and going back to
// 44.1 kHz gives that memory back to the system, round after round, with
// several engines in the process.
TEST(EngineLifecycle, DelayLinesAreSizedForTheRate)
{
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "the address sanitizer's shadow memory and quarantine count in the resident memory";
#endif
    constexpr long kBudgetAt44k = 6L << 20;
    constexpr int kEngines = 4;
    constexpr int kRounds = 2;
    constexpr long kSlack = 256L << 10;  // the lines' last pages, the test's own memory
    // Four lines of 2 x N floats: two of the delay's 3010 ms, two of the
    // chorus's 1000 ms.
    auto lineBytes = [](double rate) {
        return static_cast<long>(2 * sizeof(float) * 2 * (3010.0 + 1000.0) * rate / 1000.0);
    };
    const long before = ResidentBytes();
    std::vector<std::unique_ptr<CVyr7391>> engines;
    ParamVyr7391 mailbox{};
    mailbox.outputChannelCount = 2;
    for (int n = 0; n < kEngines; ++n)
    {
        engines.push_back(std::make_unique<CVyr7391>());
        ASSERT_EQ(engines.back()->Init(&mailbox), 0);
    }
    const long at44k = ResidentBytes() - before;
    EXPECT_LE(at44k, kEngines * kBudgetAt44k);
    EXPECT_GE(at44k, kEngines * lineBytes(44100.0)) << "the lines are not resident";

    auto setRate = [&](float rate) {
        for (auto& engine : engines)
            ASSERT_EQ(engine->InitLignesRetard(rate), 0);
    };
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        for (float rate : {96000.0f, 192000.0f})
        {
            setRate(rate);
            EXPECT_NEAR(ResidentBytes() - before - at44k, kEngines * (lineBytes(rate) - lineBytes(44100.0)),
                        kSlack * kEngines);
            setRate(44100.0f);
            EXPECT_NEAR(ResidentBytes() - before, at44k, kSlack) << "after " << rate << " Hz";
        }
    }
    // Above the highest rate the lines keep its size.
    setRate(192000.0f);
    const long at192k = ResidentBytes() - before;
    setRate(768000.0f);
    EXPECT_NEAR(ResidentBytes() - before, at192k, kSlack);
    for (auto& engine : engines)
        engine->Fin();
}
