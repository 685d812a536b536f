#include "CRingMod.h"

#include "BorneSignal.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VYR_RING_AVX 1
#endif

using namespace vyr;

const double CRingMod::sCoefficients[kLongueurFiltre] = {
    -0.000404385841527682, -0.000726230961160342, 4.83662115820775e-05, 0.00185822333490595, 0.00247612221839208,
    0.000295580321019466, -0.0021763898660213, -0.00086460752295453, 0.00299427574780429, 0.00298724661574068,
    -0.00242004509072902, -0.00513120670083245, 0.000826966198767658, 0.00728081524803676, 0.00237858278217639,
    -0.00844812024045896, -0.00701133049168691, 0.00780981077931836, 0.0126821654423405, -0.00440606640828357,
    -0.0184736139604669, -0.00255584166515306, 0.0230506029365308, 0.0137314876882914, -0.0245846448923371,
    -0.0298017110595947, 0.0204749146196215, 0.0523946745359997, -0.00572614119920118, -0.0882307071001242,
    -0.0374637061816171, 0.185831745443371, 0.404464895440028,
    // second half mirrors the first
    0.404464895440028, 0.185831745443371, -0.0374637061816171, -0.0882307071001242, -0.00572614119920118,
    0.0523946745359997, 0.0204749146196215, -0.0298017110595947, -0.0245846448923371, 0.0137314876882914,
    0.0230506029365308, -0.00255584166515306, -0.0184736139604669, -0.00440606640828357, 0.0126821654423405,
    0.00780981077931836, -0.00701133049168691, -0.00844812024045896, 0.00237858278217639, 0.00728081524803676,
    0.000826966198767658, -0.00513120670083245, -0.00242004509072902, 0.00298724661574068, 0.00299427574780429,
    -0.00086460752295453, -0.0021763898660213, 0.000295580321019466, 0.00247612221839208, 0.00185822333490595,
    4.83662115820775e-05, -0.000726230961160342, -0.000404385841527682};

