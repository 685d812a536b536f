#include "COscillateur.h"

#include "TablesPartagees.h"

#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VYR_OSC_AVX 1
#endif

namespace {

constexpr long kMask = COscillateur::kRing - 1;
constexpr long kN = vyr::kBlockLength;
constexpr long kH = vyr::kHistoryLength;
constexpr long kLen = kN + kH;

// Holds a logistic-map value inside (0, 1): values that collapsed onto an end
// are pushed back in, so the generator never sticks at 0 or 1.
double Borne01(double x, double low)
{
    if (x < low)
        return 1e-6;
    if (x > 0.9999999999999)
        return 0.999999;
    return x;
}

float Clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Ring slots move in groups of four: the block, the latency and the ring are
// multiples of four, so the read slot (advanced a block at a time from 0) is
// too, and no group straddles the end of the ring.
constexpr long kQuatre = 4;
static_assert(kN % kQuatre == 0 && COscillateur::kLatency % kQuatre == 0 && COscillateur::kRing % kQuatre == 0,
              "ring slots move in groups of four");

// Copies one block from a ring starting at slot r.
template<typename T> void LitAnneau(T* dst, const T* ring, long r)
{
    for (long n = 0; n < kN; n += kQuatre)
    {
        const T* src = ring + ((r + n) & kMask);
        for (long k = 0; k < kQuatre; ++k)
            dst[n + k] = src[k];
    }
}

// Zeroes one block of a ring starting at slot r.
void EffaceAnneau(float* ring, long r)
{
    for (long n = 0; n < kN; n += kQuatre)
    {
        float* dst = ring + ((r + n) & kMask);
        for (long k = 0; k < kQuatre; ++k)
            dst[k] = 0.0f;
    }
}

// Copies one block from a ring starting at slot r and zeroes it there.
void LitEtEfface(float* dst, float* ring, long r)
{
    for (long n = 0; n < kN; n += kQuatre)
    {
        float* src = ring + ((r + n) & kMask);
#if defined(__SSE2__)
        _mm_storeu_ps(dst + n, _mm_loadu_ps(src));
        _mm_storeu_ps(src, _mm_setzero_ps());
#else
        for (long k = 0; k < kQuatre; ++k)
        {
            dst[n + k] = src[k];
            src[k] = 0.0f;
        }
#endif
    }
}

}  // namespace

long COscillateur::OutputIndex(long type)
{
    switch (type)
    {
    case 1:
        return kSaw;
    case 2:
        return kPulse;
    case 3:
        return kTriangle;
    case 4:
        return kSine;
    case 16:
        return kSync;
    default:
        return -1;
    }
}

long COscillateur::InputIndex(long type)
{
    switch (type)
    {
    case 9:
        return kFm1;
    case 10:
        return kFm1 + 1;
    case 11:
        return kFm1 + 2;
    case 12:
        return kFm1 + 3;
    case 14:
        return kPwm;
    case 16:
        return kSyncIn;
    default:
        return -1;
    }
}

long COscillateur::Init(ParamOscillateur* record, long unused, long sampleRate, long number)
{
    (void)unused;
    Fin();
    number_ = number;
    voiceCount_ =
        record->voiceCount < 1 ? 1 : (record->voiceCount > vyr::kMaxVoices ? vyr::kMaxVoices : record->voiceCount);

    const long points = vyr::kTablePoints;
    if (record->sineTable != nullptr && record->sineLength > 0)
    {
        sine_ = record->sineTable;
        sineLength_ = record->sineLength;
    }
    else
    {
        sine_ = vyr::SinusPartage().table;
        sineLength_ = vyr::SinusPartage().taille;
    }
    if (record->pow16Table != nullptr && record->pow16Length > 1)
    {
        pow16_.table = record->pow16Table;
        pow16_.taille = record->pow16Length;
        pow16_.bas = record->pow16Low;
        pow16_.haut = record->pow16High;
    }
    else
    {
        ownPow16_ = vyr::AlloueTableau<float>(points);
        if (ownPow16_ == nullptr)
        {
            Fin();
            return 1;
        }
        for (long i = 0; i < points; ++i)
            ownPow16_[i] = static_cast<float>(std::pow(16.0, 6.0 * i / points - 3.0));
        pow16_.table = ownPow16_.get();
        pow16_.taille = points;
        pow16_.bas = -3.0f;
        pow16_.haut = 3.0f;
    }

    static_assert(sizeof(Voix) % kLigne == 0, "voices fill whole cache lines");
    memoireVoix_ = vyr::AlloueTableau<unsigned char>(vyr::kMaxVoices * static_cast<long>(sizeof(Voix)) + kLigne);
    memory_ = vyr::AlloueTableau<float>(kOutputs * vyr::kMaxVoices * kLen);
    posMemory_ = vyr::AlloueTableau<std::int64_t>(vyr::kMaxVoices * kLen);
    if (memoireVoix_ == nullptr || memory_ == nullptr || posMemory_ == nullptr)
    {
        Fin();
        return 1;
    }
    {
        const auto adresse = reinterpret_cast<std::uintptr_t>(memoireVoix_.get());
        const std::uintptr_t decalage = (kLigne - adresse % kLigne) % kLigne;
        voix_ = new (memoireVoix_.get() + decalage) Voix[vyr::kMaxVoices];
    }
    for (long v = 0; v < vyr::kMaxVoices; ++v)
    {
        Voix& V = voix_[v];
        std::memset(static_cast<void*>(&V), 0, sizeof(Voix));
        for (long o = 0; o < kOutputs; ++o)
        {
            BufferAudio& b = V.out[o];
            b.controlRate = 0;
            b.sharedByVoices = 0;
            b.data = memory_.get() + (o * vyr::kMaxVoices + v) * kLen + kH;  // the sync output's floats stay 0
            b.historyLength = kH;
            b.blockLength = kN;
            b.positions = nullptr;
            b.kind = 0;
            b.frequency = 0.0f;
            b.period = 0.0f;
        }
        BufferAudio& sync = V.out[kSync];
        sync.kind = 1;
        sync.positions = posMemory_.get() + v * kLen + kH;
        sync.frequency = 1.0f;
        sync.period = 1.0f;
        V.requested = 1.0f;
        V.pwRequested = 0.1f;
        V.pwSmoothed = 0.1f;
        V.state = vyr::kVoiceIdle;
        V.started = true;  // makes the reset below run once
        ResetVoix(V);
        V.pwApplied = 0.1f;
    }

    ConstantesTaux(static_cast<float>(sampleRate));
    for (float& a : amounts_)
        a = 1.0f;
    pwmAmount_ = 1.0f;
    driftX_ = 0.2 * number;
    driftY_ = 0.0;
    driftCoef_ = 2e-6f;
    driftAmount_ = 1.0f;
    startX_ = 0.1 * number;
    jitterX_ = 0.01 * number;
    lowRange_ = 0;
    r_ = 0;
    nAttente_ = 0;
    modulations_ = 0;
    jeu_ = vyr::JeuProcesseur();
    users_.Init();
    return 0;
}

