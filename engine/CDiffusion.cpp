/*
 * Runs the reverb diffusion. A mono input is written into a short diffusion line, summed with
 * gained taps of that line's own past values and passed through a colour filter. The delayed
 * result feeds two tank lines, each with in-place all-pass sections and a damped loop that adds
 * back into the line, and each tank gives one output plus the shared diffused signal. Init
 * allocates the power-of-two lines and two output buffers, and InitDefautDiffusion turns the
 * millisecond tables into sample taps. GestionDiffusion splits each block into runs in which no
 * position wraps, then picks the SSE two-lane path, the fixed-size template or the general one.
 */
#include "CDiffusion.h"

#include "OutilsSignal.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// A power-of-two length lets the mask wrap negative indices too: for a line of 8, w = 3 and tap =
// 5 give (−2) & 7 = 6.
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

// One diffusion stage adds gain times the line value delay ms back.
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
// Each tank has its own table of all-pass tap pairs; the two tanks use slightly different times,
// so their outputs differ.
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
// The loop and write taps go through TapSansBorne, so they are not clamped to the tank length;
// their positions are still masked when used.
constexpr double kLoopMs[2] = {125.7, 126.7};
// A write tap of 0 makes the damped loop sample add onto the position where the diffused input was
// just stored.
constexpr double kWriteMs = 0.0;
constexpr StageMs kOutputTaps[2][2] = {{{20.1, 0.7f}, {79.3, 0.2f}}, {{21.3, 0.7f}, {80.1, 0.2f}}};
// Damping: a = 0.025, c = 0.7.
constexpr float kDamp2a = 0.05f;
constexpr float kDampA2 = 0.000625f;
constexpr float kDampGain = 0.6654375f;

}  // namespace

// Init first frees anything a previous Init allocated, so it can be called again.
long CDiffusion::Init(ParamDiffusion* record, long initCode, long sampleRate)
{
    Fin();
    // The block length comes from the record only with kInitCode; a value outside 1..kBlockLength,
    // such as 0, becomes kBlockLength.
    blockLength_ = initCode == kInitCode ? record->blockLength : kDefaultBlock;
    if (blockLength_ < 1 || blockLength_ > vyr::kBlockLength)
        blockLength_ = vyr::kBlockLength;
    users_ = 0;
    blocks_ = 0;
    ChgtFreq(static_cast<float>(sampleRate));
    // On a failed allocation Init returns 1 and leaves any lines already allocated in place until
    // Fin.
    if (!sorties_.Alloue(2, 0, 1))
        return 1;
    diffusion_ = vyr::AlloueTableau<float>(kDiffusionLength);
    tanks_[0].line = vyr::AlloueTableau<float>(kTankLength);
    tanks_[1].line = vyr::AlloueTableau<float>(kTankLength);
    if (diffusion_ == nullptr || tanks_[0].line == nullptr || tanks_[1].line == nullptr)
        return 1;
    // These maxima clamp the taps in TapDiffusion and TapTank.
    maxDiffusionMs_ = static_cast<float>(kDiffusionLength) * msPerSample_;
    maxTankMs_ = static_cast<float>(kTankLength) * msPerSample_;
    Efface();
    // It runs again here because the call inside ChgtFreq above came before the clamps were set.
    InitDefautDiffusion();
    // The lane path is decided once per Init.
    voies_ = VoiesDisponibles();
    return 0;
}

bool CDiffusion::VoiesDisponibles()
{
#if defined(__SSE2__)
    return true;  // part of every x86-64 processor
#else
    return false;
#endif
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
    // At 44100 Hz, this gives 44.1 samples per ms and about 0.0227 ms per sample.
    samplesPerMs_ = sampleRate / 1000.0f;
    msPerSample_ = 1.0f / samplesPerMs_;
    // The taps and the colour filter are in samples: they follow the rate at
    // once, not only at the next type change.
    InitDefautDiffusion();
}

// Only kCodeType has an effect; any other code returns 0 and changes nothing.
long CDiffusion::Parametrage(ParamDiffusion* record, long code)
{
    if (code == kCodeType)
    {
        reverbType_ = record->reverbType;
        InitDefautDiffusion();
    }
    return 0;
}