namespace {

// Samples summed side by side in groups of four; the inputs are converted to
// double once per block, so the sums load them as they are.
constexpr long kGroupe = 4;
constexpr long kGroupes = kBlockLength / kGroupe;
constexpr long kGroupesLarges = 2;  // two-lane code: groups per pass
static_assert(kBlockLength % kGroupe == 0, "the block splits into groups of four samples");
// Four-lane code: the interpolator in two passes of at most six groups (two
// sums each), the decimator in one pass over every group, so that enough
// independent sums run side by side to keep the adders busy.
constexpr long kPasseInterp = (kGroupes + 1) / 2;
static_assert(kGroupes == 11 && kPasseInterp == 6, "the four-lane passes are sized for 44-sample blocks");

// Sums over `taps` for G groups of four samples from sample i:
// out0[i + m] = 2 (sum_j w[i + m + j] c[63 - 2j]), out1 the same with c[64 - 2j].
// Each sum is taken in the order of j, as one sample at a time would.
template<long G> void Interpole(const double* w, long i, long taps, const double* c, float* out0, float* out1)
{
#if defined(__SSE2__)
    __m128d s0[2 * G], s1[2 * G];
    for (long g = 0; g < 2 * G; ++g)
        s0[g] = s1[g] = _mm_setzero_pd();
    for (long j = 0; j < taps; ++j)
    {
        const __m128d c0 = _mm_set1_pd(c[63 - 2 * j]);
        const __m128d c1 = _mm_set1_pd(c[64 - 2 * j]);
        for (long g = 0; g < 2 * G; ++g)
        {
            const __m128d x = _mm_loadu_pd(w + i + 2 * g + j);
            s0[g] = _mm_add_pd(s0[g], _mm_mul_pd(x, c0));
            s1[g] = _mm_add_pd(s1[g], _mm_mul_pd(x, c1));
        }
    }
    const __m128 deux = _mm_set1_ps(2.0f);
    for (long g = 0; g < G; ++g)
    {
        const __m128 r0 = _mm_movelh_ps(_mm_cvtpd_ps(s0[2 * g]), _mm_cvtpd_ps(s0[2 * g + 1]));
        const __m128 r1 = _mm_movelh_ps(_mm_cvtpd_ps(s1[2 * g]), _mm_cvtpd_ps(s1[2 * g + 1]));
        _mm_storeu_ps(out0 + i + kGroupe * g, _mm_mul_ps(r0, deux));
        _mm_storeu_ps(out1 + i + kGroupe * g, _mm_mul_ps(r1, deux));
    }
#else
    for (long m = 0; m < G * kGroupe; ++m)
    {
        double s0 = 0.0, s1 = 0.0;
        for (long j = 0; j < taps; ++j)
        {
            s0 += w[i + m + j] * c[63 - 2 * j];
            s1 += w[i + m + j] * c[64 - 2 * j];
        }
        out0[i + m] = static_cast<float>(s0) * 2.0f;
        out1[i + m] = static_cast<float>(s1) * 2.0f;
    }
#endif
}

// Decimator sums for G groups of four samples from sample i:
// out[i + m] = sum_k (pair[i + m + k] c[65 - 2k] + impair[i + m + k] c[64 - 2k]),
// the terms added one after the other in the order of the line.
template<long G> void Decime(const double* pair, const double* impair, long i, long paires, const double* c, float* out)
{
#if defined(__SSE2__)
    __m128d s[2 * G];
    for (long g = 0; g < 2 * G; ++g)
        s[g] = _mm_setzero_pd();
    for (long k = 0; k <= paires; ++k)
    {
        const __m128d cPair = _mm_set1_pd(c[65 - 2 * k]);
        const __m128d cImpair = _mm_set1_pd(c[64 - 2 * k]);
        for (long g = 0; g < 2 * G; ++g)
        {
            s[g] = _mm_add_pd(s[g], _mm_mul_pd(_mm_loadu_pd(pair + i + 2 * g + k), cPair));
            s[g] = _mm_add_pd(s[g], _mm_mul_pd(_mm_loadu_pd(impair + i + 2 * g + k), cImpair));
        }
    }
    for (long g = 0; g < G; ++g)
        _mm_storeu_ps(out + i + kGroupe * g, _mm_movelh_ps(_mm_cvtpd_ps(s[2 * g]), _mm_cvtpd_ps(s[2 * g + 1])));
#else
    for (long m = 0; m < G * kGroupe; ++m)
    {
        double s = 0.0;
        for (long k = 0; k <= paires; ++k)
        {
            s += pair[i + m + k] * c[65 - 2 * k];
            s += impair[i + m + k] * c[64 - 2 * k];
        }
        out[i + m] = static_cast<float>(s);
    }
#endif
}

#if defined(VYR_RING_AVX)
// The same sums four samples to a vector of four doubles, for processors with
// AVX (checked at Init); no fused multiply-add, so every product and sum is
// rounded as in the two-lane code.
template<long G>
__attribute__((target("avx"))) void InterpoleAvx(const double* w, long i, long taps, const double* c, float* out0,
                                                 float* out1)
{
    __m256d s0[G], s1[G];
    for (long g = 0; g < G; ++g)
        s0[g] = s1[g] = _mm256_setzero_pd();
    for (long j = 0; j < taps; ++j)
    {
        const __m256d c0 = _mm256_set1_pd(c[63 - 2 * j]);
        const __m256d c1 = _mm256_set1_pd(c[64 - 2 * j]);
        for (long g = 0; g < G; ++g)
        {
            const __m256d x = _mm256_loadu_pd(w + i + kGroupe * g + j);
            s0[g] = _mm256_add_pd(s0[g], _mm256_mul_pd(x, c0));
            s1[g] = _mm256_add_pd(s1[g], _mm256_mul_pd(x, c1));
        }
    }
    const __m128 deux = _mm_set1_ps(2.0f);
    for (long g = 0; g < G; ++g)
    {
        _mm_storeu_ps(out0 + i + kGroupe * g, _mm_mul_ps(_mm256_cvtpd_ps(s0[g]), deux));
        _mm_storeu_ps(out1 + i + kGroupe * g, _mm_mul_ps(_mm256_cvtpd_ps(s1[g]), deux));
    }
}

template<long G>
__attribute__((target("avx"))) void DecimeAvx(const double* pair, const double* impair, long i, long paires,
                                              const double* c, float* out)
{
    __m256d s[G];
    for (long g = 0; g < G; ++g)
        s[g] = _mm256_setzero_pd();
    for (long k = 0; k <= paires; ++k)
    {
        const __m256d cPair = _mm256_set1_pd(c[65 - 2 * k]);
        const __m256d cImpair = _mm256_set1_pd(c[64 - 2 * k]);
        for (long g = 0; g < G; ++g)
        {
            s[g] = _mm256_add_pd(s[g], _mm256_mul_pd(_mm256_loadu_pd(pair + i + kGroupe * g + k), cPair));
            s[g] = _mm256_add_pd(s[g], _mm256_mul_pd(_mm256_loadu_pd(impair + i + kGroupe * g + k), cImpair));
        }
    }
    for (long g = 0; g < G; ++g)
        _mm_storeu_ps(out + i + kGroupe * g, _mm256_cvtpd_ps(s[g]));
}

// Eight samples to a vector of eight doubles, for processors with AVX-512F
// (checked at Init); the same sums in the same order, no fused multiply-add.
constexpr long kGroupe8 = 8;

// Eight doubles to eight floats (every lane converted; the masked form keeps
// the compiler's headers from reading an undefined vector).
__attribute__((target("avx512f"))) inline __m256 VersFloat(__m512d x)
{
    return _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xFF, x);
}
constexpr long kGroupes8 = kBlockLength / kGroupe8;  // the last four samples take the four-lane code
static_assert(kBlockLength - kGroupes8 * kGroupe8 == kGroupe, "one group of four is left after the groups of eight");