void COscillateur::Fin()
{
    voix_ = nullptr;  // trivially destructible: the memory is all there is to free
    memoireVoix_.reset();
    memory_.reset();
    posMemory_.reset();
    ownPow16_.reset();
    sine_ = nullptr;
    pow16_ = vyr::TableDescr();
    users_.Init();
}

void COscillateur::ConstantesTaux(float fs)
{
    fs_ = fs > 0.0f ? fs : 44100.0f;
    step_ = &vyr::TableCreneauPour(fs_);
    subSteps_ = static_cast<double>(step_->sousPas);
    stepCentre_ = static_cast<double>(step_->entrees / 2);
    k03_ = vyr::CoefLissage(0.3, fs_);
    k2_ = vyr::CoefLissage(2.0, fs_);
    k10_ = vyr::CoefLissage(10.0, fs_);
}

void COscillateur::ChgtFreq(float sampleRate)
{
    ConstantesTaux(sampleRate);
}

long COscillateur::Parametrage(ParamOscillateur* record, long code)
{
    if (voix_ == nullptr)
        return 0;
    switch (code)
    {
    case kCodeVoiceCount:
    {
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        for (long v = count; v < voiceCount_; ++v)
        {
            EffaceSorties(voix_[v]);
            voix_[v].state = vyr::kVoiceIdle;
        }
        voiceCount_ = count;
        break;
    }
    case kCodeVoice:
    {
        Voix& V = voix_[Borne(record->voice, voiceCount_)];
        V.requested = record->frequency;
        V.pwRequested = record->pulseWidth;
        V.syncRequested = record->syncMode;
        const long rate = record->controlRateOutputs == 1 ? 1 : 0;
        if (rate != V.controlRate)
        {
            V.controlRate = rate;
            for (long o = 0; o < kSync; ++o)
                V.out[o].controlRate = rate;
        }
        break;
    }
    case kCodeVoiceState:
        voix_[Borne(record->voice, voiceCount_)].state = record->voiceState;
        break;
    case kCodeFmAmounts:
        for (long i = 0; i < 4; ++i)
            amounts_[i] = record->amounts[i];
        break;
    case kCodePwmAmount:
        pwmAmount_ = record->amounts[0];
        break;
    case kCodeLowRange:
        if (record->lowRange != lowRange_)
        {
            for (long v = 0; v < vyr::kMaxVoices; ++v)
                voix_[v].triGain = 0.0f;  // the triangle fades in again
            lowRange_ = record->lowRange;
        }
        break;
    case kCodeDrift:
        driftAmount_ = record->driftAmount;
        driftCoef_ = record->driftCoefficient;
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* COscillateur::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0 || voix_ == nullptr)
        return nullptr;
    Voix& V = voix_[vyr::VoixBornee(voice)];
    ++V.users[o];
    users_.Prend();
    V.restart = true;
    return &V.out[o];
}

void COscillateur::LibereAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0 || voix_ == nullptr)
        return;
    Voix& V = voix_[vyr::VoixBornee(voice)];
    if (V.users[o] > 0)
        --V.users[o];
    if (o == kSync && V.users[o] == 0)
        for (long i = -kH; i < kN; ++i)
            V.out[kSync].positions[i] = kNoPosition;
    users_.Rend();
}

void COscillateur::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    const long i = InputIndex(type);
    if (i < 0 || voix_ == nullptr)
        return;
    if (i == kSyncIn && (source == nullptr || source->kind != 1 || source->positions == nullptr))
        source = nullptr;
    voix_[vyr::VoixBornee(voice)].inputs[i] = source;
    CompteModulations();
}

void COscillateur::LibereAdrInput(long type, long voice)
{
    const long i = InputIndex(type);
    if (i < 0 || voix_ == nullptr)
        return;
    voix_[vyr::VoixBornee(voice)].inputs[i] = nullptr;
    CompteModulations();
}

void COscillateur::CompteModulations()
{
    modulations_ = 0;
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        for (long i = kFm1; i <= kPwm; ++i)
            if (voix_[v].inputs[i] != nullptr)
                ++modulations_;
}

void COscillateur::EffaceSorties(Voix& V)
{
    for (long o = 0; o < kSync; ++o)
        vyr::EffaceBuffer(V.out[o]);
    for (long i = -kH; i < kN; ++i)
        V.out[kSync].positions[i] = kNoPosition;
}

// Idle reset: the voice forgets its waveform state and restarts with a new
// random phase the next time it is rendered.
void COscillateur::ResetVoix(Voix& V)
{
    EffaceSorties(V);
    std::memset(V.saw, 0, sizeof(V.saw));
    std::memset(V.pulse, 0, sizeof(V.pulse));
    std::memset(V.triangle, 0, sizeof(V.triangle));
    std::memset(V.sine, 0, sizeof(V.sine));
    for (std::int64_t& p : V.positions)
        p = kNoPosition;
    V.f = 1.0;
    V.inc = 1.0 / fs_;
    V.s = 0.5;
    V.position = 0.0;
    V.sinePhase = 0.0;
    V.sineInc = 0.0;
    V.pwApplied = 0.0f;
    V.pwPending = false;
    V.pulseHigh = false;
    V.triGain = 0.0f;
    V.lp = 0.0f;
    V.dc = 0.0f;
    V.restart = true;
    V.started = false;
}

float COscillateur::Puissance16(float x) const
{
    return vyr::LitTable(pow16_, x);
}

double COscillateur::Jitter()
{
    jitterX_ = Borne01((1.0 - jitterX_) * (4.0 * 0.98) * jitterX_, 1e-11);
    return jitterX_;
}

