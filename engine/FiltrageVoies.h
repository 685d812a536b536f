// The filter's per-sample recursions for many voices at once. Each voice is
// one lane: the state is laid out voice-major (row = sample or coefficient,
// column = lane), and groups of four lanes run side by side in vector
// registers (AVX when the processor has it, checked once; otherwise SSE2,
// two doubles per register). Every lane does the same operations in the same
// order as the one-voice code of CFiltrage, without fused multiply-add, so
// the results are the same bits.
//
// Threads: the rendering thread only. Nothing here allocates.
#pragma once

#include "EngineLimits.h"
#include "OutilsSignal.h"

namespace vyr {

constexpr long kVoiesGroupe = 4;  // lanes per group

static_assert(kMaxVoices % kVoiesGroupe == 0, "lanes come in whole groups");

// The lane structures are used only at addresses aligned to 32 bytes: their
// rows are read four doubles at a time.

// Second-order sections with coefficients gliding toward their targets.
// Column v is voice v, on every path: the coefficients and the first two
// rows of x and y (x2, x1, y2, y1) are the voice's state between blocks,
// the other rows the block's work.
struct VoiesBiquad
{
    static constexpr long kN = kBlockLength;
    static constexpr long kPasse = 2;  // rows of history before the block

    alignas(32) double cur[5][kMaxVoices];  // {b0, b1, b2, a1, a2}, gliding
    alignas(32) double tgt[5][kMaxVoices];
    alignas(32) double x[kPasse + kN][kMaxVoices];  // x2, x1, then the block's input
    alignas(32) double y[kPasse + kN][kMaxVoices];  // y2, y1, then the block's output
    alignas(32) long long voie[kMaxVoices];         // -1: the voice runs in the lanes this block
    alignas(32) long long seul[kMaxVoices];         // -1: settled on a target that is not finite
    alignas(32) double garde[5][kMaxVoices];        // coefficients of the others, kept over the lanes
};

// Four-pole ladders with a fixed coefficient set for the block and the peak
// limiter acting on the feedback.
struct VoiesLadder
{
    static constexpr long kN = kBlockLength;
    static constexpr long kPasse = 4;  // rows of history before the block

    alignas(32) double p[5][kMaxVoices];  // k-free denominator
    alignas(32) double nw[kMaxVoices];    // w^4
    alignas(32) double k[kMaxVoices];     // smoothed feedback
    alignas(32) double res[kMaxVoices];   // feedback asked for
    alignas(32) float peak[kMaxVoices];
    alignas(32) float scale[kMaxVoices];
    alignas(32) float scaleTarget[kMaxVoices];
    alignas(32) double x[kPasse + kN][kMaxVoices];  // x4, x3, x2, x1, then the block's input
    alignas(32) double y[kPasse + kN][kMaxVoices];  // y3, y2, y1, y0, then the block's states
    alignas(32) float out[kN][kMaxVoices];          // 2 y, the filter's output
};

// Second-order designs by the bilinear transform for many voices at once.
// The caller fills, per lane, the cutoff and quality and the prototype
// (m s^2 + o s + l) / (s^2 + e s + w^2) as multipliers of w/q and w^2 (with
// w the prewarped cutoff); the lanes look up the tangent, form the
// prototype, swap numerator and denominator for cuts and take the five
// coefficients {b0, b1, b2, a1, a2}, in the one-voice order of operations.
struct VoiesConception
{
    alignas(32) double fc[kMaxVoices];  // Hz, already limited
    alignas(32) double q[kMaxVoices];   // limited to 0.01 and up here
    alignas(32) double m[kMaxVoices];
    alignas(32) double oMul[kMaxVoices];     // o = oMul w/q where oSel, else 0
    alignas(32) double lMul[kMaxVoices];     // l = lMul w^2 where lSel, else 0
    alignas(32) double eMul[kMaxVoices];     // e = eMul w/q
    alignas(32) long long oSel[kMaxVoices];  // 0 or -1 (all bits set)
    alignas(32) long long lSel[kMaxVoices];
    alignas(32) long long swap[kMaxVoices];   // a cut: numerator and denominator change places
    alignas(32) long long pass[kMaxVoices];   // b0 = 1, the rest 0
    alignas(32) long long notee[kMaxVoices];  // -1: the lane's design is wanted
};

// Which code runs the lanes.
enum class ModeVoies
{
    Scalaire,  // one voice at a time (the reference)
    Sse2,
    Avx
};

// The fastest mode this processor runs.
ModeVoies MeilleurModeVoies();

// Four voices' blocks (kBlockLength floats each, any alignment) into the
// lanes i..i+3 of double rows, and back; the float conversion rounds as a
// cast does. A null source reads as zeros, a null destination is skipped.
// The filter's input mix: `count` (0..5) inputs times their levels, summed
// in input order, clipped to +-5, a sample that is not a number taken as 0,
// into kBlockLength floats. Mode Scalaire takes the SSE2 code, as below.
void MixeEntrees(const float* const sources[], const float levels[], long count, float* mixed, ModeVoies mode);

// Mode Scalaire takes the SSE2 code.
void VersVoies(const float* const src[kVoiesGroupe], double (*rows)[kMaxVoices], long i, ModeVoies mode);
void DepuisVoies(const double (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe], ModeVoies mode);
void DepuisVoies(const float (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe], ModeVoies mode);

// One block of `lanes` lanes (a multiple of kVoiesGroupe), smoother
// coefficient `k` per sample. Mode Scalaire is not accepted here.
void BiquadVoies(VoiesBiquad& b, long lanes, double k, ModeVoies mode);
// Designs `lanes` lanes (a multiple of kVoiesGroupe) at sample rate `fs`
// with the tangent table `tan` (over [0, pi/2]) into the rows `tgt`, in the
// lanes marked in `notee` only.
void ConceptionVoies(VoiesConception& c, long lanes, float fs, const TableDescr& tan, double (*tgt)[kMaxVoices],
                     ModeVoies mode);
// In the lanes marked in `voie`: coefficients within 1e-9 (relative) of
// their targets are set to them, and `seul` marks the lanes so settled on a
// target that is not finite (they keep their coefficients only on the
// one-voice path, as inf - inf is not 0); elsewhere `seul` is 0.
void PoseVoies(VoiesBiquad& b, long lanes);
// After the lanes ran: the marked lanes' last two inputs and outputs become
// their state, values in the denormal range flushed to 0.
void FinBiquadVoies(VoiesBiquad& b, long lanes);
// `c05` is the 0.5 ms smoother coefficient shared by the feedback, the
// peak follower and the scale.
void LadderVoies(VoiesLadder& l, long lanes, double c05, ModeVoies mode);

}  // namespace vyr
