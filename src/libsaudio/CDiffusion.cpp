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
constexpr float kDampGain = 0.6654375f;

}  // namespace

long CDiffusion::Init(ParamDiffusion* record, long initCode, long sampleRate)
{
    Fin();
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
        InitDefautDiffusion();
    }
    return 0;
}

long CDiffusion::TapSansBorne(double ms) const
{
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

float CDiffusion::TraiteTank(Tank& t, long wt)
{
    float* L = t.line.get();
    // In-place all-pass sections on two positions of the line; the flushes
    // keep a dying tail out of the denormal range.
    for (long s = 0; s < tankStages_; ++s)
    {
        const long i1 = (wt - t.t1[s]) & kTankMask;
        const long i2 = (wt - t.t2[s]) & kTankMask;
        const float p = L[i1];
        const float q = L[i2];
        const float v = vyr::Flush(q - t.gain[s] * p);
        L[i1] = vyr::Flush(p + t.gain[s] * v);
        L[i2] = v;
    }
    const float r = L[(wt - t.loopTap) & kTankMask];
    const float y = vyr::Flush(dampGain_ * r + damp2a_ * t.y1 - dampA2_ * t.y2);
    t.y2 = t.y1;
    t.y1 = y;
    L[(wt - t.writeTap) & kTankMask] += y;
    float out = 0.0f;
    for (long o = 0; o < outputTaps_; ++o)
        out += L[(wt - t.outTap[o]) & kTankMask] * t.outGain[o];
    return out;
}

void CDiffusion::GestionDiffusion(float* input)
{
    if (diffusion_ == nullptr)
        return;
    BufferAudio& out1 = *sorties_.Descripteur(0, 0);
    BufferAudio& out2 = *sorties_.Descripteur(1, 0);
    vyr::DeplaceHistorique(out1);
    vyr::DeplaceHistorique(out2);
    float* D = diffusion_.get();
    for (long i = 0; i < blockLength_; ++i)
    {
        const float x = input[i];
        D[w_] = x;
        float u = x;
        for (long s = 0; s < diffusionStages_; ++s)
            u = vyr::Flush(u + diffusionGain_[s] * D[(w_ - diffusionTap_[s]) & kDiffusionMask]);
        float f = u;
        if (coloured_ != 0)
        {
            f = vyr::Flush(b0_ * u + b1_ * u1_ + b2_ * u2_ - a1_ * f1_ - a2_ * f2_);
            u2_ = u1_;
            u1_ = u;
            f2_ = f1_;
            f1_ = f;
        }
        D[w_] = f;
        const float s = D[(w_ - diffusionOutTap_) & kDiffusionMask];
        tanks_[0].line[wt_] = s;
        tanks_[1].line[wt_] = s;
        const float a = TraiteTank(tanks_[0], wt_);
        const float b = TraiteTank(tanks_[1], wt_);
        out1.data[i] = a + s;
        out2.data[i] = b + s;
        wt_ = (wt_ + 1) & kTankMask;
        w_ = (w_ + 1) & kDiffusionMask;
    }
    ++blocks_;
}

BufferAudio* CDiffusion::GetAdrOutput(long type, long voice)
{
    (void)voice;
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
