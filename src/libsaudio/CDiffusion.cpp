/*
 * Produces two reverb outputs from one input block. Init allocates the output bank and three rings
 * whose power-of-two lengths let every position wrap by masking, then InitDefautDiffusion turns
 * the millisecond tables into sample taps and colour-filter coefficients. For each block
 * GestionDiffusion splits the work into runs over which no position wraps. Each run passes the
 * input through a recursive diffusion line and the colour filter, then sends the same diffused
 * sample into both tanks, whose all-pass sections, damped loop and output taps give one output
 * each. The positions w_ and wt_ carry over from block to block.
 */
#include "CDiffusion.h"

#include "OutilsSignal.h"

#include <cstring>

namespace {

constexpr long kDiffusionMask = CDiffusion::kDiffusionLength - 1;
constexpr long kTankMask = CDiffusion::kTankLength - 1;
static_assert((CDiffusion::kDiffusionLength & kDiffusionMask) == 0, "line lengths are powers of two");
static_assert((CDiffusion::kTankLength & kTankMask) == 0, "line lengths are powers of two");

// Defaults of an Init without a record.
constexpr long kDefaultBlock = 44;

// Type 6: colour filter H(s) = (s^2 + kZeroW2) / (kDenA s^2 + kDenB s + kDenC),
// poles at 560 Hz with a Q of 5, zeros at 1120 Hz.
constexpr float kZeroW2 = 49521730.0f;
constexpr float kDenA = 5.623413f;
constexpr float kDenB = 3957.2898f;
constexpr float kDenC = 69620280.0f;

struct StageMs
{
    double delay;
    float gain;
};
constexpr StageMs kDiffusionStages[3] = {{2.8, 0.1f}, {5.8, 0.15f}, {9.3, 0.2f}};
constexpr double kDiffusionOutMs = 10.1;

struct TankStageMs
{
    double t1, t2;
    float gain;
};
constexpr TankStageMs kTankStages[2][8] = {
    {{0.6, 18.3, 0.1f},
     {0.7, 4.1, 0.2f},
     {4.9, 7.8, 0.1f},
     {8.9, 16.8, 0.1f},
     {18.1, 80.1, 0.5f},
     {19.7, 31.5, 0.1f},
     {41.8, 59.5, 0.1f},
     {61.8, 79.5, 0.2f}},
    {{0.7, 18.1, 0.1f},
     {0.8, 4.3, 0.2f},
     {4.9, 7.5, 0.1f},
     {7.9, 16.5, 0.1f},
     {17.1, 81.1, 0.5f},
     {18.7, 30.7, 0.1f},
     {42.3, 58.9, 0.1f},
     {59.3, 80.9, 0.2f}},
};
constexpr double kLoopMs[2] = {125.7, 126.7};
constexpr double kWriteMs = 0.0;
constexpr StageMs kOutputTaps[2][2] = {{{20.1, 0.7f}, {79.3, 0.2f}}, {{21.3, 0.7f}, {80.1, 0.2f}}};
// Damping: a = 0.025, c = 0.7.
constexpr float kDamp2a = 0.05f;
constexpr float kDampA2 = 0.000625f;
// kDampGain is c(1 - a)^2 = 0.7 x 0.950625, so the loop filter y = kDampGain r + 2a y1 - a^2 y2,
// with both poles at a, has a DC gain of exactly c: 0.6654375 / (1 - 0.05 + 0.000625) = 0.7.
constexpr float kDampGain = 0.6654375f;

}  // namespace

long CDiffusion::Init(ParamDiffusion* record, long initCode, long sampleRate)
{
    // Fin comes first, so a second Init releases the previous bank and lines before it allocates
    // new ones.
    Fin();
    // The record's length counts only with init code 1; any length outside 1..kBlockLength, such
    // as 0, becomes kBlockLength.
    blockLength_ = initCode == 1 ? record->blockLength : kDefaultBlock;
    if (blockLength_ < 1 || blockLength_ > vyr::kBlockLength)
        blockLength_ = vyr::kBlockLength;
    users_ = 0;
    blocks_ = 0;
    ChgtFreq(static_cast<float>(sampleRate));
    if (!sorties_.Alloue(2, 0, 1))
        return 1;
    diffusion_ = vyr::AlloueTableau<float>(kDiffusionLength);
    tanks_[0].line = vyr::AlloueTableau<float>(kTankLength);
    tanks_[1].line = vyr::AlloueTableau<float>(kTankLength);
    if (diffusion_ == nullptr || tanks_[0].line == nullptr || tanks_[1].line == nullptr)
        return 1;
    maxDiffusionMs_ = static_cast<float>(kDiffusionLength) * msPerSample_;
    maxTankMs_ = static_cast<float>(kTankLength) * msPerSample_;
    Efface();
    // This is called again because the earlier call made through ChgtFreq clamped taps before
    // maxDiffusionMs_ and maxTankMs_ held this rate's limits.
    InitDefautDiffusion();
    return 0;
}