void COscillateur::Synthese()
{
    if (voix_ == nullptr)
        return;
    if (users_.Actif() == 0)
    {
        if (users_.AEffacer())
        {
            for (long v = 0; v < voiceCount_; ++v)
                EffaceSorties(voix_[v]);
        }
        return;
    }
    for (long v = 0; v < voiceCount_; ++v)
    {
        Voix& V = voix_[v];
        Besoins b;
        b.saw = V.users[kSaw] > 0;
        b.pulse = V.users[kPulse] > 0 || V.users[kTriangle] > 0;
        b.triangle = V.users[kTriangle] > 0;
        b.sine = V.users[kSine] > 0;
        b.sync = V.users[kSync] > 0;
        b.phase = b.saw || b.pulse || b.triangle || b.sync;
        if (V.state == vyr::kVoiceRunning && (b.phase || b.sine))
        {
            if (V.restart)
            {
                std::memset(V.saw, 0, sizeof(V.saw));
                std::memset(V.pulse, 0, sizeof(V.pulse));
                V.w = r_;
            }
            // A voice one block behind with only a saw and a pulse to render
            // waits for its samples when its parameters are settled and it
            // has no sync input.
            const bool unBloc = ((V.w - r_) & kMask) == kLatency - kN;
            if (unBloc && (b.saw || b.pulse) && !b.sync && !b.sine && !(lowRange_ == 1 && b.triangle))
            {
                Tete(V, b);
                const bool update = MiseAJour(V, b, 0);
                if (!update && Maitre(V) == nullptr)
                {
                    attente_[nAttente_].voice = v;
                    attente_[nAttente_].b = b;
                    if (++nAttente_ == kEnAttente)
                        Vide();
                    continue;
                }
                Vide();
                Suite(V, b, update);
                CopieSorties(V, b);
                continue;
            }
            Vide();
            const bool relance = V.w == r_;
            while (((V.w - r_) & kMask) < kLatency)
                GenereBloc(V, b);
            if (relance && b.phase)
            {
                // A voice that starts again at the reader sends its first
                // residuals behind it, where the reader comes only after a
                // turn of the ring: they are cleared now.
                EffaceAnneau(V.saw, (r_ - kN) & kMask);
                EffaceAnneau(V.pulse, (r_ - kN) & kMask);
            }
            CopieSorties(V, b);
        }
        else if (V.started)
        {
            ResetVoix(V);
        }
    }
    Vide();
    r_ = (r_ + kN) & kMask;
}

// Renders N samples at the voice's write slot.
void COscillateur::GenereBloc(Voix& V, const Besoins& b)
{
    Tete(V, b);
    Suite(V, b, MiseAJour(V, b, 0));
}

const BufferAudio* COscillateur::Maitre(const Voix& V)
{
    return (V.syncMode == 1 || V.syncMode == 2) ? V.inputs[kSyncIn] : nullptr;
}

// The block's drift step and modulation inputs. Touches only the drift
// generators, the voice's sync mode and the modulation of the block; the
// clamp of the jitter generator leaves any value it produced as it is.
void COscillateur::Tete(Voix& V, const Besoins& b)
{
    (void)b;
    // Drift: a slow random walk of the frequency.
    driftX_ = Borne01((1.0 - driftX_) * 4.0 * driftX_, 1e-12);
    jitterX_ = Borne01(jitterX_, 1e-11);
    driftY_ = driftY_ - (driftY_ - (1.0 - 2.0 * driftX_)) * driftCoef_;
    drifted_ = V.requested * (driftY_ * driftAmount_ + 1.0);

    V.syncMode = V.syncRequested;
    if (modulations_ == 0)
    {
        // No FM or PWM input plugged into any voice: what the loops below find.
        fmAny_ = false;
        fmAudio_ = false;
        fmSum_[0] = 0.0f;
        pwmValue_ = 0.0f;
        return;
    }

    // Modulation inputs: a source shared by all voices is read from voice 0.
    const long v = &V - voix_;
    const BufferAudio* src[4] = {};
    fmAny_ = false;
    fmAudio_ = false;
    for (long i = 0; i < 4; ++i)
    {
        const BufferAudio* d0 = voix_[0].inputs[kFm1 + i];
        const BufferAudio* d = (d0 != nullptr && d0->sharedByVoices == 1) ? d0 : voix_[v].inputs[kFm1 + i];
        if (d != nullptr && amounts_[i] != 0.0f)
        {
            src[i] = d;
            fmAny_ = true;
            if (d->controlRate != 1)
                fmAudio_ = true;
        }
    }
    if (fmAny_)
    {
        const long count = fmAudio_ ? kN : 1;
        for (long n = 0; n < count; ++n)
        {
            float sum = 0.0f;
            for (long i = 0; i < 4; ++i)
                if (src[i] != nullptr)
                    sum += amounts_[i] * src[i]->data[n];
            fmSum_[n] = sum;
        }
    }
    else
    {
        fmSum_[0] = 0.0f;
    }
    pwmValue_ = 0.0f;
    {
        const BufferAudio* d0 = voix_[0].inputs[kPwm];
        const BufferAudio* d = (d0 != nullptr && d0->sharedByVoices == 1) ? d0 : V.inputs[kPwm];
        if (d != nullptr && pwmAmount_ != 0.0f)
            pwmValue_ = pwmAmount_ * d->data[0];
    }
}

