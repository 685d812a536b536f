#include "FiltrageVoies.h"

#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

namespace vyr {
namespace {

// Four lanes of doubles and of floats, with their comparison masks. The
// compiler maps them onto one AVX register, or two SSE2 registers, per
// value; both keep IEEE arithmetic per lane.
typedef double V4d __attribute__((vector_size(32)));
typedef long long V4l __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));
typedef int V4i __attribute__((vector_size(16)));
typedef long long V2l __attribute__((vector_size(16)));
typedef double V2d __attribute__((vector_size(16)));

constexpr long kN = kBlockLength;

static_assert(kN % 4 == 0, "blocks are transposed four samples at a time");

// The lanes i..i+3 of a voice-major row (rows are 32-byte aligned and i is a
// multiple of four).
inline V4d& D(double* row, long i)
{
    return *reinterpret_cast<V4d*>(row + i);
}
inline V4f& F(float* row, long i)
{
    return *reinterpret_cast<V4f*>(row + i);
}
inline V4l& L(long long* row, long i)
{
    return *reinterpret_cast<V4l*>(row + i);
}

// Second-order designs. The tangent is read as LitTable reads it: both of
// its end branches and the interpolation are formed in every lane and the
// lane's own case is kept; the index is clamped before the two points are
// loaded lane by lane, so a lane that takes an end branch reads inside the
// table too. Then the prototype, the swap of a cut and the bilinear
// transform in the order of CFiltrage::CoefficientsBiquad.
template<int Isa>
__attribute__((always_inline)) inline void ConceptionCorps(VoiesConception& c, long lanes, float fs,
                                                           const TableDescr& tan, double (*tgt)[kMaxVoices])
{
    const double K = 2.0 * fs;
    const double K2 = K * K;
    const double fsd = fs;
    const int n = static_cast<int>(tan.taille);
    const float span = tan.haut - tan.bas;
    const float nf = static_cast<float>(tan.taille);
    const float base = nf * tan.bas / span;
    const float bas = tan.bas, haut = tan.haut;
    const float premier = tan.table[0], dernier = tan.table[n - 1];
    const V4d zero = {0.0, 0.0, 0.0, 0.0};
    const V4d one = {1.0, 1.0, 1.0, 1.0};
    const V4d qMin = {0.01, 0.01, 0.01, 0.01};
    const V4f premiers = {premier, premier, premier, premier};
    const V4f derniers = {dernier, dernier, dernier, dernier};
    const V4i zeroI = {0, 0, 0, 0};
    const V4i finI = {n - 1, n - 1, n - 1, n - 1};
    for (long i = 0; i < lanes; i += kVoiesGroupe)
    {
        const V4f x = __builtin_convertvector(kPi * D(c.fc, i) / fsd, V4f);
        const V4i haute = x >= haut;
        const V4i basse = x > bas;  // 0 where the first point is taken
        const V4f p = x * nf / span - base;
        V4i idx = (V4i)_mm_cvttps_epi32((__m128)p);
        idx = idx < zeroI ? zeroI : idx;
        idx = idx > finI ? finI : idx;
        const V4f frac = p - __builtin_convertvector(idx, V4f);
        const V4i suivant = idx + 1 < n ? idx + 1 : finI;
        V4f ti, tj;
        for (int k = 0; k < kVoiesGroupe; ++k)
        {
            ti[k] = tan.table[idx[k]];
            tj[k] = tan.table[suivant[k]];
        }
        V4f t = ti * (1.0f - frac) + tj * frac;
        t = basse ? t : premiers;
        t = haute ? derniers : t;

        const V4d omega = K * __builtin_convertvector(t, V4d);
        V4d q = D(c.q, i);
        q = q < qMin ? qMin : q;
        const V4d wq = omega / q;
        const V4d w2 = omega * omega;
        const V4d m0 = D(c.m, i);
        const V4d o0 = L(c.oSel, i) ? D(c.oMul, i) * wq : zero;
        const V4d l0 = L(c.lSel, i) ? D(c.lMul, i) * w2 : zero;
        const V4d e0 = D(c.eMul, i) * wq;
        const V4l sw = L(c.swap, i);
        const V4d m = sw ? one : m0;
        const V4d d = sw ? m0 : one;
        const V4d o = sw ? e0 : o0;
        const V4d e = sw ? o0 : e0;
        const V4d l = sw ? w2 : l0;
        const V4d g = sw ? l0 : w2;

        const V4d a0 = d * K2 + e * K + g;
        const V4l pass = L(c.pass, i);
        V4d r[5];
        r[0] = pass ? one : (m * K2 + o * K + l) / a0;
        r[1] = pass ? zero : (2.0 * l - 2.0 * m * K2) / a0;
        r[2] = pass ? zero : (m * K2 - o * K + l) / a0;
        r[3] = pass ? zero : (2.0 * g - 2.0 * d * K2) / a0;
        r[4] = pass ? zero : (d * K2 - e * K + g) / a0;
        const V4l notee = L(c.notee, i);
        for (long j = 0; j < 5; ++j)
            D(tgt[j], i) = notee ? r[j] : D(tgt[j], i);
    }
}