void CDiffusion::Fin()
{
    sorties_.Libere();
    diffusion_.reset();
    for (Tank& t : tanks_)
        t.line.reset();
}

void CDiffusion::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
    samplesPerMs_ = sampleRate / 1000.0f;
    msPerSample_ = 1.0f / samplesPerMs_;
    // The taps and the colour filter are in samples: they follow the rate at
    // once, not only at the next type change.
    InitDefautDiffusion();
}

long CDiffusion::Parametrage(ParamDiffusion* record, long code)
{
    if (code == kCodeType)
    {
        reverbType_ = record->reverbType;
        // Only kTypeStandard sets taps and coefficients; for any other type InitDefautDiffusion
        // returns early, so the last standard setup stays in force. ChgtFreq behaves the same way.
        InitDefautDiffusion();
    }
    return 0;
}

long CDiffusion::TapSansBorne(double ms) const
{
    // Rounds to the nearest sample: at 44100 Hz, 2.8 ms is 123.48 samples, plus 0.5, truncated to
    // 123.
    return static_cast<long>(static_cast<double>(samplesPerMs_) * ms + 0.5);
}

long CDiffusion::TapDiffusion(double ms) const
{
    return TapSansBorne(ms < maxDiffusionMs_ ? ms : maxDiffusionMs_);
}

long CDiffusion::TapTank(double ms) const
{
    return TapSansBorne(ms < maxTankMs_ ? ms : maxTankMs_);
}

void CDiffusion::InitDefautDiffusion()
{
    if (reverbType_ != kTypeStandard)
        return;
    // Bilinear transform without prewarping, in single precision.
    const float y = 0.5f / sampleRate_;
    // With y = 1/(2 fs), the substitution s = (1 - z^-1)/(y(1 + z^-1)) gives these coefficients,
    // each divided by d so that a0 is 1. At 44100 Hz, z is about 0.00895, m about 0.00637 and d
    // about 5.677. At DC the digital gain is m/z, which equals the analog kZeroW2/kDenC, about
    // 0.71.
    const float z = kDenC * y * y;
    const float m = kZeroW2 * y * y;
    const float d = kDenA + kDenB * y + z;
    b0_ = b2_ = (1.0f + m) / d;
    b1_ = 2.0f * (m - 1.0f) / d;
    a1_ = 2.0f * (z - kDenA) / d;
    a2_ = (kDenA - kDenB * y + z) / d;
    coloured_ = 1;

    diffusionStages_ = kMaxDiffusionStages;
    for (long s = 0; s < kMaxDiffusionStages; ++s)
    {
        diffusionTap_[s] = TapDiffusion(kDiffusionStages[s].delay);
        diffusionGain_[s] = kDiffusionStages[s].gain;
    }
    diffusionOutTap_ = TapDiffusion(kDiffusionOutMs);

    tankStages_ = kMaxTankStages;
    outputTaps_ = kMaxOutputTaps;
    for (long n = 0; n < 2; ++n)
    {
        Tank& t = tanks_[n];
        for (long s = 0; s < kMaxTankStages; ++s)
        {
            t.t1[s] = TapTank(kTankStages[n][s].t1);
            t.t2[s] = TapTank(kTankStages[n][s].t2);
            t.gain[s] = kTankStages[n][s].gain;
        }
        // The loop and write taps skip TapTank's clamp; at 44100 Hz the 125.7 ms loop comes to
        // 5543 samples.
        t.loopTap = TapSansBorne(kLoopMs[n]);
        t.writeTap = TapSansBorne(kWriteMs);
        for (long o = 0; o < kMaxOutputTaps; ++o)
        {
            t.outTap[o] = TapTank(kOutputTaps[n][o].delay);
            t.outGain[o] = kOutputTaps[n][o].gain;
        }
    }
    damp2a_ = kDamp2a;
    dampA2_ = kDampA2;
    dampGain_ = kDampGain;
}

