/*
 * Maps normalised 0..1 values to engine units through fixed point tables, evaluated
 * piecewise-linearly, and offers an inverse of the amount curve plus snapping helpers for stored
 * values. curveOf wraps each table as a ConversionCurve whose segment count comes from the array
 * length. Each ParamTo... function hands its curve to EvaluateCurve. AmountToParam solves the
 * amount table backwards, and the snap functions use it to turn a target amount into the
 * normalised value to store. The tables are constant and every function here works only on its
 * arguments.
 */
#include "ConversionCurves.h"

namespace {
constexpr float kPan[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
constexpr float kWidth[] = {0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.46f, 0.38f, 0.3f, 0.2f, 0.02f};
constexpr float kWidthSeq[] = {0.001f, 0.01f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.99f};
// End points: 2^(-1/12) and 2^(1/12) rounded to single precision.
constexpr float kFine[] = {0.9438743f, 0.9615f, 0.9804f, 0.9852f, 0.99f, 1.0f, 1.01f, 1.015f, 1.02f, 1.04f, 1.0594631f};
constexpr float kCoarseLfo[] = {0.03f, 0.05f, 0.1f, 0.3f, 0.5f, 1.0f, 3.0f, 5.0f, 10.0f, 20.0f, 30.0f};
constexpr float kAmount[] = {0.0f, 0.01f, 0.025f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.8f, 1.0f};
// 21 points give 20 segments of 1/20 each, so x = 0.5 lands on point 10 and yields 0; the values
// are mirrored around it.
constexpr float kAmountSym[] = {-1.0f, -0.8f,  -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.05f, -0.025f, -0.01f, 0.0f,
                                0.01f, 0.025f, 0.05f, 0.1f,  0.2f,  0.3f,  0.5f,  0.7f,   0.8f,    1.0f};
constexpr float kSuiveur[] = {0.01f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 5000.0f};
constexpr float kNoise[] = {0.99f, 0.98f, 0.95f, 0.9f, 0.85f, 0.8f, 0.7f, 0.6f, 0.5f, 0.3f, 0.0f};
constexpr float kRateSample[] = {0.001f, 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 12.0f, 15.0f, 20.0f, 100.0f};
constexpr float kDryWet[] = {0.0f, 0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f};
// Nine points, so eight segments of 1/8 each, unlike the eleven-point tables whose segments are
// 1/10 wide.
constexpr float kEnvAtt[] = {0.5f, 5.0f, 10.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 10000.0f};
constexpr float kEnvRel[] = {1.0f, 7.0f, 20.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 30000.0f};
constexpr float kDelai[] = {1.0f, 20.0f, 50.0f, 70.0f, 100.0f, 200.0f, 500.0f, 700.0f, 1000.0f, 2000.0f, 3000.0f};
constexpr float kResFilter[] = {0.0f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 10.0f, 15.0f, 20.0f};
constexpr float kResFilterLadder[] = {0.0f, 1.0f, 5.0f, 12.0f, 17.0f, 19.0f, 19.2f, 19.6f, 19.8f, 19.99f, 20.0f};
// Seven points give six segments of 1/6, so x = 0.5 lands on point 3 and yields 300.
constexpr float kCoarseFiltre[] = {10.0f, 30.0f, 100.0f, 300.0f, 1000.0f, 3000.0f, 20000.0f};
// Also seven points; x = 0.5 lands on point 3, ratio 1.
constexpr float kNotchFreq[] = {0.25f, 0.3333333f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
constexpr float kDbGain[] = {-200.0f, -80.0f, -60.0f, -40.0f, -30.0f, -20.0f, -10.0f, 0.0f, 5.0f, 10.0f, 20.0f};

// Deduces the point count from the array's type, so a curve's segment count always matches its
// table; the curve keeps only a pointer, so the array must outlive it.
template<int Points> constexpr ConversionCurve curveOf(const float (&points)[Points])
{
    static_assert(Points >= 2, "a curve has at least one segment");
    return ConversionCurve{points, Points - 1};
}

// Ratio amounts of the sequencer's FM and their names: * 2, 3, 4, 6, 8, 16.
constexpr float kRatioTargets[] = {1.0f / 6.0f, 0.26416f, 1.0f / 3.0f, 0.430827f, 0.5f, 2.0f / 3.0f};
// Quantising bounds (tempo sync on): below the first, no modulation.
constexpr double kRatioQuantiseBounds[] = {0.0833, 0.215, 0.2987, 0.3804, 0.4654, 0.583};
// Snap windows (tempo sync off), open at both ends.
constexpr double kRatioSnapLow[] = {0.16166668, 0.25916, 0.32833335, 0.425827, 0.495, 0.6616667};
constexpr double kRatioSnapHigh[] = {0.17166667, 0.26916, 0.33833334, 0.435827, 0.505, 0.6716667};

constexpr float kTunedAmount = 0.11111f;          // stored as AmountToParam of this
constexpr float kTunedEngineAmount = 0.1111111f;  // one ninth, sent to the engine
}  // namespace

const ConversionCurve sTablePan = curveOf(kPan);
const ConversionCurve sTableWidth = curveOf(kWidth);
const ConversionCurve sTableWidthSeq = curveOf(kWidthSeq);
const ConversionCurve sTableFine = curveOf(kFine);
const ConversionCurve sTableCoarseLfo = curveOf(kCoarseLfo);
const ConversionCurve sTableAmount = curveOf(kAmount);
const ConversionCurve sTableAmountSym = curveOf(kAmountSym);
const ConversionCurve sTableSuiveur = curveOf(kSuiveur);
const ConversionCurve sTableNoise = curveOf(kNoise);
const ConversionCurve sTableRateSample = curveOf(kRateSample);
const ConversionCurve sTableDryWet = curveOf(kDryWet);
const ConversionCurve sTableEnvAtt = curveOf(kEnvAtt);
// Shared by ParamToEnvDecay and ParamToEnvRelease, so equal positions give equal times.
const ConversionCurve sTableEnvRel = curveOf(kEnvRel);
const ConversionCurve sTableDelai = curveOf(kDelai);
const ConversionCurve sTableResFilter = curveOf(kResFilter);
const ConversionCurve sTableResFilterLadder = curveOf(kResFilterLadder);
const ConversionCurve sTableCoarseFiltre = curveOf(kCoarseFiltre);
const ConversionCurve sTableNotchFreq = curveOf(kNotchFreq);
const ConversionCurve sTableDbGain = curveOf(kDbGain);

float EvaluateCurve(const ConversionCurve& curve, float x)
{
    const float* p = curve.points;
    const int n = curve.segments;
    // Returning here also keeps x = 1 out of the lookup, where k would equal n and p[k + 1] would
    // lie past the table.
    if (x >= 1.0f)
        return p[n];
    // Below 0 and not-a-number both read as the first point.
    if (!(x > 0.0f))
        return p[0];
    // With the eleven-point amount table (n = 10) and x = 0.25: t = 2.5, k = 2, f = 0.5, giving
    // 0.5 × 0.05 + 0.5 × 0.025 = 0.0375.
    const float t = x * static_cast<float>(n);
    int k = static_cast<int>(t);
    if (k > n - 1)  // cannot happen for x < 1; keeps the lookup inside the table
        k = n - 1;
    const float f = t - static_cast<float>(k);
    return f * p[k + 1] + (1.0f - f) * p[k];
}

float ParamToPanoramique(float x)
{
    return EvaluateCurve(sTablePan, x);
}
float ParamToWidth(float x)
{
    return EvaluateCurve(sTableWidth, x);
}
float ParamToWidthSeq(float x)
{
    return EvaluateCurve(sTableWidthSeq, x);
}
float ParamToFineTune(float x)
{
    return EvaluateCurve(sTableFine, x);
}
float ParamToCoarseTuneLfo(float x)
{
    return EvaluateCurve(sTableCoarseLfo, x);
}
float ParamToAmount(float x)
{
    return EvaluateCurve(sTableAmount, x);
}
float ParamToAmountSym(float x)
{
    return EvaluateCurve(sTableAmountSym, x);
}
float ParamToTempsSuiveur(float x)
{
    return EvaluateCurve(sTableSuiveur, x);
}
float ParamToCutOffNoise(float x)
{
    return EvaluateCurve(sTableNoise, x);
}
float ParamToRateSampleHold(float x)
{
    return EvaluateCurve(sTableRateSample, x);
}
float ParamToDryWet(float x)
{
    return EvaluateCurve(sTableDryWet, x);
}
float ParamToEnvAttack(float x)
{
    return EvaluateCurve(sTableEnvAtt, x);
}
float ParamToEnvDecay(float x)
{
    return EvaluateCurve(sTableEnvRel, x);
}
float ParamToEnvRelease(float x)
{
    return EvaluateCurve(sTableEnvRel, x);
}
float ParamToDelaiMs(float x)
{
    return EvaluateCurve(sTableDelai, x);
}
float ParamToResonnanceFiltre(float x)
{
    return EvaluateCurve(sTableResFilter, x);
}
float ParamToResonnanceFiltreLadder(float x)
{
    return EvaluateCurve(sTableResFilterLadder, x);
}
float ParamToCoarseFreqFiltre(float x)
{
    return EvaluateCurve(sTableCoarseFiltre, x);
}
float ParamToNotchFreq(float x)
{
    return EvaluateCurve(sTableNotchFreq, x);
}
float ParamTodBGain(float x)
{
    return EvaluateCurve(sTableDbGain, x);
}

float AmountToParam(float y)
{
    if (y >= 1.0f)
        return 1.0f;
    if (y < 0.0f)
        return 0.0f;
    const float* p = kAmount;
    // The first point above y picks the segment, so a y equal to a point is solved in the segment
    // starting there: y = 0.05 gives x = 0.3.
    for (int i = 1; i <= sTableAmount.segments; ++i)
    {
        if (y < p[i])
        {
            const float c = p[i];
            const float d = p[i - 1];
            // The factor 10 is the amount table's segment count, so each segment spans 0.1 of x;
            // it must follow kAmount if its length changes.
            const float e = (c - d) * 10.0f;
            // Rearranged from x = (i − 1)/10 + (y − d)/(10(c − d)). For y = 0.0375: i = 3, c =
            // 0.05, d = 0.025, e = 0.25, giving 0.15 + 0.1 = 0.25, the x that EvaluateCurve maps
            // back to 0.0375.
            return (1.0f / e) * y + (static_cast<float>(i - 1) * c - static_cast<float>(i) * d) / e;
        }
    }
    // Not a number, or above every point.
    return 0.0f;
}

// x = 0.45 first fails x ≥ b/16 at b = 8 and returns 1. x = 0.5 reaches b = 9 and returns 2. Any x
// at or above 15/16 returns 9, and not-a-number fails at b = 1 and returns −8.
float ParamToSyncLfo(float x)
{
    // Bands of 1/16: the first seven divide the tempo by 8..2, the eighth is
    // the tempo itself, the rest multiply it by 2..9.
    static constexpr float kBands[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int b = 1; b < 16; ++b)
    {
        if (!(x >= static_cast<float>(b) / 16.0f))
            return kBands[b - 1];
    }
    return kBands[15];
}

namespace {
bool tunedSnapApplies(float x, float jackValue)
{
    // Only an exact −1 on the jack and an x in 0..1, excluding 1 itself, qualify.
    if (jackValue != -1.0f || !(x >= 0.0f && x < 1.0f))
        return false;
    const double y = ParamToAmount(x);
    // On the amount curve's 0.1..0.2 segment this window corresponds to x between 0.41 and 0.412.
    return y > 0.11 && y < 0.112;
}
}  // namespace

float SnapTunedAmount(float x, float jackValue)
{
    // AmountToParam(0.11111) solves on that same segment to about 0.41111, so any x inside the
    // window moves to that one point.
    return tunedSnapApplies(x, jackValue) ? AmountToParam(kTunedAmount) : x;
}

float TunedAmountToEngine(float x, float jackValue)
{
    // The engine receives exactly one ninth rather than the curve's value near it.
    return tunedSnapApplies(x, jackValue) ? kTunedEngineAmount : ParamToAmount(x);
}

float SnapRatioAmount(float x, bool quantise)
{
    // The float result is widened to double before the bound comparisons.
    const double y = ParamToAmount(x);
    constexpr int kTargets = static_cast<int>(sizeof(kRatioTargets) / sizeof(kRatioTargets[0]));
    if (quantise)
    {
        // Below the first bound the stored value is 0, amount 0. Each later bound closes the band
        // of the previous target: y = 0.3 passes 0.215 and 0.2987, stops at 0.3804 and picks 1/3.
        // From 0.583 up, the last target, 2/3, is used.
        if (y < kRatioQuantiseBounds[0])
            return 0.0f;
        for (int i = 1; i < kTargets; ++i)
        {
            if (y < kRatioQuantiseBounds[i])
                return AmountToParam(kRatioTargets[i - 1]);
        }
        return AmountToParam(kRatioTargets[kTargets - 1]);
    }
    // Without quantising, only a y strictly inside one narrow window moves to that window's
    // target; any other y keeps x unchanged.
    for (int i = 0; i < kTargets; ++i)
    {
        if (y > kRatioSnapLow[i] && y < kRatioSnapHigh[i])
            return AmountToParam(kRatioTargets[i]);
    }
    return x;
}