// Second-order sections: every coefficient takes one smoother step, then
// out = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed left to right. A lane
// whose coefficients sit at their targets keeps them (the step adds 0).
template<int Isa> __attribute__((always_inline)) inline void BiquadCorps(VoiesBiquad& b, long lanes, double kd)
{
    const V4d k = {kd, kd, kd, kd};
    for (long n = 0; n < kN; ++n)
    {
        for (long i = 0; i < lanes; i += kVoiesGroupe)
        {
            V4d c[5];
            for (long j = 0; j < 5; ++j)
            {
                V4d& cj = D(b.cur[j], i);
                cj = cj - (cj - D(b.tgt[j], i)) * k;
                c[j] = cj;
            }
            const V4d in = D(b.x[n + 2], i);
            const V4d x1 = D(b.x[n + 1], i);
            const V4d x2 = D(b.x[n], i);
            const V4d y1 = D(b.y[n + 1], i);
            const V4d y2 = D(b.y[n], i);
            D(b.y[n + 2], i) = c[0] * in + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
        }
    }
}

// Four-pole ladders: the feedback glides toward its asked value times the
// limiter's scale, the denominator is formed again from it every sample (the
// one-voice code forms it only when the feedback moved; unchanged inputs give
// the same bits), then the peak follower and the scale take their steps.
template<int Isa> __attribute__((always_inline)) inline void LadderCorps(VoiesLadder& l, long lanes, double c05d)
{
    const V4d c05 = {c05d, c05d, c05d, c05d};
    const float c05s = static_cast<float>(c05d);
    const float keeps = 1.0f - c05s;
    const V4f c05f = {c05s, c05s, c05s, c05s};
    const V4f keep = {keeps, keeps, keeps, keeps};
    const V4l absMask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    const V4i absMaskF = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const V4d zero = {0.0, 0.0, 0.0, 0.0};
    const V4f one = {1.0f, 1.0f, 1.0f, 1.0f};
    const V4f limiteHaute = {0.99f, 0.99f, 0.99f, 0.99f};
    const V4f limiteForte = {0.9f, 0.9f, 0.9f, 0.9f};
    for (long n = 0; n < kN; ++n)
    {
        for (long i = 0; i < lanes; i += kVoiesGroupe)
        {
            const V4d fir = D(l.x[n + 4], i) + 4.0 * D(l.x[n + 3], i) + 6.0 * D(l.x[n + 2], i) + 4.0 * D(l.x[n + 1], i)
                + D(l.x[n], i);
            const V4d ly3 = D(l.y[n], i);
            const V4d ly2 = D(l.y[n + 1], i);
            const V4d ly1 = D(l.y[n + 2], i);
            const V4d ly0 = D(l.y[n + 3], i);
            V4f scale = F(l.scale, i);
            V4f scaleTarget = F(l.scaleTarget, i);
            V4d k = D(l.k, i);

            const V4d kTarget = D(l.res, i) * __builtin_convertvector(scale, V4d);
            V4d kNext = k - (k - kTarget) * c05;
            kNext = (V4d)((V4l)(kNext - kTarget) & absMask) < 1e-9 ? kTarget : kNext;
            k = k != kTarget ? kNext : k;

            const V4d nw = D(l.nw, i);
            const V4d kn = k * nw;
            const V4d inv = 1.0 / (D(l.p[0], i) + kn);
            const V4d e1 = (D(l.p[1], i) + 4.0 * kn) * inv;
            const V4d e2 = (D(l.p[2], i) + 6.0 * kn) * inv;
            const V4d e3 = (D(l.p[3], i) + 4.0 * kn) * inv;
            const V4d e4 = (D(l.p[4], i) + kn) * inv;
            const V4d g = nw * inv;
            V4d out = (g * fir - (e2 * ly1 + e3 * ly2 + e4 * ly3)) - e1 * ly0;

            const V4f a = __builtin_convertvector((V4d)((V4l)out & absMask), V4f);
            const V4f decayed = F(l.peak, i) * keep + a * c05f;
            const V4f peak = a < decayed ? decayed : a;
            F(l.peak, i) = peak;
            const V4i reset = peak >= 5.0f;
            const V2l any = (V2l)reset;
            if (__builtin_expect((any[0] | any[1]) != 0, 0))
            {
                // The limiter gave up: feedback and states start again from 0.
                const V4l wide = __builtin_convertvector(reset, V4l);
                k = wide ? zero : k;
                out = wide ? zero : out;
                for (long r = 1; r < 4; ++r)
                    D(l.y[n + r], i) = wide ? zero : D(l.y[n + r], i);
            }
            const V4f st = peak <= 1.0f ? one : (peak < 1.3f ? limiteHaute : (peak < 1.5f ? limiteForte : one / peak));
            scaleTarget = reset ? scaleTarget : st;
            V4f scaleNext = scale - (scale - scaleTarget) * c05f;
            scaleNext = (V4f)((V4i)(scaleNext - scaleTarget) & absMaskF) < 1e-7f ? scaleTarget : scaleNext;
            scale = scale != scaleTarget ? scaleNext : scale;

            D(l.k, i) = k;
            F(l.scale, i) = scale;
            F(l.scaleTarget, i) = scaleTarget;
            D(l.y[n + 4], i) = out;
            F(l.out[n], i) = __builtin_convertvector(2.0 * out, V4f);
        }
    }
}

