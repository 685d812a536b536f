// Sequencer: clock period and gate, 8 and 16 steps, random order, switch
// modes, trigger inputs, quantized outputs and lamps.
#include "CSequenceur.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vyrtest;

namespace {

// The sequencer starts stopped and Toggle starts or stops it. The constructor sets 16 voices, a 1
// Hz rate, a half-width gate and 16 steps, and sends them with code 23 through Apply.
struct Rig
{
    CSequenceur seq;
    ParamSequenceur rec{};
    BufferAudio* clock = nullptr;

    Rig()
    {
        rec.voiceCount = 16;
        seq.Init(&rec, 19, 44100);
        seq.ChgtFreq(44100.0f);
        clock = seq.GetAdrOutput(52, 0);
        rec.rate = 1.0f;
        rec.gateWidth = 0.5f;
        rec.clockWidthAmount = 1.0f;
        rec.sixteenSteps = 1;
        rec.switchState = 1;
        rec.onOffMode = 1;
        Apply();
    }
    ~Rig() { seq.Fin(); }
    // Tests change fields of rec and then call Apply, which sends the whole record again. Switch
    // writes a step's state into the same switchState field, so an Apply after Switch sends that
    // state as the switch mode.
    void Apply() { seq.Parametrage(&rec, 23); }
    // Sets a step's value; while stopped this also selects the step.
    void Step(long i, float value)
    {
        rec.stepIndex = i;
        rec.stepValue = value;
        rec.stepFlag = 0;
        seq.Parametrage(&rec, 21);
    }
    void Switch(long i, long state)
    {
        rec.stepIndex = i;
        rec.switchState = state;
        seq.Parametrage(&rec, 22);
    }
    void Toggle() { seq.Parametrage(&rec, 18); }
    // Runs blocks and records the clock's level per block.
    std::vector<float> Run(long blocks)
    {
        std::vector<float> levels;
        for (long b = 0; b < blocks; ++b)
        {
            seq.GestionSequenceur();
            // Only sample 0 of each clock block is kept, so all periods and gate lengths are
            // counted in whole blocks.
            levels.push_back(clock->data[0]);
        }
        return levels;
    }
};

// Lengths of the runs of 1.0 and the distances between their starts.
void Runs(const std::vector<float>& levels, std::vector<long>& high, std::vector<long>& periods)
{
    long start = -1, lastStart = -1;
    for (long i = 0; i < static_cast<long>(levels.size()); ++i)
    {
        const bool on = levels[static_cast<size_t>(i)] == 1.0f;
        const bool was = i > 0 && levels[static_cast<size_t>(i - 1)] == 1.0f;
        if (on && !was)
        {
            if (lastStart >= 0)
                periods.push_back(i - lastStart);
            lastStart = start = i;
        }
        if (!on && was && start >= 0)
            high.push_back(i - start);
    }
}

TEST(Sequencer, StepPeriodAndGateAtOneHertz)
{
    Rig r;
    r.Toggle();
    std::vector<long> high, periods;
    Runs(r.Run(5000), high, periods);
    ASSERT_GE(periods.size(), 3u);
    // 1000 ms in steps of 0.9977 ms per block: 1002 or 1003 blocks.
    for (long p : periods)
    {
        EXPECT_GE(p, 1002);
        EXPECT_LE(p, 1003);
    }
    // The gate stays high for half of the period.
    for (long h : high)
    {
        EXPECT_GE(h, 500);
        EXPECT_LE(h, 503);
    }
    // Fewer than 16 steps pass in 5000 blocks, so with no wrap the step number equals the number
    // of rises after the one at start.
    EXPECT_EQ(r.seq.PasCourant(), static_cast<long>(periods.size()));
}

// At 10 Hz the period is 100 ms, or about 100.2 blocks; a gate width of 0.001 would be 0.1 ms,
// less than one block, and comes out as 2 blocks.
TEST(Sequencer, MinimumGateIsTwoBlocks)
{
    Rig r;
    r.rec.rate = 10.0f;
    r.rec.gateWidth = 0.001f;
    r.Apply();
    r.Toggle();
    std::vector<long> high, periods;
    Runs(r.Run(1000), high, periods);
    ASSERT_GE(high.size(), 5u);
    for (size_t i = 1; i < high.size(); ++i)  // the first gate comes from the start itself
        EXPECT_EQ(high[i], 2);
    for (long p : periods)
        EXPECT_NEAR(p, 100.2, 1.0);
}

TEST(Sequencer, TempoRateAndClockDivision)
{
    struct Case
    {
        const char* name;
        long sync;
        float tempo;
        long mult;
        float depth;
        float mod;  // rate input, 0 = none
        double periodMs;
    };
    // At 120 bpm a beat lasts 500 ms, so x4 gives 125 ms and /2 gives 1000 ms. Without tempo sync
    // the expected period is 1000 / 64^(depth x input) ms; for example 64^(0.5 x 1) = 8 gives 125
    // ms.
    const Case cases[] = {
        {"120 bpm x4", 1, 120.0f, 4, 0.0f, 0.0f, 125.0},
        {"120 bpm / 2", 1, 120.0f, -2, 0.0f, 0.0f, 1000.0},
        {"division 8 at input 1", 0, 0.0f, 0, 0.5f, 1.0f, 125.0},
        {"64^(0.5 x 0.5)", 0, 0.0f, 0, 0.5f, 0.5f, 1000.0 / std::pow(64.0, 0.25)},
        {"depth 0.3 at input 1", 0, 0.0f, 0, 0.3f, 1.0f, 1000.0 / std::pow(64.0, 0.3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.rec.tempoSync = c.sync;
        r.rec.tempo = c.tempo;
        r.rec.tempoMultiplier = c.mult;
        r.rec.clockFmAmount = c.depth;
        r.Apply();
        Source mod(1, 1);
        // Input 36 is plugged only for the rate-input cases, so the tempo cases run with it
        // unplugged.
        if (c.mod != 0.0f)
            for (long v = 0; v < vyr::kMaxVoices; ++v)
                r.seq.SetAdrBufferInput(36, &mod.desc, v);
        mod.Set(c.mod);
        r.Toggle();
        std::vector<long> high, periods;
        // The run lasts about five periods plus 10 blocks, enough for the three periods that the
        // next check asserts.
        Runs(r.Run(static_cast<long>(c.periodMs * 5.0 / 0.9977) + 10), high, periods);
        ASSERT_GE(periods.size(), 3u);
        double mean = 0.0;
        for (long p : periods)
            mean += static_cast<double>(p);
        mean /= static_cast<double>(periods.size());
        // A block lasts 0.9977 ms, and multiplying by 44 / 44.1 turns a count of blocks into
        // milliseconds.
        EXPECT_NEAR(mean * 44.0 / 44.1, c.periodMs, 1.0);
    }
}

// At 20 Hz a step lasts about 50 blocks, so 20 changes fit in 2000 blocks. The start is on step 0,
// so the first recorded change is to step 1, and the steps then wrap at 16 or 8.
TEST(Sequencer, SixteenAndEightSteps)
{
    for (long sixteen : {1L, 0L})
    {
        SCOPED_TRACE(sixteen);
        Rig r;
        r.rec.rate = 20.0f;
        r.rec.sixteenSteps = sixteen;
        r.Apply();
        r.Toggle();
        std::vector<long> steps;
        for (int b = 0; b < 2000 && steps.size() < 20; ++b)
        {
            const long before = r.seq.PasCourant();
            r.Run(1);
            if (r.seq.PasCourant() != before)
                steps.push_back(r.seq.PasCourant());
        }
        const long n = sixteen ? 16 : 8;
        ASSERT_EQ(steps.size(), 20u);
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(steps[i], static_cast<long>(i + 1) % n);
    }
}

TEST(Sequencer, EightStepColumnsShowBothRows)
{
    Rig r;
    r.rec.sixteenSteps = 0;
    r.Apply();
    BufferAudio* a = r.seq.GetAdrOutput(48, 0);
    BufferAudio* b = r.seq.GetAdrOutput(49, 0);
    // In eight-step mode step 11 is in the same column as step 3 (3 + 8). Output 48 reads row A
    // and output 49 reads row B. Lamps are numbered from 1, so column 3 lights lamps 4 and 12.
    r.Step(3, 0.3f);
    r.Step(11, 0.7f);  // stopped: moves the current step to column 3
    EXPECT_EQ(r.seq.PasCourant(), 3);
    r.Run(20);
    EXPECT_NEAR(a->data[N - 1], 0.3f, 1e-5f);
    EXPECT_NEAR(b->data[N - 1], 0.7f, 1e-5f);
    EXPECT_EQ(a->sharedByVoices, 1);
    for (long lamp = 1; lamp <= 16; ++lamp)
        EXPECT_EQ(r.seq.GetEtat(lamp), (lamp == 4 || lamp == 12) ? 1 : 0) << lamp;
    r.Step(9, 0.1f);  // editing step 9 while stopped selects column 1
    EXPECT_EQ(r.seq.PasCourant(), 1);
}

// Leaving 16-step mode on a step of row B keeps the same column, so row B
// is never read past the last step.
TEST(Sequencer, SwitchingToEightStepsKeepsTheColumn)
{
    Rig r;
    BufferAudio* b = r.seq.GetAdrOutput(49, 0);
    // Setting step 12 while stopped selects it; leaving 16-step mode maps it to 12 - 8 = 4, so
    // lamps 5 and 13 light.
    r.Step(4, 0.2f);
    r.Step(12, 0.6f);
    ASSERT_EQ(r.seq.PasCourant(), 12);
    r.rec.sixteenSteps = 0;
    r.Apply();
    EXPECT_EQ(r.seq.PasCourant(), 4);
    r.Run(20);
    EXPECT_NEAR(b->data[N - 1], 0.6f, 1e-5f);
    EXPECT_EQ(r.seq.GetEtat(5), 1);
    EXPECT_EQ(r.seq.GetEtat(13), 1);
}

TEST(Sequencer, RandomOrderStartsWithStepZero)
{
    Rig r;
    r.rec.randomOrder = 1;
    r.Apply();
    r.seq.IncrementPas();
    EXPECT_EQ(r.seq.PasCourant(), 0);  // trunc(0.00039996 x 15 + 0.5)
    // The draws after the first must all stay within 0 to 15.
    for (int i = 0; i < 200; ++i)
    {
        r.seq.IncrementPas();
        ASSERT_GE(r.seq.PasCourant(), 0);
        ASSERT_LT(r.seq.PasCourant(), 16);
    }
}

// With step 5 set to state 2 in switch mode 0, the sequence runs 0 to 4 and returns to 0 without
// showing step 5, and the clock is high on the block of the return.
TEST(Sequencer, SwitchModeZeroReturnsToStepZeroWithANewGate)
{
    Rig r;
    r.rec.rate = 20.0f;
    r.rec.switchState = 0;  // switch mode 0
    r.Apply();
    r.Switch(5, 2);
    r.Toggle();
    long maxStep = 0;
    bool back = false;
    for (int b = 0; b < 400; ++b)
    {
        const long before = r.seq.PasCourant();
        r.Run(1);
        maxStep = std::max(maxStep, r.seq.PasCourant());
        if (before == 4 && r.seq.PasCourant() == 0)
        {
            back = true;
            EXPECT_EQ(r.clock->data[0], 1.0f);
        }
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(maxStep, 4);
}

TEST(Sequencer, SkippedStepsAndGateBuses)
{
    Rig r;
    r.rec.rate = 20.0f;
    r.rec.switchState = 2;  // switch mode 2: state-2 steps are skipped
    r.Apply();
    r.Switch(2, 2);
    r.Switch(3, 0);
    // Output 53 follows step 3, the step set to state 0. Output 56 is that same condition ANDed
    // with the clock. Output 57 is high on the first block after the start.
    BufferAudio* bus1 = r.seq.GetAdrOutput(53, 0);
    BufferAudio* gated = r.seq.GetAdrOutput(56, 0);
    BufferAudio* first = r.seq.GetAdrOutput(57, 0);
    r.Toggle();
    r.Run(1);
    EXPECT_EQ(first->data[0], 1.0f);
    for (int b = 0; b < 300; ++b)
    {
        r.Run(1);
        ASSERT_NE(r.seq.PasCourant(), 2);
        EXPECT_EQ(bus1->data[0], r.seq.PasCourant() == 3 ? 1.0f : 0.0f);
        EXPECT_EQ(gated->data[0], (r.seq.PasCourant() == 3 && r.clock->data[0] == 1.0f) ? 1.0f : 0.0f);
    }
}

// In onOffMode 0, input 32 works as a gate: high runs the sequencer and low stops it. GetEtatClk
// reports a start once and then reads 0.
TEST(Sequencer, StartStopInputInToggleMode)
{
    Rig r;
    r.rec.onOffMode = 0;
    r.Apply();
    Source gate(1, 1);
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.seq.SetAdrBufferInput(32, &gate.desc, v);
    gate.Set(1.0f);  // key press: starts
    r.Run(1);
    EXPECT_EQ(r.seq.EnMarche(), 1);
    EXPECT_EQ(r.seq.GetEtatClk(), 1);
    EXPECT_EQ(r.seq.GetEtatClk(), 0);  // cleared by the call
    r.Run(5);
    EXPECT_EQ(r.seq.EnMarche(), 1);
    gate.Set(0.0f);  // release: stops
    r.Run(1);
    EXPECT_EQ(r.seq.EnMarche(), 0);
}

TEST(Sequencer, ReturnsToStepZeroAfterTwoThousandIdleBlocks)
{
    Rig r;
    r.rec.rate = 20.0f;
    r.Apply();
    r.Toggle();
    r.Run(200);
    r.Toggle();
    r.Run(2);
    const long stoppedAt = r.seq.PasCourant();
    ASSERT_NE(stoppedAt, 0);
    // Counting the two blocks after stopping, the step holds for 1997 idle blocks and has returned
    // to 0, with the clock low, within ten blocks after that.
    r.Run(1995);
    EXPECT_EQ(r.seq.PasCourant(), stoppedAt);
    r.Run(10);
    EXPECT_EQ(r.seq.PasCourant(), 0);
    EXPECT_EQ(r.clock->data[0], 0.0f);
}

TEST(Sequencer, QuantizedOutputsAddTheLatchedKeyboard)
{
    Rig r;
    // Each voice adds its own keyboard input 39 (voices 0 and 1 here), so output 50 is not marked
    // as shared.
    BufferAudio* q0 = r.seq.GetAdrOutput(50, 0);
    BufferAudio* q1 = r.seq.GetAdrOutput(50, 1);
    EXPECT_EQ(q0->sharedByVoices, 0);
    Source k0(1), k1(1);
    r.seq.SetAdrBufferInput(39, &k0.desc, 0);
    r.seq.SetAdrBufferInput(39, &k1.desc, 1);
    k0.Set(0.25f);
    k1.Set(0.5f);
    r.Step(0, 0.26f);  // 24 x 0.26 = 6.24 -> 6 / 48 = 0.125
    r.Run(20);
    r.seq.Parametrage(&r.rec, 17);  // reset latches the keyboard values
    r.Run(1);
    EXPECT_NEAR(q0->data[0], 0.125f + 0.25f, 1e-6f);
    EXPECT_NEAR(q1->data[0], 0.125f + 0.5f, 1e-6f);
    // With a quantizer input the input is quantized per sample; halves go away from zero.
    Source qin;
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.seq.SetAdrBufferInput(37, &qin.desc, v);
    k0.Set(0.25f);
    k1.Set(0.5f);
    qin.Fill([](long i) { return i == 0 ? -0.0625f : 0.0625f; });  // 24 x = -1.5 and 1.5
    r.Run(1);
    EXPECT_NEAR(q0->data[0], -2.0f / 48.0f + 0.25f, 1e-6f);
    EXPECT_NEAR(q0->data[1], 2.0f / 48.0f + 0.25f, 1e-6f);
}

}  // namespace