// The block's samples after the update of sample 0 (`update`: the
// parameters still move).
void COscillateur::Suite(Voix& V, const Besoins& b, bool update)
{
    const BufferAudio* master = Maitre(V);
    const double fsD = static_cast<double>(fs_) * subSteps_;
    const double D = subSteps_;
    const bool lowTriangle = lowRange_ == 1 && b.triangle;

    long i = 0;
    for (; i < kN; ++i)
    {
        if (i > 0)
        {
            if (!update && master == nullptr)
                break;  // the rest of the block takes the fast path below
            if (update)
                update = MiseAJour(V, b, i);
        }
        const long w = V.w;
        if (b.phase)
        {
            V.s -= V.inc;
            V.position += D;
            if (master != nullptr)
            {
                // A master wrap shows as a fall of its position between two
                // samples; the wrap happened m sub-steps before sample i.
                const std::int64_t m = master->positions[i];
                const std::int64_t mPrev = master->positions[i - 1];
                const double q = static_cast<double>(master->period) * fsD * 0.25;
                if (q < static_cast<double>(mPrev - m) && static_cast<double>(m) < q
                    && m > static_cast<std::int64_t>(-30 * D))
                {
                    double t = static_cast<double>(m);
                    if (t > 4.0 * D)
                        t = 4.0 * D;
                    double sAt = V.s + t / D * V.inc;  // the slave's phase at the sync instant
                    const double periodSub = D / V.inc;
                    if (V.syncMode == 1 || V.position - t > 0.75 * periodSub)
                    {
                        Evenements(V, b, sAt, t);  // jumps that came before the sync instant
                        double jit = 1.0;
                        if (lowRange_ != 1 && V.f < 1500.0)
                            jit = 1.0
                                - (V.f < 32.0         ? 0.006
                                       : V.f < 65.0   ? 0.003
                                       : V.f < 130.0  ? 0.002
                                       : V.f < 1000.0 ? 0.0005
                                                      : 0.0001)
                                    * Jitter();
                        if (b.saw)
                            AjouteResidu(V.saw, w, (0.5 - sAt) * jit, t);
                        if (b.pulse && !V.pulseHigh)
                            AjouteResidu(V.pulse, w, jit, t);
                        V.pulseHigh = true;
                        AppliqueLargeur(V, b);
                        V.s = 0.5 - t / D * V.inc;
                        V.position = t;
                    }
                }
            }
            if (V.s <= (V.pulseHigh ? 0.5 - static_cast<double>(V.pwApplied) : -0.5))
                Evenements(V, b, V.s, 0.0);
            if (b.saw)
                V.saw[w] += static_cast<float>(V.s);
            if (b.pulse)
                V.pulse[w] += V.pulseHigh ? 0.5f : -0.5f;
            if (b.sync)
                V.positions[w] = static_cast<std::int64_t>(std::llround(V.position));
        }
        if (lowTriangle)
        {
            // Ramps -0.5 to +0.5 while the pulse is high, back while it is low.
            const double pw = V.pwApplied;
            double tri;
            if (V.pulseHigh)
                tri = pw > 0.0 ? -0.5 + (0.5 - V.s) / pw : 0.5;
            else
                tri = 0.5 - ((0.5 - pw) - V.s) / (1.0 - pw);
            V.triangle[w] = Clamp(static_cast<float>(tri), -0.5f, 0.5f);
        }
        if (b.sine)
        {
            V.sinePhase += V.sineInc;
            const double len = static_cast<double>(sineLength_);
            while (V.sinePhase >= len)
                V.sinePhase -= len;
            const long k = static_cast<long>(V.sinePhase);  // 0..len-1: the guard point serves k + 1
            const float frac = static_cast<float>(V.sinePhase - static_cast<double>(k));
            V.sine[w] = sine_[k] + (sine_[k + 1] - sine_[k]) * frac;
        }
        V.w = (w + 1) & kMask;
    }
    if (i < kN)
        BlocRapide(V, b, i, lowTriangle);
}

// The common case for the rest of a block: parameters settled, no sync
// input. The phase state lives in locals; the voice is updated around events.
template<bool Saw, bool Pulse, bool Sync, bool Sine, bool LowTriangle>
void COscillateur::BlocRapideT(Voix& V, const Besoins& b, long i)
{
    constexpr bool phase = Saw || Pulse || Sync;
    constexpr bool saw = Saw, pulse = Pulse, sync = Sync, sine = Sine, lowTriangle = LowTriangle;
    const double D = subSteps_;
    double s = V.s;
    double position = V.position;
    double inc = V.inc;
    long w = V.w;
    double edge = V.pulseHigh ? 0.5 - static_cast<double>(V.pwApplied) : -0.5;
    float level = V.pulseHigh ? 0.5f : -0.5f;
    double sinePhase = V.sinePhase;
    const double sineInc = V.sineInc;
    const double len = static_cast<double>(sineLength_);
    for (; i < kN; ++i)
    {
        if constexpr (phase)
        {
            s -= inc;
            position += D;
            if (s <= edge)
            {
                V.s = s;
                V.position = position;
                V.w = w;
                Evenements(V, b, V.s, 0.0);
                s = V.s;
                position = V.position;
                inc = V.inc;
                edge = V.pulseHigh ? 0.5 - static_cast<double>(V.pwApplied) : -0.5;
                level = V.pulseHigh ? 0.5f : -0.5f;
            }
            if constexpr (saw)
                V.saw[w] += static_cast<float>(s);
            if constexpr (pulse)
                V.pulse[w] += level;
            if constexpr (sync)
                V.positions[w] = static_cast<std::int64_t>(std::llround(position));
        }
        if constexpr (lowTriangle)
        {
            const double pw = V.pwApplied;
            double tri;
            if (V.pulseHigh)
                tri = pw > 0.0 ? -0.5 + (0.5 - s) / pw : 0.5;
            else
                tri = 0.5 - ((0.5 - pw) - s) / (1.0 - pw);
            V.triangle[w] = Clamp(static_cast<float>(tri), -0.5f, 0.5f);
        }
        if constexpr (sine)
        {
            sinePhase += sineInc;
            while (sinePhase >= len)
                sinePhase -= len;
            const long k = static_cast<long>(sinePhase);
            const float frac = static_cast<float>(sinePhase - static_cast<double>(k));
            V.sine[w] = sine_[k] + (sine_[k + 1] - sine_[k]) * frac;
        }
        w = (w + 1) & kMask;
    }
    V.s = s;
    V.position = position;
    V.w = w;
    V.sinePhase = sinePhase;
}

namespace {

// Index of a combination of outputs in the table of BlocRapideT variants.
constexpr long IndexBloc(bool saw, bool pulse, bool sync, bool sine, bool lowTriangle)
{
    return (saw ? 1 : 0) | (pulse ? 2 : 0) | (sync ? 4 : 0) | (sine ? 8 : 0) | (lowTriangle ? 16 : 0);
}

}  // namespace

void COscillateur::BlocRapide(Voix& V, const Besoins& b, long i, bool lowTriangle)
{
    using Variante = void (COscillateur::*)(Voix&, const Besoins&, long);
#define VYR_BLOC(n) &COscillateur::BlocRapideT<((n)&1) != 0, ((n)&2) != 0, ((n)&4) != 0, ((n)&8) != 0, ((n)&16) != 0>
#define VYR_BLOC4(n) VYR_BLOC(n), VYR_BLOC(n + 1), VYR_BLOC(n + 2), VYR_BLOC(n + 3)
    static constexpr Variante kVariantes[32] = {VYR_BLOC4(0),  VYR_BLOC4(4),  VYR_BLOC4(8),  VYR_BLOC4(12),
                                                VYR_BLOC4(16), VYR_BLOC4(20), VYR_BLOC4(24), VYR_BLOC4(28)};
#undef VYR_BLOC4
#undef VYR_BLOC
    (this->*kVariantes[IndexBloc(b.saw, b.pulse, b.sync, b.sine, lowTriangle)])(V, b, i);
}