// The 4 x 4 transpose: row r of the result holds element r of a, b, c, d.
__attribute__((always_inline)) inline void Transpose(V4f& a, V4f& b, V4f& c, V4f& d)
{
    const __m128 t0 = _mm_unpacklo_ps((__m128)a, (__m128)b);  // a0 b0 a1 b1
    const __m128 t1 = _mm_unpackhi_ps((__m128)a, (__m128)b);  // a2 b2 a3 b3
    const __m128 t2 = _mm_unpacklo_ps((__m128)c, (__m128)d);  // c0 d0 c1 d1
    const __m128 t3 = _mm_unpackhi_ps((__m128)c, (__m128)d);  // c2 d2 c3 d3
    a = (V4f)_mm_movelh_ps(t0, t2);
    b = (V4f)_mm_movehl_ps(t2, t0);
    c = (V4f)_mm_movelh_ps(t1, t3);
    d = (V4f)_mm_movehl_ps(t3, t1);
}

__attribute__((always_inline)) inline V4f Lit4(const float* p, long n)
{
    V4f v = {0.0f, 0.0f, 0.0f, 0.0f};
    if (p != nullptr)
        std::memcpy(&v, p + n, sizeof v);
    return v;
}

__attribute__((always_inline)) inline void Ecrit4(float* p, long n, const V4f& v)
{
    if (p != nullptr)
        std::memcpy(p + n, &v, sizeof v);
}

template<int Isa>
__attribute__((always_inline)) inline void VersCorps(const float* const src[kVoiesGroupe], double (*rows)[kMaxVoices],
                                                     long i)
{
    for (long n = 0; n < kN; n += 4)
    {
        V4f a = Lit4(src[0], n), b = Lit4(src[1], n), c = Lit4(src[2], n), d = Lit4(src[3], n);
        Transpose(a, b, c, d);
        D(rows[n], i) = __builtin_convertvector(a, V4d);
        D(rows[n + 1], i) = __builtin_convertvector(b, V4d);
        D(rows[n + 2], i) = __builtin_convertvector(c, V4d);
        D(rows[n + 3], i) = __builtin_convertvector(d, V4d);
    }
}