void CDiffusion::Efface()
{
    // Clears the outputs, the lines, the filter states and both positions. Only Init calls it, so
    // a change of rate or type keeps what the lines hold.
    sorties_.EffaceTout();
    if (diffusion_ != nullptr)
        std::memset(diffusion_.get(), 0, sizeof(float) * kDiffusionLength);
    for (Tank& t : tanks_)
    {
        if (t.line != nullptr)
            std::memset(t.line.get(), 0, sizeof(float) * kTankLength);
        t.y1 = t.y2 = 0.0f;
    }
    u1_ = u2_ = f1_ = f2_ = 0.0f;
    w_ = wt_ = 0;
}

namespace {

// Samples from (w - tap) & mask to the end of a line of mask + 1 floats: how
// far a position that advances with w goes before it wraps to 0.
inline long AvantRetour(long w, long tap, long mask)
{
    // Example: in a line of 8 (mask 7) with w 6 and tap 2, the position is 4, so 4 samples remain.
    // The result is never below 1.
    return mask + 1 - ((w - tap) & mask);
}

}  // namespace

long CDiffusion::LongueurSansRetour(long count) const
{
    // Returns the minimum over every position the run reads or writes, capped at count. Each term
    // is at least 1, so the loop in GestionDiffusion always advances.
    long n = count;
    auto borne = [&n](long room) {
        if (room < n)
            n = room;
    };
    borne(AvantRetour(w_, 0, kDiffusionMask));
    borne(AvantRetour(w_, diffusionOutTap_, kDiffusionMask));
    for (long s = 0; s < diffusionStages_; ++s)
        borne(AvantRetour(w_, diffusionTap_[s], kDiffusionMask));
    for (const Tank& t : tanks_)
    {
        borne(AvantRetour(wt_, 0, kTankMask));
        borne(AvantRetour(wt_, t.loopTap, kTankMask));
        borne(AvantRetour(wt_, t.writeTap, kTankMask));
        for (long s = 0; s < tankStages_; ++s)
        {
            borne(AvantRetour(wt_, t.t1[s], kTankMask));
            borne(AvantRetour(wt_, t.t2[s], kTankMask));
        }
        for (long o = 0; o < outputTaps_; ++o)
            borne(AvantRetour(wt_, t.outTap[o], kTankMask));
    }
    return n;
}

void CDiffusion::PositionsTank(const Tank& t, PositionsRun& p) const
{
    float* L = t.line.get();
    auto at = [this, L](long tap) { return L + ((wt_ - tap) & kTankMask); };
    p.entree = at(0);
    for (long s = 0; s < tankStages_; ++s)
    {
        p.a1[s] = at(t.t1[s]);
        p.a2[s] = at(t.t2[s]);
    }
    p.boucle = at(t.loopTap);
    p.ecriture = at(t.writeTap);
    for (long o = 0; o < outputTaps_; ++o)
        p.sortie[o] = at(t.outTap[o]);
}

template<long kStages, long kTaps>
float CDiffusion::TraiteTank(Tank& t, const PositionsRun& p, long k, long stages, long taps)
{
    // A non-negative template count replaces the runtime one, so the standard instantiation runs
    // with fixed loop counts; -1 keeps the counts passed in.
    if (kStages >= 0)
        stages = kStages;
    if (kTaps >= 0)
        taps = kTaps;
    // In-place all-pass sections on two positions of the line; the flushes
    // keep a dying tail out of the denormal range.
    for (long s = 0; s < stages; ++s)
    {
        // Each section is an all-pass across two line positions: v = q - g p1 is stored at the
        // second and p1 + g v at the first, so the section's state lives in the line itself.
        const float p1 = p.a1[s][k];
        const float q = p.a2[s][k];
        const float v = vyr::Flush(q - t.gain[s] * p1);
        p.a1[s][k] = vyr::Flush(p1 + t.gain[s] * v);
        p.a2[s][k] = v;
    }
    const float r = p.boucle[k];
    const float y = vyr::Flush(dampGain_ * r + damp2a_ * t.y1 - dampA2_ * t.y2);
    t.y2 = t.y1;
    t.y1 = y;
    // With a write tap of 0 this is the entrance, which TraiteRun filled just before this call.
    // The += therefore adds the loop feedback to the new input; in the other order the input would
    // overwrite the feedback.
    p.ecriture[k] += y;
    float out = 0.0f;
    for (long o = 0; o < taps; ++o)
        out += p.sortie[o][k] * t.outGain[o];
    return out;
}