namespace {

constexpr long kPistes = COscillateur::kEnAttente;
constexpr int kToutes = (1 << kPistes) - 1;
static_assert(kPistes % 4 == 0, "the lanes fill whole vectors of two and four doubles");

}  // namespace

// The phases and positions of the waiting voices over a block, side by side:
// s[n] = s[n - 1] - inc and p[n] = p[n - 1] + D, each lane rounded as the
// voice's own loop would. A lane whose phase reaches its edge has its jumps
// handled at once (EvenementPiste) and takes up the new phase.
void COscillateur::PistesSse2()
{
#if defined(__SSE2__)
    constexpr long kV = kPistes / 2;
    __m128d S[kV], P[kV], I[kV], E[kV];
    for (long k = 0; k < kV; ++k)
    {
        S[k] = _mm_loadu_pd(s_ + 2 * k);
        P[k] = _mm_loadu_pd(p_ + 2 * k);
        I[k] = _mm_loadu_pd(inc_ + 2 * k);
        E[k] = _mm_loadu_pd(edge_ + 2 * k);
    }
    const __m128d D = _mm_set1_pd(subSteps_);
    for (long n = 0; n < kN; ++n)
    {
        int m = 0;
        for (long k = 0; k < kV; ++k)
        {
            S[k] = _mm_sub_pd(S[k], I[k]);
            P[k] = _mm_add_pd(P[k], D);
            m |= _mm_movemask_pd(_mm_cmple_pd(S[k], E[k])) << (2 * k);
        }
        m &= actives_;
        if (m != 0)
        {
            for (long k = 0; k < kV; ++k)
            {
                _mm_storeu_pd(s_ + 2 * k, S[k]);
                _mm_storeu_pd(p_ + 2 * k, P[k]);
            }
            for (long l = 0; l < kPistes; ++l)
                if ((m & (1 << l)) != 0)
                    EvenementPiste(l, n);
            for (long k = 0; k < kV; ++k)
            {
                S[k] = _mm_loadu_pd(s_ + 2 * k);
                P[k] = _mm_loadu_pd(p_ + 2 * k);
                I[k] = _mm_loadu_pd(inc_ + 2 * k);
                E[k] = _mm_loadu_pd(edge_ + 2 * k);
            }
        }
        for (long k = 0; k < kV; ++k)
        {
            _mm_storeu_pd(pisteS_[n] + 2 * k, S[k]);
            _mm_storeu_pd(pisteP_[n] + 2 * k, P[k]);
        }
    }
#else
    for (long n = 0; n < kN; ++n)
    {
        for (long l = 0; l < kPistes; ++l)
        {
            s_[l] -= inc_[l];
            p_[l] += subSteps_;
            if ((actives_ & (1 << l)) != 0 && s_[l] <= edge_[l])
                EvenementPiste(l, n);
            pisteS_[n][l] = s_[l];
            pisteP_[n][l] = p_[l];
        }
    }
#endif
}

#if defined(VYR_OSC_AVX)
__attribute__((target("avx"))) void COscillateur::PistesAvx()
{
    constexpr long kV = kPistes / 4;
    __m256d S[kV], P[kV], I[kV], E[kV];
    for (long k = 0; k < kV; ++k)
    {
        S[k] = _mm256_loadu_pd(s_ + 4 * k);
        P[k] = _mm256_loadu_pd(p_ + 4 * k);
        I[k] = _mm256_loadu_pd(inc_ + 4 * k);
        E[k] = _mm256_loadu_pd(edge_ + 4 * k);
    }
    const __m256d D = _mm256_set1_pd(subSteps_);
    for (long n = 0; n < kN; ++n)
    {
        int m = 0;
        for (long k = 0; k < kV; ++k)
        {
            S[k] = _mm256_sub_pd(S[k], I[k]);
            P[k] = _mm256_add_pd(P[k], D);
            m |= _mm256_movemask_pd(_mm256_cmp_pd(S[k], E[k], _CMP_LE_OQ)) << (4 * k);
        }
        m &= actives_;
        if (m != 0)
        {
            for (long k = 0; k < kV; ++k)
            {
                _mm256_storeu_pd(s_ + 4 * k, S[k]);
                _mm256_storeu_pd(p_ + 4 * k, P[k]);
            }
            for (long l = 0; l < kPistes; ++l)
                if ((m & (1 << l)) != 0)
                    EvenementPiste(l, n);
            for (long k = 0; k < kV; ++k)
            {
                S[k] = _mm256_loadu_pd(s_ + 4 * k);
                P[k] = _mm256_loadu_pd(p_ + 4 * k);
                I[k] = _mm256_loadu_pd(inc_ + 4 * k);
                E[k] = _mm256_loadu_pd(edge_ + 4 * k);
            }
        }
        for (long k = 0; k < kV; ++k)
        {
            _mm256_storeu_pd(pisteS_[n] + 4 * k, S[k]);
            _mm256_storeu_pd(pisteP_[n] + 4 * k, P[k]);
        }
    }
}

#endif

// The jumps of lane l at sample n, as Evenements makes them, with the
// residuals noted for the voice's turn instead of added: a residual's size
// takes a draw of the jitter generator, and the draws go in voice order.
// A lane whose notes would run out stops before the sample; its voice renders
// the rest of the block itself.
void COscillateur::EvenementPiste(long l, long n)
{
    Piste& q = pistes_[l];
    if (q.sauts + kGardeSauts + 1 > kSautsPiste)
    {
        q.arret = n;
        actives_ &= ~(1 << l);
        return;
    }
    Voix& V = voix_[attente_[l].voice];
    const Besoins& b = attente_[l].b;
    const double D = subSteps_;
    V.s = s_[l];
    V.position = p_[l];
    bool emballe = true;
    for (int guard = 0; guard < kGardeSauts; ++guard)
    {
        const double edge = V.pulseHigh ? 0.5 - static_cast<double>(V.pwApplied) : -0.5;
        if (V.s > edge)
        {
            emballe = false;
            break;
        }
        const double decalage = 0.0;
        Saut& j = sauts_[l][q.sauts++];
        j.n = n;
        j.t = (edge - V.s) / V.inc * D + decalage;
        if (V.pulseHigh)
        {
            j.genre = Saut::kDescente;
            V.pulseHigh = false;
        }
        else
        {
            j.genre = Saut::kRetour;
            V.s += 1.0;
            V.pulseHigh = true;
            V.position = j.t;
            AppliqueLargeur(V, b);
        }
    }
    if (emballe)
    {
        // Runaway modulation: the period starts again, without a residual.
        V.s = 0.5;
        V.pulseHigh = V.pwApplied > 0.0f;
        V.position = 0.0;
        Saut& j = sauts_[l][q.sauts++];
        j.n = n;
        j.t = 0.0;
        j.genre = V.pulseHigh ? Saut::kRepriseHaut : Saut::kRepriseBas;
    }
    s_[l] = V.s;
    p_[l] = V.position;
    inc_[l] = V.inc;
    edge_[l] = V.pulseHigh ? 0.5 - static_cast<double>(V.pwApplied) : -0.5;
}

