// Conversion curves, their inverse, the tempo bands and the snap values.
#include "ConversionCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// One evaluation check: op is applied to x and must land within EXPECT_FLOAT_EQ's four-ULP
// tolerance of expected, so inexact decimal expectations such as 0.9438743 still pass.
struct CurveCase
{
    const char* name;
    float (*op)(float);
    float x;
    float expected;
};

TEST(ConversionCurves, Evaluation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The inputs cover values between points, on points, both ends, and input outside [0, 1] or
    // NaN; the amount cases show clamping to 0 or 1 and NaN reading as 0. Under the rule spelled
    // out in BitExactAgainstTheRule, x = 0.5 on a curve of 9 points (8 segments) gives t = 4, f =
    // 0, so the result is points[4] exactly, as in the attack case.
    const CurveCase cases[] = {
        {"amount between points", ParamToAmount, 0.45f, 0.15f},
        {"amount at 1", ParamToAmount, 1.0f, 1.0f},
        {"amount above 1", ParamToAmount, 3.0f, 1.0f},
        {"amount below 0", ParamToAmount, -0.1f, 0.0f},
        {"amount not a number", ParamToAmount, nan, 0.0f},
        {"noise runs downward from 0", ParamToCutOffNoise, 0.0f, 0.99f},
        {"noise runs downward to 1", ParamToCutOffNoise, 1.0f, 0.0f},
        {"width at 0", ParamToWidth, 0.0f, 0.95f},
        {"width at 1", ParamToWidth, 1.0f, 0.02f},
        {"symmetric amount middle", ParamToAmountSym, 0.5f, 0.0f},
        {"symmetric amount below 0", ParamToAmountSym, -1.0f, -1.0f},
        {"attack middle (point 4 of 9)", ParamToEnvAttack, 0.5f, 100.0f},
        {"decay end", ParamToEnvDecay, 1.0f, 30000.0f},
        {"release quarter (point 2 of 9)", ParamToEnvRelease, 0.25f, 20.0f},
        {"cutoff middle (point 3 of 7)", ParamToCoarseFreqFiltre, 0.5f, 300.0f},
        {"cutoff end", ParamToCoarseFreqFiltre, 1.0f, 20000.0f},
        {"fine tune one semitone down", ParamToFineTune, 0.0f, 0.9438743f},
        {"fine tune unity", ParamToFineTune, 0.5f, 1.0f},
        {"fine tune one semitone up", ParamToFineTune, 1.0f, 1.0594631f},
        {"gain unity", ParamTodBGain, 0.7f, 0.0f},
        {"gain floor", ParamTodBGain, 0.0f, -200.0f},
        {"notch unity", ParamToNotchFreq, 0.5f, 1.0f},
        {"pan middle", ParamToPanoramique, 0.5f, 0.5f},
        {"ladder resonance", ParamToResonnanceFiltreLadder, 0.9f, 19.99f},
        {"resonance", ParamToResonnanceFiltre, 1.0f, 20.0f},
        {"sequencer width", ParamToWidthSeq, 1.0f, 0.99f},
        {"lfo rate", ParamToCoarseTuneLfo, 0.5f, 1.0f},
        {"follower time", ParamToTempsSuiveur, 0.0f, 0.01f},
        {"sample rate", ParamToRateSampleHold, 1.0f, 100.0f},
        {"dry/wet", ParamToDryWet, 0.9f, 0.8f},
        {"delay", ParamToDelaiMs, 0.5f, 200.0f},
    };
    for (const CurveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.op(c.x), c.expected);
    }
}

// Every curve is evaluated by the same single-precision rule; compare with
// it spelled out, at many points, bit for bit.
TEST(ConversionCurves, BitExactAgainstTheRule)
{
    // The tables checked bit for bit; a ConversionCurve is only covered by this test once it is
    // listed here.
    const ConversionCurve* curves[] = {
        &sTablePan,          &sTableWidth,      &sTableWidthSeq,  &sTableFine,
        &sTableCoarseLfo,    &sTableAmount,     &sTableAmountSym, &sTableSuiveur,
        &sTableNoise,        &sTableRateSample, &sTableDryWet,    &sTableEnvAtt,
        &sTableEnvRel,       &sTableDelai,      &sTableResFilter, &sTableResFilterLadder,
        &sTableCoarseFiltre, &sTableNotchFreq,  &sTableDbGain,
    };
    for (const ConversionCurve* c : curves)
    {
        for (int i = 0; i <= 1000; ++i)
        {
            // volatile forces each intermediate to be stored as a float, so the expected value is
            // rounded step by step as single-precision arithmetic rounds it, not kept in wider
            // precision or fused into one multiply-add; otherwise ASSERT_EQ could fail on the last
            // bit.
            const volatile float x = static_cast<float>(i) / 1000.0f;
            float expected;
            // At 1 and above the last point is returned directly, which also keeps k + 1 from
            // reading past points[segments].
            if (x >= 1.0f)
                expected = c->points[c->segments];
            else
            {
                // Example: with 6 segments and x = 0.5, t = 3, k = 3, f = 0, so a = 0 and b =
                // points[3], the cutoff middle value.
                const volatile float t = x * static_cast<float>(c->segments);
                const int k = static_cast<int>(t);
                const volatile float f = t - static_cast<float>(k);
                const volatile float a = f * c->points[k + 1];
                const volatile float b = (1.0f - f) * c->points[k];
                expected = a + b;
            }
            ASSERT_EQ(EvaluateCurve(*c, x), expected) << "x = " << x;
        }
    }
}