template<int Isa>
__attribute__((always_inline)) inline void DepuisCorps(const double (*rows)[kMaxVoices], long i,
                                                       float* const dst[kVoiesGroupe])
{
    for (long n = 0; n < kN; n += 4)
    {
        V4f a = __builtin_convertvector(*reinterpret_cast<const V4d*>(rows[n] + i), V4f);
        V4f b = __builtin_convertvector(*reinterpret_cast<const V4d*>(rows[n + 1] + i), V4f);
        V4f c = __builtin_convertvector(*reinterpret_cast<const V4d*>(rows[n + 2] + i), V4f);
        V4f d = __builtin_convertvector(*reinterpret_cast<const V4d*>(rows[n + 3] + i), V4f);
        Transpose(a, b, c, d);
        Ecrit4(dst[0], n, a);
        Ecrit4(dst[1], n, b);
        Ecrit4(dst[2], n, c);
        Ecrit4(dst[3], n, d);
    }
}

template<int Isa>
__attribute__((always_inline)) inline void DepuisCorps(const float (*rows)[kMaxVoices], long i,
                                                       float* const dst[kVoiesGroupe])
{
    for (long n = 0; n < kN; n += 4)
    {
        V4f a = *reinterpret_cast<const V4f*>(rows[n] + i);
        V4f b = *reinterpret_cast<const V4f*>(rows[n + 1] + i);
        V4f c = *reinterpret_cast<const V4f*>(rows[n + 2] + i);
        V4f d = *reinterpret_cast<const V4f*>(rows[n + 3] + i);
        Transpose(a, b, c, d);
        Ecrit4(dst[0], n, a);
        Ecrit4(dst[1], n, b);
        Ecrit4(dst[2], n, c);
        Ecrit4(dst[3], n, d);
    }
}

void VersSse2(const float* const src[kVoiesGroupe], double (*rows)[kMaxVoices], long i)
{
    VersCorps<0>(src, rows, i);
}

void DepuisSse2(const double (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe])
{
    DepuisCorps<0>(rows, i, dst);
}

void DepuisSse2(const float (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe])
{
    DepuisCorps<0>(rows, i, dst);
}

// The input mix of `K` inputs in one pass, four samples at a time: the
// products summed in input order, then clipped to +-5. A sample that is not
// a number enters as 0 (it would stay in the filter state for good): the
// ordered mask clears it before the clip, whose max and min then keep every
// other value as the comparisons m > 5, m < -5 would, -0 included.
template<long K> void MixeSse2(const float* const sources[], const float levels[], float* mixed)
{
    const __m128 haut = _mm_set1_ps(5.0f);
    const __m128 bas = _mm_set1_ps(-5.0f);
    __m128 l[K];
    for (long i = 0; i < K; ++i)
        l[i] = _mm_set1_ps(levels[i]);
    for (long n = 0; n < vyr::kBlockLength; n += 4)
    {
        __m128 m = _mm_mul_ps(l[0], _mm_loadu_ps(sources[0] + n));
        for (long i = 1; i < K; ++i)
            m = _mm_add_ps(m, _mm_mul_ps(l[i], _mm_loadu_ps(sources[i] + n)));
        m = _mm_and_ps(m, _mm_cmpord_ps(m, m));
        _mm_storeu_ps(mixed + n, _mm_min_ps(_mm_max_ps(m, bas), haut));
    }
}

void BiquadSse2(VoiesBiquad& b, long lanes, double k)
{
    BiquadCorps<0>(b, lanes, k);
}

void LadderSse2(VoiesLadder& l, long lanes, double c05)
{
    LadderCorps<0>(l, lanes, c05);
}

void ConceptionSse2(VoiesConception& c, long lanes, float fs, const TableDescr& tan, double (*tgt)[kMaxVoices])
{
    ConceptionCorps<0>(c, lanes, fs, tan, tgt);
}

#if defined(__x86_64__) || defined(__i386__)
#define VYR_VOIES_AVX 1

__attribute__((target("avx"))) void ConceptionAvx(VoiesConception& c, long lanes, float fs, const TableDescr& tan,
                                                  double (*tgt)[kMaxVoices])
{
    ConceptionCorps<1>(c, lanes, fs, tan, tgt);
}