__attribute__((target("avx512f"))) void InterpoleAvx512(const double* w, long taps, const double* c, float* out0,
                                                        float* out1)
{
    __m512d s0[kGroupes8], s1[kGroupes8];
    for (long g = 0; g < kGroupes8; ++g)
        s0[g] = s1[g] = _mm512_setzero_pd();
    for (long j = 0; j < taps; ++j)
    {
        const __m512d c0 = _mm512_set1_pd(c[63 - 2 * j]);
        const __m512d c1 = _mm512_set1_pd(c[64 - 2 * j]);
        for (long g = 0; g < kGroupes8; ++g)
        {
            const __m512d x = _mm512_loadu_pd(w + kGroupe8 * g + j);
            s0[g] = _mm512_add_pd(s0[g], _mm512_mul_pd(x, c0));
            s1[g] = _mm512_add_pd(s1[g], _mm512_mul_pd(x, c1));
        }
    }
    const __m256 deux = _mm256_set1_ps(2.0f);
    for (long g = 0; g < kGroupes8; ++g)
    {
        _mm256_storeu_ps(out0 + kGroupe8 * g, _mm256_mul_ps(VersFloat(s0[g]), deux));
        _mm256_storeu_ps(out1 + kGroupe8 * g, _mm256_mul_ps(VersFloat(s1[g]), deux));
    }
}

__attribute__((target("avx512f"))) void DecimeAvx512(const double* pair, const double* impair, long paires,
                                                     const double* c, float* out)
{
    __m512d s[kGroupes8];
    for (long g = 0; g < kGroupes8; ++g)
        s[g] = _mm512_setzero_pd();
    for (long k = 0; k <= paires; ++k)
    {
        const __m512d cPair = _mm512_set1_pd(c[65 - 2 * k]);
        const __m512d cImpair = _mm512_set1_pd(c[64 - 2 * k]);
        for (long g = 0; g < kGroupes8; ++g)
        {
            s[g] = _mm512_add_pd(s[g], _mm512_mul_pd(_mm512_loadu_pd(pair + kGroupe8 * g + k), cPair));
            s[g] = _mm512_add_pd(s[g], _mm512_mul_pd(_mm512_loadu_pd(impair + kGroupe8 * g + k), cImpair));
        }
    }
    for (long g = 0; g < kGroupes8; ++g)
        _mm256_storeu_ps(out + kGroupe8 * g, VersFloat(s[g]));
}
#endif

}  // namespace

