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

namespace vyr {

constexpr long kVoiesGroupe = 4;  // lanes per group

static_assert(kMaxVoices % kVoiesGroupe == 0, "lanes come in whole groups");

// The lane structures are used only at addresses aligned to 32 bytes: their
// rows are read four doubles at a time.

// Second-order sections with coefficients gliding toward their targets.
struct VoiesBiquad
{
    static constexpr long kN = kBlockLength;
    static constexpr long kPasse = 2;  // rows of history before the block

    alignas(32) double cur[5][kMaxVoices];  // {b0, b1, b2, a1, a2}, gliding
    alignas(32) double tgt[5][kMaxVoices];
    alignas(32) double x[kPasse + kN][kMaxVoices];  // x2, x1, then the block's input
    alignas(32) double y[kPasse + kN][kMaxVoices];  // y2, y1, then the block's output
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
void VersVoies(const float* const src[kVoiesGroupe], double (*rows)[kMaxVoices], long i);
void DepuisVoies(const double (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe]);
void DepuisVoies(const float (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe]);

// One block of `lanes` lanes (a multiple of kVoiesGroupe), smoother
// coefficient `k` per sample. Mode Scalaire is not accepted here.
void BiquadVoies(VoiesBiquad& b, long lanes, double k, ModeVoies mode);
// `c05` is the 0.5 ms smoother coefficient shared by the feedback, the
// peak follower and the scale.
void LadderVoies(VoiesLadder& l, long lanes, double c05, ModeVoies mode);

}  // namespace vyr