// Renders the waiting voices: their phases side by side, then each voice in
// turn, in voice order, takes its samples and adds its residuals. Every
// jump, and with it every draw of the jitter generator, comes in the order
// of a voice at a time.
void COscillateur::Vide()
{
    if (nAttente_ == 0)
        return;
    for (long l = 0; l < kPistes; ++l)
    {
        Piste& q = pistes_[l];
        q.arret = kN;
        q.sauts = 0;
        if (l < nAttente_)
        {
            const Voix& V = voix_[attente_[l].voice];
            s_[l] = q.s0 = V.s;
            p_[l] = q.p0 = V.position;
            inc_[l] = V.inc;
            edge_[l] = V.pulseHigh ? 0.5 - static_cast<double>(V.pwApplied) : -0.5;
            q.niveau0 = V.pulseHigh ? 0.5f : -0.5f;
        }
        else
        {
            // An empty lane never reaches its edge.
            s_[l] = p_[l] = inc_[l] = 0.0;
            edge_[l] = -1.0;
        }
    }
    actives_ = kToutes & ((1 << nAttente_) - 1);
#if defined(VYR_OSC_AVX)
    if (vyr::Inclut(jeu_, vyr::JeuVecteurs::kAvx))
        PistesAvx();
    else
#endif
        PistesSse2();
    for (long l = 0; l < nAttente_; ++l)
    {
        Voix& V = voix_[attente_[l].voice];
        const Besoins& b = attente_[l].b;
        if (b.saw && b.pulse)
            Consomme<true, true>(V, b, l);
        else if (b.saw)
            Consomme<true, false>(V, b, l);
        else
            Consomme<false, true>(V, b, l);
        CopieSorties(V, b);
    }
    nAttente_ = 0;
}

// Adds the naive samples n0..n1-1 of lane l at slot w on: the phase to the
// saw, the pulse level to the pulse. Slots and samples keep step modulo
// four, so whole groups of four go at once.
template<bool Saw, bool Pulse> void COscillateur::AjouteNaifs(Voix& V, long w, long n0, long n1, long l, float level)
{
    long n = n0;
#if defined(__SSE2__)
    if (((w - n0) & (kQuatre - 1)) == 0 && n0 < n1)
    {
        // Whole groups of four from the one that holds n0 to the one that
        // holds n1 - 1; in the groups at the ends, the slots outside n0..n1-1
        // add -0, which leaves every value as it is (x + -0 = x, signed
        // zeros included). Slot groups never straddle the end of the ring.
        const __m128 niveau = _mm_set1_ps(level);
        const __m128 moinsZero = _mm_set1_ps(-0.0f);
        const __m128i rangs = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i premier = _mm_set1_epi32(static_cast<int>(n0 - 1));
        const __m128i fin = _mm_set1_epi32(static_cast<int>(n1));
        long g = n0 & ~(kQuatre - 1);
        w = (w - (n0 - g)) & kMask;
        for (; g < n1; g += kQuatre, w = (w + kQuatre) & kMask)
        {
            __m128 masque = _mm_castsi128_ps(_mm_set1_epi32(-1));
            if (g < n0 || g + kQuatre > n1)
            {
                const __m128i k = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(g)), rangs);
                masque = _mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(k, premier), _mm_cmplt_epi32(k, fin)));
            }
            if constexpr (Saw)
            {
                const __m128d bas = _mm_loadh_pd(_mm_load_sd(&pisteS_[g][l]), &pisteS_[g + 1][l]);
                const __m128d haut = _mm_loadh_pd(_mm_load_sd(&pisteS_[g + 2][l]), &pisteS_[g + 3][l]);
                __m128 x = _mm_movelh_ps(_mm_cvtpd_ps(bas), _mm_cvtpd_ps(haut));
                x = _mm_or_ps(_mm_and_ps(masque, x), _mm_andnot_ps(masque, moinsZero));
                _mm_storeu_ps(V.saw + w, _mm_add_ps(_mm_loadu_ps(V.saw + w), x));
            }
            if constexpr (Pulse)
            {
                const __m128 x = _mm_or_ps(_mm_and_ps(masque, niveau), _mm_andnot_ps(masque, moinsZero));
                _mm_storeu_ps(V.pulse + w, _mm_add_ps(_mm_loadu_ps(V.pulse + w), x));
            }
        }
        return;
    }
    for (; n < n1 && (w & (kQuatre - 1)) != 0; ++n, w = (w + 1) & kMask)
    {
        if constexpr (Saw)
            V.saw[w] += static_cast<float>(pisteS_[n][l]);
        if constexpr (Pulse)
            V.pulse[w] += level;
    }
    const __m128 niveau = _mm_set1_ps(level);
    for (; n + kQuatre <= n1; n += kQuatre, w = (w + kQuatre) & kMask)
    {
        if constexpr (Saw)
        {
            const __m128d bas = _mm_loadh_pd(_mm_load_sd(&pisteS_[n][l]), &pisteS_[n + 1][l]);
            const __m128d haut = _mm_loadh_pd(_mm_load_sd(&pisteS_[n + 2][l]), &pisteS_[n + 3][l]);
            const __m128 x = _mm_movelh_ps(_mm_cvtpd_ps(bas), _mm_cvtpd_ps(haut));
            _mm_storeu_ps(V.saw + w, _mm_add_ps(_mm_loadu_ps(V.saw + w), x));
        }
        if constexpr (Pulse)
            _mm_storeu_ps(V.pulse + w, _mm_add_ps(_mm_loadu_ps(V.pulse + w), niveau));
    }