// Rounds to the nearest sample: 2.8 ms at 44.1 samples per ms gives 123.48 + 0.5, which truncates
// to 123.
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
    // Any other type keeps the taps and filter set last.
    if (reverbType_ != kTypeStandard)
        return;
    // Bilinear transform without prewarping, in single precision.
    const float y = 0.5f / sampleRate_;
    const float z = kDenC * y * y;
    const float m = kZeroW2 * y * y;
    const float d = kDenA + kDenB * y + z;
    // The numerator s² + w² is symmetric, so b0 and b2 are equal.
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

// The null checks let Efface run before the lines exist; it also resets both write positions and
// all filter history.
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

namespace {

// Samples from (w - tap) & mask to the end of a line of mask + 1 floats: how
// far a position that advances with w goes before it wraps to 0.
inline long AvantRetour(long w, long tap, long mask)
{
    // With mask 7, w = 6 and tap 0, the result is 8 − 6 = 2: positions 6 and 7, then a wrap.
    return mask + 1 - ((w - tap) & mask);
}

}  // namespace

// Takes the minimum room over every position a run touches. Each room is at least 1, so for count
// ≥ 1 the result is at least 1.
long CDiffusion::LongueurSansRetour(long count) const
{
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
        // wt_ is shared by both tanks, so their write-position bounds are the same.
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

// The pointers are valid for k below the length returned by LongueurSansRetour.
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

// A non-negative kStages or kTaps fixes that count at compile time; −1 takes the runtime count
// passed in.
template<long kStages, long kTaps>
float CDiffusion::TraiteTank(Tank& t, const PositionsRun& p, long k, long stages, long taps)
{
    if (kStages >= 0)
        stages = kStages;
    if (kTaps >= 0)
        taps = kTaps;
    // In-place all-pass sections on two positions of the line; the flushes
    // keep a dying tail out of the denormal range.
    for (long s = 0; s < stages; ++s)
    {
        const float p1 = p.a1[s][k];
        const float q = p.a2[s][k];
        // For each all-pass section, v = q − g·p and p' = p + g·v. With g = 0.5, p = 1 and q = 0,
        // this gives v = −0.5 and p' = 0.75.
        const float v = vyr::Flush(q - t.gain[s] * p1);
        p.a1[s][k] = vyr::Flush(p1 + t.gain[s] * v);
        p.a2[s][k] = v;
    }
    // The loop is read after the stages, so it sees anything they wrote at this sample. The damped
    // value is added into the write position, and each tank keeps its own y1 and y2.
    const float r = p.boucle[k];
    const float y = vyr::Flush(dampGain_ * r + damp2a_ * t.y1 - dampA2_ * t.y2);
    t.y2 = t.y1;
    t.y1 = y;
    p.ecriture[k] += y;
    float out = 0.0f;
    // The output taps are read after the stages and the loop have written this sample.
    for (long o = 0; o < taps; ++o)
        out += p.sortie[o][k] * t.outGain[o];
    return out;
}

template<long kStages, long kTaps> void CDiffusion::TraiteRun(const float* input, float* out1, float* out2, long count)
{
    // No position used in this run wraps, so each is a pointer that advances
    // with the sample index.
    float* D = diffusion_.get();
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
        // The raw input is stored first so that a zero tap reads it; it is then replaced by the
        // filtered value below.
        dw[k] = x;
        float u = x;
        for (long s = 0; s < diffusionStages_; ++s)
            u = vyr::Flush(u + diffusionGain_[s] * dTap[s][k]);
        float f = u;
        // When not coloured, u is stored unchanged and the filter history stays frozen.
        if (coloured_ != 0)
        {
            f = vyr::Flush(b0_ * u + b1_ * u1_ + b2_ * u2_ - a1_ * f1_ - a2_ * f2_);
            u2_ = u1_;
            u1_ = u;
            f2_ = f1_;
            f1_ = f;
        }
        dw[k] = f;
        // Both tanks receive the same diffused sample, which is also added directly to both
        // outputs.
        const float s = dOut[k];
        p0.entree[k] = s;
        p1.entree[k] = s;
        const float a = TraiteTank<kStages, kTaps>(tanks_[0], p0, k, tankStages_, outputTaps_);
        const float b = TraiteTank<kStages, kTaps>(tanks_[1], p1, k, tankStages_, outputTaps_);
        out1[k] = a + s;
        out2[k] = b + s;
    }
    // Both write positions advance only after the whole run, masked to their line lengths.
    wt_ = (wt_ + count) & kTankMask;
    w_ = (w_ + count) & kDiffusionMask;
}

