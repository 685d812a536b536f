// Conversion curves: turn a normalised parameter value 0..1 into engine
// units (Hz, ms, dB, ratios, amounts). Each curve is a short table of points
// spread evenly over 0..1, evaluated piecewise-linearly in single precision.
// Stored snap values depend on these results bit for bit, so the arithmetic
// must not change.
//
// Thread-safety: constant tables and pure functions; any thread, the audio
// thread included (constant time, no allocation).
#pragma once

/// A constant curve: N + 1 points for N segments.
struct ConversionCurve
{
    const float* points;
    int segments;
};

extern const ConversionCurve sTablePan;
extern const ConversionCurve sTableWidth;
extern const ConversionCurve sTableWidthSeq;
extern const ConversionCurve sTableFine;
extern const ConversionCurve sTableCoarseLfo;
extern const ConversionCurve sTableAmount;
extern const ConversionCurve sTableAmountSym;
extern const ConversionCurve sTableSuiveur;
extern const ConversionCurve sTableNoise;
extern const ConversionCurve sTableRateSample;
extern const ConversionCurve sTableDryWet;
extern const ConversionCurve sTableEnvAtt;
extern const ConversionCurve sTableEnvRel;
extern const ConversionCurve sTableDelai;
extern const ConversionCurve sTableResFilter;
extern const ConversionCurve sTableResFilterLadder;
extern const ConversionCurve sTableCoarseFiltre;
extern const ConversionCurve sTableNotchFreq;
extern const ConversionCurve sTableDbGain;

/// Evaluates a curve at x: p[0] below 0 (and for not-a-number), p[N] at 1
/// or more, linear between neighbouring points otherwise.
float EvaluateCurve(const ConversionCurve& curve, float x);

float ParamToPanoramique(float x);             ///< pan position 0..1
float ParamToWidth(float x);                   ///< pulse width, 0.95 down to 0.02
float ParamToWidthSeq(float x);                ///< sequencer pulse width
float ParamToFineTune(float x);                ///< frequency ratio, -1..+1 semitone
float ParamToCoarseTuneLfo(float x);           ///< Hz, 0.03..30
float ParamToAmount(float x);                  ///< amount 0..1
float ParamToAmountSym(float x);               ///< amount -1..1
float ParamToTempsSuiveur(float x);            ///< ms, 0.01..5000
float ParamToCutOffNoise(float x);             ///< noise colour coefficient
float ParamToRateSampleHold(float x);          ///< Hz, 0.001..100
float ParamToDryWet(float x);                  ///< mix 0..1
float ParamToEnvAttack(float x);               ///< ms, 0.5..10000
float ParamToEnvDecay(float x);                ///< ms, 1..30000
float ParamToEnvRelease(float x);              ///< ms, 1..30000
float ParamToDelaiMs(float x);                 ///< ms, 1..3000
float ParamToResonnanceFiltre(float x);        ///< resonance 0..20
float ParamToResonnanceFiltreLadder(float x);  ///< resonance 0..20, 24 dB filter
float ParamToCoarseFreqFiltre(float x);        ///< Hz, 10..20000
float ParamToNotchFreq(float x);               ///< frequency ratio 0.25..4
float ParamTodBGain(float x);                  ///< dB, -200..20

/// Inverse of the amount curve: the normalised value whose amount is y.
float AmountToParam(float y);

/// Tempo band of x in 16 bands: -8..-2 divide the host tempo, 1 is the
/// tempo itself, 2..9 multiply it.
float ParamToSyncLfo(float x);

/// Tuned filter modulation: while the input's jack holds its normalled
/// source (exactly -1), an amount just around 1/9 snaps to exactly 1/9.
/// Returns the value to store.
float SnapTunedAmount(float x, float jackValue);

/// Engine amount sent for the tuned filter modulation: one ninth while the
/// snap condition holds, else ParamToAmount(x).
float TunedAmountToEngine(float x, float jackValue);

/// Frequency-ratio amounts of the sequencer's FM: quantised to the ratio
/// amounts while `quantise` (tempo sync) is on, else snapped only when close
/// to one. Returns the value to store.
float SnapRatioAmount(float x, bool quantise);