// AmountToParam clamps to [0, 1] and maps NaN to 0; the round trip from parameter to amount and
// back holds within 2e-6 at every thousandth of [0, 1).
TEST(ConversionCurves, AmountInverse)
{
    EXPECT_EQ(AmountToParam(1.0f), 1.0f);
    EXPECT_EQ(AmountToParam(2.0f), 1.0f);
    EXPECT_EQ(AmountToParam(-0.5f), 0.0f);
    EXPECT_EQ(AmountToParam(0.0f), 0.0f);
    EXPECT_EQ(AmountToParam(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_NEAR(AmountToParam(0.11111f), 0.41111f, 1e-5f);
    EXPECT_NEAR(ParamToAmount(AmountToParam(0.11111f)), 0.11111f, 1e-6f);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = static_cast<float>(i) / 1000.0f;
        ASSERT_NEAR(AmountToParam(ParamToAmount(x)), x, 2e-6f) << x;
    }
}

// ParamToSyncLfo: each edge at 0.0625, 0.4375 and 0.9375 belongs to the upper band; the value
// jumps from -2 straight to 1 at 0.4375, inputs outside [0, 1] clamp to -8 or 9, and NaN reads as
// -8.
TEST(ConversionCurves, TempoBands)
{
    const std::pair<float, float> cases[] = {
        {-0.5f, -8.0f},   {0.0f, -8.0f},   {0.0624f, -8.0f}, {0.0625f, -7.0f},
        {0.4374f, -2.0f}, {0.4375f, 1.0f}, {0.5f, 2.0f},     {0.9374f, 8.0f},
        {0.9375f, 9.0f},  {1.0f, 9.0f},    {5.0f, 9.0f},     {std::numeric_limits<float>::quiet_NaN(), -8.0f},
    };
    for (const auto& [x, band] : cases)
        EXPECT_EQ(ParamToSyncLfo(x), band) << x;
}

TEST(ConversionCurves, RatioSnapValues)
{
    // The six snapped values, reached by quantising (tempo sync on).
    const std::pair<float, float> quantised[] = {
        {0.05f, 0.0f},       {0.2f, 0.4666667f},  {0.27f, 0.5641599f}, {0.35f, 0.6166667f},
        {0.44f, 0.6654135f}, {0.52f, 0.7000001f}, {0.9f, 0.7833334f},
    };
    // Amounts go through AmountToParam first because SnapRatioAmount works on stored parameter
    // values, and its results are compared as stored values.
    for (const auto& [amount, stored] : quantised)
    {
        SCOPED_TRACE(amount);
        EXPECT_NEAR(SnapRatioAmount(AmountToParam(amount), true), stored, 1e-6f);
    }
    // Without sync: only values near a ratio snap, others stay as they are.
    const float nearHalf = AmountToParam(0.502f);
    EXPECT_NEAR(SnapRatioAmount(nearHalf, false), 0.7000001f, 1e-6f);
    const float between = AmountToParam(0.4f);
    EXPECT_EQ(SnapRatioAmount(between, false), between);
    // The 5% amount is where sync alone decides: unsynced it is kept, synced it snaps to 0.
    const float fivePercent = AmountToParam(0.05f);
    EXPECT_EQ(SnapRatioAmount(fivePercent, false), fivePercent);
    EXPECT_EQ(SnapRatioAmount(fivePercent, true), 0.0f);
    // A snapped value is stable.
    for (const auto& [amount, stored] : quantised)
    {
        const float s = SnapRatioAmount(AmountToParam(amount), true);
        EXPECT_EQ(SnapRatioAmount(s, true), s);
        // Only non-zero snapped values are required to stay put without sync.
        if (s != 0.0f)
        {
            EXPECT_EQ(SnapRatioAmount(s, false), s);
        }
    }
}

// The second argument gates the snap: -1 lets a value near 0.111 snap to 0.41111, while 5 and -2
// leave it unchanged, and 0.3 is too far from the snap point to move. TunedAmountToEngine with -1
// gives the snapped engine amount; away from the snap point it equals ParamToAmount.
TEST(ConversionCurves, TunedSnap)
{
    const float near = AmountToParam(0.111f);
    EXPECT_NEAR(SnapTunedAmount(near, -1.0f), 0.41111f, 1e-5f);
    EXPECT_EQ(SnapTunedAmount(near, 5.0f), near);
    EXPECT_EQ(SnapTunedAmount(near, -2.0f), near);
    EXPECT_EQ(SnapTunedAmount(0.3f, -1.0f), 0.3f);
    EXPECT_EQ(TunedAmountToEngine(near, -1.0f), 0.1111111f);
    EXPECT_EQ(TunedAmountToEngine(0.3f, -1.0f), ParamToAmount(0.3f));
}
}  // namespace