// The same with eight samples per register, the last four in the low half.
template<long K>
__attribute__((target("avx"))) void MixeAvx(const float* const sources[], const float levels[], float* mixed)
{
    static_assert(kN % 8 == 4, "eight samples at a time, then four");
    const __m256 haut = _mm256_set1_ps(5.0f);
    const __m256 bas = _mm256_set1_ps(-5.0f);
    __m256 l[K];
    for (long i = 0; i < K; ++i)
        l[i] = _mm256_set1_ps(levels[i]);
    long n = 0;
    for (; n + 8 <= kN; n += 8)
    {
        __m256 m = _mm256_mul_ps(l[0], _mm256_loadu_ps(sources[0] + n));
        for (long i = 1; i < K; ++i)
            m = _mm256_add_ps(m, _mm256_mul_ps(l[i], _mm256_loadu_ps(sources[i] + n)));
        m = _mm256_and_ps(m, _mm256_cmp_ps(m, m, _CMP_ORD_Q));
        _mm256_storeu_ps(mixed + n, _mm256_min_ps(_mm256_max_ps(m, bas), haut));
    }
    __m128 m = _mm_mul_ps(_mm256_castps256_ps128(l[0]), _mm_loadu_ps(sources[0] + n));
    for (long i = 1; i < K; ++i)
        m = _mm_add_ps(m, _mm_mul_ps(_mm256_castps256_ps128(l[i]), _mm_loadu_ps(sources[i] + n)));
    m = _mm_and_ps(m, _mm_cmpord_ps(m, m));
    _mm_storeu_ps(mixed + n, _mm_min_ps(_mm_max_ps(m, _mm256_castps256_ps128(bas)), _mm256_castps256_ps128(haut)));
}

// The same transpose, each row converted by one 256-bit instruction.
__attribute__((target("avx"))) void VersAvx(const float* const src[kVoiesGroupe], double (*rows)[kMaxVoices], long i)
{
    for (long n = 0; n < kN; n += 4)
    {
        V4f a = Lit4(src[0], n), b = Lit4(src[1], n), c = Lit4(src[2], n), d = Lit4(src[3], n);
        Transpose(a, b, c, d);
        _mm256_store_pd(rows[n] + i, _mm256_cvtps_pd((__m128)a));
        _mm256_store_pd(rows[n + 1] + i, _mm256_cvtps_pd((__m128)b));
        _mm256_store_pd(rows[n + 2] + i, _mm256_cvtps_pd((__m128)c));
        _mm256_store_pd(rows[n + 3] + i, _mm256_cvtps_pd((__m128)d));
    }
}

__attribute__((target("avx"))) void DepuisAvx(const double (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe])
{
    DepuisCorps<1>(rows, i, dst);
}

__attribute__((target("avx"))) void DepuisAvx(const float (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe])
{
    DepuisCorps<1>(rows, i, dst);
}

__attribute__((target("avx"))) void BiquadAvx(VoiesBiquad& b, long lanes, double k)
{
    BiquadCorps<1>(b, lanes, k);
}

__attribute__((target("avx"))) void LadderAvx(VoiesLadder& l, long lanes, double c05)
{
    LadderCorps<1>(l, lanes, c05);
}
#endif

}  // namespace

void VersVoies(const float* const src[kVoiesGroupe], double (*rows)[kMaxVoices], long i, ModeVoies mode)
{
#if defined(VYR_VOIES_AVX)
    if (mode == ModeVoies::Avx)
    {
        VersAvx(src, rows, i);
        return;
    }
#endif
    (void)mode;
    VersSse2(src, rows, i);
}

void DepuisVoies(const double (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe], ModeVoies mode)
{
#if defined(VYR_VOIES_AVX)
    if (mode == ModeVoies::Avx)
    {
        DepuisAvx(rows, i, dst);
        return;
    }
#endif
    (void)mode;
    DepuisSse2(rows, i, dst);
}

void DepuisVoies(const float (*rows)[kMaxVoices], long i, float* const dst[kVoiesGroupe], ModeVoies mode)
{
#if defined(VYR_VOIES_AVX)
    if (mode == ModeVoies::Avx)
    {
        DepuisAvx(rows, i, dst);
        return;
    }
#endif
    (void)mode;
    DepuisSse2(rows, i, dst);
}

void MixeEntrees(const float* const sources[], const float levels[], long count, float* mixed, ModeVoies mode)
{
    if (count == 0)
    {
        std::memset(mixed, 0, sizeof(float) * kN);
        return;
    }
#if defined(VYR_VOIES_AVX)
    if (mode == ModeVoies::Avx)
    {
        switch (count)
        {
        case 1:
            MixeAvx<1>(sources, levels, mixed);
            return;
        case 2:
            MixeAvx<2>(sources, levels, mixed);
            return;
        case 3:
            MixeAvx<3>(sources, levels, mixed);
            return;
        case 4:
            MixeAvx<4>(sources, levels, mixed);
            return;
        default:
            MixeAvx<5>(sources, levels, mixed);
            return;
        }
    }
#endif
    (void)mode;
    switch (count)
    {
    case 1:
        MixeSse2<1>(sources, levels, mixed);
        return;
    case 2:
        MixeSse2<2>(sources, levels, mixed);
        return;
    case 3:
        MixeSse2<3>(sources, levels, mixed);
        return;
    case 4:
        MixeSse2<4>(sources, levels, mixed);
        return;
    default:
        MixeSse2<5>(sources, levels, mixed);
        return;
    }
}