#endif
    for (; n < n1; ++n, w = (w + 1) & kMask)
    {
        if constexpr (Saw)
            V.saw[w] += static_cast<float>(pisteS_[n][l]);
        if constexpr (Pulse)
            V.pulse[w] += level;
    }
}

// A waiting voice's turn: the residuals of its jumps (with their jitter
// draws) and its samples, in the order of its own loop; a lane that stopped
// leaves the rest of the block to the fast path.
template<bool Saw, bool Pulse> void COscillateur::Consomme(Voix& V, const Besoins& b, long l)
{
    const Piste& q = pistes_[l];
    const bool jitter = lowRange_ != 1 && V.f < 1500.0;
    const double ampleur = V.f < 32.0 ? 0.006
        : V.f < 65.0                  ? 0.003
        : V.f < 130.0                 ? 0.002
        : V.f < 1000.0                ? 0.0005
                                      : 0.0001;
    float level = q.niveau0;
    long w = V.w;
    long k = 0;
    long n = 0;
    while (n < q.arret)
    {
        for (; k < q.sauts && sauts_[l][k].n == n; ++k)
        {
            const Saut& j = sauts_[l][k];
            if (j.genre == Saut::kRepriseHaut || j.genre == Saut::kRepriseBas)
            {
                level = j.genre == Saut::kRepriseHaut ? 0.5f : -0.5f;
                continue;
            }
            double jit = 1.0;
            if (jitter)
                jit = 1.0 - ampleur * Jitter();
            if (j.genre == Saut::kDescente)
            {
                if (b.pulse)
                    AjouteResidu(V.pulse, w, -jit, j.t);
                level = -0.5f;
            }
            else
            {
                if (b.saw)
                    AjouteResidu(V.saw, w, jit, j.t);
                if (b.pulse)
                    AjouteResidu(V.pulse, w, jit, j.t);
                level = 0.5f;
            }
        }
        // The samples up to the next jump.
        const long fin = k < q.sauts && sauts_[l][k].n < q.arret ? sauts_[l][k].n : q.arret;
        AjouteNaifs<Saw, Pulse>(V, w, n, fin, l, level);
        w = (w + fin - n) & kMask;
        n = fin;
    }
    V.w = w;
    if (q.arret == kN)
    {
        V.s = pisteS_[kN - 1][l];
        V.position = pisteP_[kN - 1][l];
        return;
    }
    V.s = q.arret > 0 ? pisteS_[q.arret - 1][l] : q.s0;
    V.position = q.arret > 0 ? pisteP_[q.arret - 1][l] : q.p0;
    BlocRapide(V, b, q.arret, false);
}

// Per-sample parameter update; answers whether it must run at the next sample.
bool COscillateur::MiseAJour(Voix& V, const Besoins& b, long i)
{
    bool again = false;
    const float target = Clamp(V.pwRequested + pwmValue_, 0.0f, 0.95f);
    V.pwSmoothed = V.pwSmoothed - (V.pwSmoothed - target) * k10_;
    if (V.restart || std::fabs(V.pwSmoothed - target) <= 0.001f)
        V.pwSmoothed = target;
    else
        again = true;

    double f = drifted_;
    if (fmAudio_)
    {
        f *= Puissance16(fmSum_[i]);
        again = true;
    }
    else if (fmAny_ && fmSum_[0] != 0.0f)
    {
        f *= Puissance16(fmSum_[0]);
    }
    f = f < 0.0107 ? 0.0107 : (f > 20000.0 ? 20000.0 : f);
    const bool changed = f != V.f;
    V.f = f;
    V.pwPending = V.pwSmoothed != V.pwApplied;
    if (V.restart)
    {
        V.pwApplied = V.pwSmoothed;
        V.pwPending = false;
        CalculeParametres(V, b);
        // Random start phase from the start-phase generator.
        startX_ = (1.0 - startX_) * (4.0 * 0.999) * startX_;
        if (startX_ <= 0.0)
            startX_ = 1e-6;
        if (startX_ >= 1.0)
            startX_ = 0.999999;
        V.restart = false;
        V.started = true;
        V.s = 0.5 - startX_;
        V.pulseHigh = V.s > 0.5 - V.pwApplied;
        V.position = (0.5 - V.s) * subSteps_ / V.inc;
        V.sinePhase = 0.0;
    }
    else if (changed)
    {
        CalculeParametres(V, b);
    }
    return again;
}

void COscillateur::CalculeParametres(Voix& V, const Besoins& b)
{
    V.inc = V.f / fs_;
    // Only a voice whose sine is read uses its step; taking up the sine
    // restarts the voice, which computes it again.
    if (b.sine)
        V.sineInc = static_cast<double>(sineLength_) * V.f / fs_;
    if (b.triangle)
    {
        V.triTarget = static_cast<float>(4.0 * std::pow(6.0, 0.5 - V.pwApplied));
        V.dcCoef = static_cast<float>(std::pow(10.0, V.f * (1.0 / 64.0) * V.triTarget * (-16.0 / fs_)));
        const double l = V.f / (2.0 * fs_) - 1.0;
        V.leak = static_cast<float>(l * l);
    }
}

// A new pulse width takes effect at the start of a period only.
void COscillateur::AppliqueLargeur(Voix& V, const Besoins& b)
{
    if (V.pwPending)
    {
        V.pwPending = false;
        V.pwApplied = V.pwSmoothed;
        CalculeParametres(V, b);
    }
}

// Handles every threshold the phase `s` has crossed: the pulse's falling edge
// (while it is high) and the wrap (while it is low). `decalage` is the time in
// sub-steps from the instant `s` stands for back to the current sample.
void COscillateur::Evenements(Voix& V, const Besoins& b, double& s, double decalage)
{
    const double D = subSteps_;
    for (int guard = 0; guard < 16; ++guard)
    {
        const double edge = V.pulseHigh ? 0.5 - static_cast<double>(V.pwApplied) : -0.5;
        if (s > edge)
            return;
        double t = (edge - s) / V.inc * D + decalage;  // sub-steps since the crossing
        double jit = 1.0;
        if (lowRange_ != 1 && V.f < 1500.0)
            jit = 1.0
                - (V.f < 32.0         ? 0.006
                       : V.f < 65.0   ? 0.003
                       : V.f < 130.0  ? 0.002
                       : V.f < 1000.0 ? 0.0005
                                      : 0.0001)
                    * Jitter();
        if (V.pulseHigh)
        {
            if (b.pulse)
                AjouteResidu(V.pulse, V.w, -jit, t);
            V.pulseHigh = false;
        }
        else
        {
            if (b.saw)
                AjouteResidu(V.saw, V.w, jit, t);
            if (b.pulse)
                AjouteResidu(V.pulse, V.w, jit, t);
            s += 1.0;
            V.pulseHigh = true;
            V.position = t;
            AppliqueLargeur(V, b);
        }
    }
    // Runaway modulation: restart the period rather than loop.
    s = 0.5;
    V.pulseHigh = V.pwApplied > 0.0f;
    V.position = 0.0;
}