template<long kStages, long kTaps> void CDiffusion::TraiteRun(const float* input, float* out1, float* out2, long count)
{
    // No position used in this run wraps, so each is a pointer that advances
    // with the sample index.
    float* D = diffusion_.get();
    // dw is written twice per sample. It first gets x, so a diffusion tap rounded to 0 reads the
    // current input. It then gets the filtered value, which makes the line recursive, since later
    // taps read f and not x.
    float* const dw = D + w_;
    const float* const dOut = D + ((w_ - diffusionOutTap_) & kDiffusionMask);
    const float* dTap[kMaxDiffusionStages] = {};
    for (long s = 0; s < diffusionStages_; ++s)
        dTap[s] = D + ((w_ - diffusionTap_[s]) & kDiffusionMask);
    PositionsRun p0, p1;
    PositionsTank(tanks_[0], p0);
    PositionsTank(tanks_[1], p1);
    for (long k = 0; k < count; ++k)
    {
        const float x = input[k];
        dw[k] = x;
        float u = x;
        for (long s = 0; s < diffusionStages_; ++s)
            u = vyr::Flush(u + diffusionGain_[s] * dTap[s][k]);
        float f = u;
        if (coloured_ != 0)
        {
            f = vyr::Flush(b0_ * u + b1_ * u1_ + b2_ * u2_ - a1_ * f1_ - a2_ * f2_);
            u2_ = u1_;
            u1_ = u;
            f2_ = f1_;
            f1_ = f;
        }
        dw[k] = f;
        // The diffusion output tap feeds both tanks and is also added straight to both outputs.
        const float s = dOut[k];
        p0.entree[k] = s;
        p1.entree[k] = s;
        const float a = TraiteTank<kStages, kTaps>(tanks_[0], p0, k, tankStages_, outputTaps_);
        const float b = TraiteTank<kStages, kTaps>(tanks_[1], p1, k, tankStages_, outputTaps_);
        out1[k] = a + s;
        out2[k] = b + s;
    }
    // The positions advance once per run, after both tanks, because both tanks index by the same
    // wt_.
    wt_ = (wt_ + count) & kTankMask;
    w_ = (w_ + count) & kDiffusionMask;
}

void CDiffusion::GestionDiffusion(float* input)
{
    if (diffusion_ == nullptr)
        return;
    BufferAudio& out1 = *sorties_.Descripteur(0, 0);
    BufferAudio& out2 = *sorties_.Descripteur(1, 0);
    // The history shift comes before this block's samples are written into out1 and out2.
    vyr::DeplaceHistorique(out1);
    vyr::DeplaceHistorique(out2);
    // The block goes in runs over which no line position wraps (one run
    // mostly; a tap crosses the end of its line once per line length).
    const bool standard = tankStages_ == kMaxTankStages && outputTaps_ == kMaxOutputTaps;
    for (long i = 0; i < blockLength_;)
    {
        const long n = LongueurSansRetour(blockLength_ - i);
        if (standard)
            TraiteRun<kMaxTankStages, kMaxOutputTaps>(input + i, out1.data + i, out2.data + i, n);
        else
            TraiteRun<-1, -1>(input + i, out1.data + i, out2.data + i, n);
        i += n;
    }
    ++blocks_;
}

BufferAudio* CDiffusion::GetAdrOutput(long type, long voice)
{
    (void)voice;
    // The voice is ignored: type 1 maps to output 0, type 2 to output 1, and one counter covers
    // both.
    if (type != 1 && type != 2)
        return nullptr;
    ++users_;
    return sorties_.Descripteur(type - 1, 0);
}

void CDiffusion::LibereAdrOutput(long type, long voice)
{
    (void)voice;
    if ((type == 1 || type == 2) && users_ > 0)
        --users_;
}