#if defined(__SSE2__)

namespace {

// Tank 0's value in lane 0, tank 1's in lane 1.
inline __m128 Paire(const float* a, const float* b)
{
    // The upper two lanes are zero.
    return _mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b));
}

inline void RangePaire(float* a, float* b, __m128 x)
{
    _mm_store_ss(a, x);
    _mm_store_ss(b, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
}

// vyr::Flush in each lane.
inline __m128 FlushPaire(__m128 y, __m128 flush)
{
    return _mm_sub_ps(_mm_add_ps(y, flush), flush);
}

}  // namespace

// It assumes all stages, the colour filter and the standard counts; GestionDiffusion checks these
// before calling it.
void CDiffusion::TraiteRunVoies(const float* input, float* out1, float* out2, long count)
{
    // The diffusion line and colour filter as in TraiteRun (all stages, the
    // filter on), their coefficients and history in locals; each lane of the
    // tanks does the one-tank arithmetic in the same order, and each tank's
    // positions are read and written in its own order.
    float* D = diffusion_.get();
    float* const dw = D + w_;
    const float* const dOut = D + ((w_ - diffusionOutTap_) & kDiffusionMask);
    const float* dTap[kMaxDiffusionStages] = {};
    float dGain[kMaxDiffusionStages] = {};
    for (long s = 0; s < kMaxDiffusionStages; ++s)
    {
        dTap[s] = D + ((w_ - diffusionTap_[s]) & kDiffusionMask);
        dGain[s] = diffusionGain_[s];
    }
    // The coefficients and filter history are held in locals and written back after the loop.
    const float cb0 = b0_, cb1 = b1_, cb2 = b2_, ca1 = a1_, ca2 = a2_;
    float u1 = u1_, u2 = u2_, f1 = f1_, f2 = f2_;
    PositionsRun p0, p1;
    PositionsTank(tanks_[0], p0);
    PositionsTank(tanks_[1], p1);
    Tank& t0 = tanks_[0];
    Tank& t1 = tanks_[1];
    __m128 gain[kMaxTankStages];
    for (long s = 0; s < kMaxTankStages; ++s)
        gain[s] = _mm_setr_ps(t0.gain[s], t1.gain[s], 0.0f, 0.0f);
    __m128 outGain[kMaxOutputTaps];
    for (long o = 0; o < kMaxOutputTaps; ++o)
        outGain[o] = _mm_setr_ps(t0.outGain[o], t1.outGain[o], 0.0f, 0.0f);
    const __m128 dampGain = _mm_set1_ps(dampGain_);
    const __m128 damp2a = _mm_set1_ps(damp2a_);
    const __m128 dampA2 = _mm_set1_ps(dampA2_);
    const __m128 flush = _mm_set1_ps(vyr::ConstanteFlush());
    __m128 y1 = _mm_setr_ps(t0.y1, t1.y1, 0.0f, 0.0f);
    __m128 y2 = _mm_setr_ps(t0.y2, t1.y2, 0.0f, 0.0f);
    for (long k = 0; k < count; ++k)
    {
        const float x = input[k];
        dw[k] = x;
        float u = x;
        for (long s = 0; s < kMaxDiffusionStages; ++s)
            u = vyr::Flush(u + dGain[s] * dTap[s][k]);
        const float f = vyr::Flush(cb0 * u + cb1 * u1 + cb2 * u2 - ca1 * f1 - ca2 * f2);
        u2 = u1;
        u1 = u;
        f2 = f1;
        f1 = f;
        dw[k] = f;
        const float s = dOut[k];
        p0.entree[k] = s;
        p1.entree[k] = s;
        // The stages run in the same order as in TraiteTank, so each lane follows the one-tank
        // arithmetic.
        for (long st = 0; st < kMaxTankStages; ++st)
        {
            float* const a0 = p0.a1[st] + k;
            float* const a1 = p1.a1[st] + k;
            float* const b0 = p0.a2[st] + k;
            float* const b1 = p1.a2[st] + k;
            const __m128 p = Paire(a0, a1);
            const __m128 q = Paire(b0, b1);
            const __m128 v = FlushPaire(_mm_sub_ps(q, _mm_mul_ps(gain[st], p)), flush);
            const __m128 np = FlushPaire(_mm_add_ps(p, _mm_mul_ps(gain[st], v)), flush);
            _mm_store_ss(a0, np);
            _mm_store_ss(b0, v);
            _mm_store_ss(a1, _mm_shuffle_ps(np, np, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_store_ss(b1, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        }
        // As in TraiteTank, the loop is read after the stages and added into the write position
        // afterwards.
        const __m128 r = Paire(p0.boucle + k, p1.boucle + k);
        const __m128 y = FlushPaire(
            _mm_sub_ps(_mm_add_ps(_mm_mul_ps(dampGain, r), _mm_mul_ps(damp2a, y1)), _mm_mul_ps(dampA2, y2)), flush);
        y2 = y1;
        y1 = y;
        RangePaire(p0.ecriture + k, p1.ecriture + k, _mm_add_ps(Paire(p0.ecriture + k, p1.ecriture + k), y));
        __m128 out = _mm_setzero_ps();
        for (long o = 0; o < kMaxOutputTaps; ++o)
            out = _mm_add_ps(out, _mm_mul_ps(Paire(p0.sortie[o] + k, p1.sortie[o] + k), outGain[o]));
        // The shared diffused sample is added to both lanes.
        const __m128 sortie = _mm_add_ps(out, _mm_set1_ps(s));
        RangePaire(out1 + k, out2 + k, sortie);
    }
    u1_ = u1;
    u2_ = u2;
    f1_ = f1;
    f2_ = f2;
    // Lane 0 goes back to tank 0 and lane 1 to tank 1.
    t0.y1 = _mm_cvtss_f32(y1);
    t1.y1 = _mm_cvtss_f32(_mm_shuffle_ps(y1, y1, _MM_SHUFFLE(1, 1, 1, 1)));
    t0.y2 = _mm_cvtss_f32(y2);
    t1.y2 = _mm_cvtss_f32(_mm_shuffle_ps(y2, y2, _MM_SHUFFLE(1, 1, 1, 1)));
    wt_ = (wt_ + count) & kTankMask;
    w_ = (w_ + count) & kDiffusionMask;
}

#else

void CDiffusion::TraiteRunVoies(const float* input, float* out1, float* out2, long count)
{
    // Without SSE2 this is the fixed-size template; VoiesDisponibles returns false there, so
    // GestionDiffusion does not select it.
    TraiteRun<kMaxTankStages, kMaxOutputTaps>(input, out1, out2, count);
}

#endif

void CDiffusion::GestionDiffusion(float* input)
{
    // Before a successful Init or after Fin, the outputs are left untouched.
    if (diffusion_ == nullptr)
        return;
    BufferAudio& out1 = *sorties_.Descripteur(0, 0);
    BufferAudio& out2 = *sorties_.Descripteur(1, 0);
    // DeplaceHistorique runs on each output before the block overwrites its data.
    vyr::DeplaceHistorique(out1);
    vyr::DeplaceHistorique(out2);
    // The block goes in runs over which no line position wraps (one run
    // mostly; a tap crosses the end of its line once per line length).
    const bool standard = tankStages_ == kMaxTankStages && outputTaps_ == kMaxOutputTaps;
    // The lane path needs every stage count at its maximum and the colour filter on.
    const bool lanes = voies_ && standard && diffusionStages_ == kMaxDiffusionStages && coloured_ != 0;
    for (long i = 0; i < blockLength_;)
    {
        // n is at least 1, so the loop always advances.
        const long n = LongueurSansRetour(blockLength_ - i);
        if (lanes)
            TraiteRunVoies(input + i, out1.data + i, out2.data + i, n);
        else if (standard)
            TraiteRun<kMaxTankStages, kMaxOutputTaps>(input + i, out1.data + i, out2.data + i, n);
        else
            TraiteRun<-1, -1>(input + i, out1.data + i, out2.data + i, n);
        i += n;
    }
    ++blocks_;
}

// Types 1 and 2 give outputs 0 and 1, the voice is ignored, and each successful call counts one
// user.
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
    // The count never drops below 0; any other type is ignored.
    if ((type == 1 || type == 2) && users_ > 0)
        --users_;
}