long CRingMod::Init(ParamRingMod* record, long initCode, float /*sampleRate*/)
{
    voix_.Init((initCode == kCodeVoiceCount && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    filtres_ = AlloueTableau<Filtres>(kMaxVoices);
    if (filtres_ == nullptr)
        return 1;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        filtres_[v].a.Efface();
        filtres_[v].b.Efface();
        filtres_[v].pair.Efface();
        filtres_[v].impair.Efface();
    }
    highQuality_ = 0;
    jeu_ = JeuProcesseur();
    gainA_ = gainB_ = 0.0f;
    utilisateurs_.Init();
    for (long v = 0; v < kMaxVoices; ++v)
    {
        inputs_[0][v] = inputs_[1][v] = nullptr;
        ecrit_[v] = 1;
    }
    return 0;
}

void CRingMod::Fin()
{
    sorties_.Libere();
    filtres_.reset();
}

long CRingMod::Parametrage(ParamRingMod* record, long code)
{
    switch (code)
    {
    case kCodeSettings:
        gainA_ = record->gainA;
        gainB_ = record->gainB;
        highQuality_ = record->highQuality;
        break;
    case kCodeVoiceCount:
        voix_.ChangeNombre(record->voiceCount, sorties_);
        break;
    case kCodeVoiceState:
        voix_.ChangeEtat(record->voice, record->voiceState);
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* CRingMod::GetAdrOutput(long voice)
{
    utilisateurs_.Prend();
    return sorties_.DescripteurVoix(0, voice);
}

void CRingMod::LibereAdrOutput(long /*voice*/)
{
    utilisateurs_.Rend();
}

void CRingMod::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type == 1 || type == 2)
        BrancheEntree(inputs_[type - 1], voice, source);
}

void CRingMod::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

// Interpolation by 2: for each value, the two output phases are the odd and
// the even coefficients over the 32 values before it. The samples of a block
// are independent sums, so groups of them are summed side by side in vector
// registers, each sum in the order one sample at a time would take.
void CRingMod::SurEchantillonnage2(Historique<kHistInterp>& hist, const float* x, float* out0, float* out1,
                                   JeuVecteurs jeu)
{
    constexpr long n = kBlockLength;
    double w[kHistInterp + n];
    std::copy(hist.d, hist.d + kHistInterp, w);
    for (long i = 0; i < n; ++i)
        w[kHistInterp + i] = static_cast<double>(x[i]);
#if defined(VYR_RING_AVX)
    if (jeu == JeuVecteurs::kAvx512)
    {
        InterpoleAvx512(w, kHistInterp, sCoefficients, out0, out1);
        InterpoleAvx<1>(w, kGroupes8 * kGroupe8, kHistInterp, sCoefficients, out0, out1);
        std::copy(w + n, w + n + kHistInterp, hist.d);
        return;
    }
    if (jeu == JeuVecteurs::kAvx)
    {
        InterpoleAvx<kPasseInterp>(w, 0, kHistInterp, sCoefficients, out0, out1);
        InterpoleAvx<kGroupes - kPasseInterp>(w, kGroupe * kPasseInterp, kHistInterp, sCoefficients, out0, out1);
        std::copy(w + n, w + n + kHistInterp, hist.d);
        return;
    }
#endif
    (void)jeu;
    long i = 0;
    for (; i + kGroupesLarges * kGroupe <= n; i += kGroupesLarges * kGroupe)
        Interpole<kGroupesLarges>(w, i, kHistInterp, sCoefficients, out0, out1);
    for (; i < n; i += kGroupe)
        Interpole<1>(w, i, kHistInterp, sCoefficients, out0, out1);
    std::copy(w + n, w + n + kHistInterp, hist.d);
}

// Filters the pairs of products (a[i], b[i]) with all 66 coefficients, the
// newest pair last; one output per pair. The line is kept as its even and
// odd values so that every sum reads contiguous memory.
void CRingMod::Decimation(Filtres& f, const float* a, const float* b, float* out, JeuVecteurs jeu)
{
    static_assert(kLongueurFiltre == 66 && kHistDecim == 32, "the decimator's indices assume 66 taps");
    constexpr long n = kBlockLength;
    constexpr long paires = kHistDecim;
    double pair[paires + n];
    double impair[paires + n];
    std::copy(f.pair.d, f.pair.d + paires, pair);
    std::copy(f.impair.d, f.impair.d + paires, impair);
    for (long i = 0; i < n; ++i)
    {
        pair[paires + i] = static_cast<double>(a[i]);
        impair[paires + i] = static_cast<double>(b[i]);
    }
    long i = 0;
#if defined(VYR_RING_AVX)
    if (jeu == JeuVecteurs::kAvx512)
    {
        DecimeAvx512(pair, impair, paires, sCoefficients, out);
        DecimeAvx<1>(pair, impair, kGroupes8 * kGroupe8, paires, sCoefficients, out);
        i = n;
    }
    else if (jeu == JeuVecteurs::kAvx)
    {
        DecimeAvx<kGroupes>(pair, impair, 0, paires, sCoefficients, out);
        i = n;
    }
#endif
    (void)jeu;
    for (; i + kGroupesLarges * kGroupe <= n; i += kGroupesLarges * kGroupe)
        Decime<kGroupesLarges>(pair, impair, i, paires, sCoefficients, out);
    for (; i < n; i += kGroupe)
        Decime<1>(pair, impair, i, paires, sCoefficients, out);
    std::copy(pair + n, pair + n + paires, f.pair.d);
    std::copy(impair + n, impair + n + paires, f.impair.d);
}

void CRingMod::Traitement(long v)
{
    BufferAudio& b = *sorties_.Descripteur(0, v);
    Filtres& f = filtres_[v];
    if (inputs_[0][v] == nullptr)
    {
        if (ecrit_[v])
        {
            ecrit_[v] = 0;
            EffaceBuffer(b);
            f.a.Efface();
            f.pair.Efface();
            f.impair.Efface();
        }
        return;
    }
    ecrit_[v] = 1;
    DeplaceHistorique(b);
    constexpr long n = kBlockLength;
    const float gA = gainA_;
    const float gB = gainB_;
    // Each voice reads its own descriptors, shared sources included. The
    // inputs are read whole before the output is written: a cable may bring
    // the output back into an input.
    const float* a = inputs_[0][v]->data;
    const float* x = inputs_[1][v] != nullptr ? inputs_[1][v]->data : nullptr;
    float xa[n];
    for (long i = 0; i < n; ++i)
        xa[i] = gA * a[i];
    float* out = b.data;
    // Within the rails: a cable from the output back to an input multiplies
    // the output by itself once per block.
    if (x == nullptr)
    {
        for (long i = 0; i < n; ++i)
            out[i] = BorneSignal(xa[i]);
    }
    else if (!highQuality_)
    {
        for (long i = 0; i < n; ++i)
            out[i] = BorneSignal((1.0f - gB) * xa[i] + gB * xa[i] * x[i]);
    }
    else
    {
        float xb[n];
        for (long i = 0; i < n; ++i)
            xb[i] = gB * x[i];
        float ua0[n], ua1[n], ub0[n], ub1[n];
        SurEchantillonnage2(f.a, xa, ua0, ua1, jeu_);
        SurEchantillonnage2(f.b, xb, ub0, ub1, jeu_);
        for (long i = 0; i < n; ++i)
        {
            ua0[i] *= ub0[i];
            ua1[i] *= ub1[i];
        }
        float s[n];
        Decimation(f, ua0, ua1, s, jeu_);
        // The whole mix is scaled by the B level once more, as stored
        // sounds were made with.
        for (long i = 0; i < n; ++i)
            out[i] = BorneSignal(gB * ((1.0f - gB) * xa[i] + s[i]));
    }
}

void CRingMod::GestionRingMod()
{
    if (utilisateurs_.Actif())
    {
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            if (voix_.Marche(v))
            {
                Traitement(v);
            }
            else if (ecrit_[v])
            {
                EffaceBuffer(*sorties_.Descripteur(0, v));
                ecrit_[v] = 0;
            }
        }
    }
    else if (utilisateurs_.AEffacer())
    {
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            ecrit_[v] = 0;
            EffaceBuffer(*sorties_.Descripteur(0, v));
        }
    }
}