namespace {

// dst[q] += (r0[q] + (r1[q] - r0[q]) * frac - offset) * jump for q < count:
// one residual's values interpolated between two table rows, four at a time.
void AjouteSegment(float* dst, const float* r0, const float* r1, long count, float frac, float offset, float jump)
{
    long q = 0;
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps(frac);
    const __m128 o = _mm_set1_ps(offset);
    const __m128 j = _mm_set1_ps(jump);
    for (; q + 4 <= count; q += 4)
    {
        const __m128 a = _mm_loadu_ps(r0 + q);
        const __m128 b = _mm_loadu_ps(r1 + q);
        const __m128 x = _mm_sub_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f)), o);
        _mm_storeu_ps(dst + q, _mm_add_ps(_mm_loadu_ps(dst + q), _mm_mul_ps(x, j)));
    }
#endif
    for (; q < count; ++q)
        dst[q] += (r0[q] + (r1[q] - r0[q]) * frac - offset) * jump;
}

}  // namespace

// Adds the residual of a jump of `saut` that happened `t` sub-steps before
// ring slot `w`: table * jump before the jump, table * jump - jump after.
// Subtracting 0 from the slots before the jump leaves their values as they
// are, so both parts share one loop.
void COscillateur::AjouteResidu(float* ring, long w, double saut, double t) const
{
    const long e = step_->entrees;
    const long d = step_->sousPas;
    if (t < 0.0)
        t = 0.0;
    const double k0 = stepCentre_ + t;
    long i0 = static_cast<long>(k0);
    if (i0 > e - 2)
        i0 = e - 2;
    const float frac = static_cast<float>(k0 - static_cast<double>(i0));
    const float jump = static_cast<float>(saut);
    // Slot w + m reads entries i0 + m D and the one after: column m + back of
    // row i0 mod D and of the next row. Entries before the jump (m < 0) add
    // table * jump, the others table * jump - jump.
    const long back = i0 / d;                 // slots reached behind w
    const long ahead = (e - 2 - i0) / d + 1;  // slots from w on
    const long m = step_->colonnes;
    const float* r0 = step_->lignes + (i0 - back * d) * m;
    const float* r1 = r0 + m;
    long q = 0;
    long slot = (w - back) & kMask;
    const long total = back + ahead;
    while (q < total)
    {
        // Up to the end of the ring or of the part before the jump.
        long n = total - q;
        if (n > kRing - slot)
            n = kRing - slot;
        if (q < back && n > back - q)
            n = back - q;
        AjouteSegment(ring + slot, r0 + q, r1 + q, n, frac, q < back ? 0.0f : 1.0f, jump);
        q += n;
        slot = (slot + n) & kMask;
    }
}

void COscillateur::CopieSorties(Voix& V, const Besoins& b)
{
    const long r = r_;
    // The saw and pulse blocks just read are cleared for their next turn
    // while they are at hand: residuals reach a little behind the slot being
    // rendered, never back to the reader, and rendering comes round to these
    // slots again only after the reader has passed on. A ring that is not
    // rendered is left as it is: a voice that takes it up again restarts,
    // which clears it whole.
    const bool triangleAudio = V.users[kTriangle] > 0 && lowRange_ != 1;
    if (V.users[kPulse] > 0)
    {
        BufferAudio& o = V.out[kPulse];
        vyr::DeplaceHistorique(o);
        if (triangleAudio)
            LitAnneau(o.data, V.pulse, r);  // the triangle reads it below
        else
            LitEtEfface(o.data, V.pulse, r);
    }
    else if (b.pulse && !triangleAudio)
    {
        EffaceAnneau(V.pulse, r);
    }
    if (V.users[kSaw] > 0)
    {
        BufferAudio& o = V.out[kSaw];
        vyr::DeplaceHistorique(o);
        LitEtEfface(o.data, V.saw, r);
    }
    if (V.users[kSine] > 0)
    {
        BufferAudio& o = V.out[kSine];
        vyr::DeplaceHistorique(o);
        LitAnneau(o.data, V.sine, r);
    }
    if (V.users[kTriangle] > 0)
    {
        BufferAudio& o = V.out[kTriangle];
        vyr::DeplaceHistorique(o);
        if (lowRange_ == 1)
        {
            bool settled = std::fabs(V.triGain - 1.0f) < 1e-4f;
            if (settled)
                V.triGain = 1.0f;
            for (long n = 0; n < kN; ++n)
            {
                o.data[n] = V.triangle[(r + n) & kMask] * V.triGain;
                if (!settled)
                    vyr::Lisse(V.triGain, 1.0f, k2_);
            }
        }
        else
        {
            // Leaky integration of the band-limited pulse, then a DC blocker.
            const bool settled = std::fabs(V.triGain - V.triTarget) < 1e-4f;
            if (settled)
                V.triGain = V.triTarget;
            float lp = V.lp;
            float dc = V.dc;
            const float leak = V.leak;
            const float dcCoef = V.dcCoef;
            for (long n = 0; n < kN; ++n)
            {
                const float m = V.pulse[(r + n) & kMask] * V.triGain;
                lp = m - (m - lp) * leak;
                dc = dc * dcCoef + (1.0f - dcCoef) * lp;
                o.data[n] = lp - dc;
                if (!settled)
                    vyr::Lisse(V.triGain, V.triTarget, k03_);
            }
            V.lp = vyr::Flush(lp);
            V.dc = vyr::Flush(dc);
        }
    }
    if (V.users[kSync] > 0)
    {
        BufferAudio& o = V.out[kSync];
        o.frequency = static_cast<float>(V.f);
        o.period = static_cast<float>(1.0 / V.f);
        for (long i = 0; i < kH; ++i)
            o.positions[i - kH] = o.positions[kN - kH + i];
        LitAnneau(o.positions, V.positions, r);
    }
    if (b.pulse && triangleAudio)
        EffaceAnneau(V.pulse, r);
}