ModeVoies MeilleurModeVoies()
{
#if defined(VYR_VOIES_AVX)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx"))
        return ModeVoies::Avx;
#endif
    return ModeVoies::Sse2;
}

void ConceptionVoies(VoiesConception& c, long lanes, float fs, const TableDescr& tan, double (*tgt)[kMaxVoices],
                     ModeVoies mode)
{
#if defined(VYR_VOIES_AVX)
    if (mode == ModeVoies::Avx)
    {
        ConceptionAvx(c, lanes, fs, tan, tgt);
        return;
    }
#endif
    (void)mode;
    ConceptionSse2(c, lanes, fs, tan, tgt);
}

// The two passes below run two lanes per SSE2 register: they only compare
// and copy. The lane masks are all ones or all zeros, so they select by
// bitwise and / or.
inline V2d Choix(V2l masque, V2d oui, V2d non)
{
    return (V2d)((masque & (V2l)oui) | (~masque & (V2l)non));
}

void PoseVoies(VoiesBiquad& b, long lanes)
{
    const V2l absMask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    const V2l none = {0, 0};
    for (long i = 0; i < lanes; i += 2)
    {
        const V2l voie = *reinterpret_cast<const V2l*>(b.voie + i);
        V2l ecart = none;  // some coefficient stands off its target
        V2l fini = ~none;  // every target is a finite number
        for (long j = 0; j < 5; ++j)
        {
            const V2d t = *reinterpret_cast<const V2d*>(b.tgt[j] + i);
            const V2d c = *reinterpret_cast<const V2d*>(b.cur[j] + i);
            const V2d at = (V2d)((V2l)t & absMask);
            ecart |= (V2d)((V2l)(c - t) & absMask) > 1e-9 * (1.0 + at);
            fini &= at <= __DBL_MAX__;
        }
        const V2l pose = voie & ~ecart;
        for (long j = 0; j < 5; ++j)
        {
            V2d& c = *reinterpret_cast<V2d*>(b.cur[j] + i);
            c = Choix(pose, *reinterpret_cast<const V2d*>(b.tgt[j] + i), c);
        }
        *reinterpret_cast<V2l*>(b.seul + i) = pose & ~fini;
    }
}

void FinBiquadVoies(VoiesBiquad& b, long lanes)
{
    const V2l absMask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    const V2d zero = {0.0, 0.0};
    for (long i = 0; i < lanes; i += 2)
    {
        const V2l voie = *reinterpret_cast<const V2l*>(b.voie + i);
        for (long r = 0; r < VoiesBiquad::kPasse; ++r)
        {
            const V2d x = *reinterpret_cast<const V2d*>(b.x[kN + r] + i);
            const V2d y = *reinterpret_cast<const V2d*>(b.y[kN + r] + i);
            V2d& xs = *reinterpret_cast<V2d*>(b.x[r] + i);
            V2d& ys = *reinterpret_cast<V2d*>(b.y[r] + i);
            xs = Choix(voie, Choix((V2d)((V2l)x & absMask) < 1e-30, zero, x), xs);
            ys = Choix(voie, Choix((V2d)((V2l)y & absMask) < 1e-30, zero, y), ys);
        }
    }
}

void BiquadVoies(VoiesBiquad& b, long lanes, double k, ModeVoies mode)
{
#if defined(VYR_VOIES_AVX)
    if (mode == ModeVoies::Avx)
    {
        BiquadAvx(b, lanes, k);
        return;
    }
#endif
    (void)mode;
    BiquadSse2(b, lanes, k);
}

void LadderVoies(VoiesLadder& l, long lanes, double c05, ModeVoies mode)
{
#if defined(VYR_VOIES_AVX)
    if (mode == ModeVoies::Avx)
    {
        LadderAvx(l, lanes, c05);
        return;
    }
#endif
    (void)mode;
    LadderSse2(l, lanes, c05);
}

}  // namespace vyr
