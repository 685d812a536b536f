// Ring modulator: plain and oversampled outputs, the level of B as a
// cross-fade, the filters' settling factor and voice handling.
#include "CRingMod.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vyrtest;

namespace {

struct Rig
{
    CRingMod ring;
    ParamRingMod rec{};
    Source a, b;
    BufferAudio* out = nullptr;

    explicit Rig(bool plugB = true, long voices = 1)
    {
        rec.voiceCount = voices;
        rec.blockLength = N;
        rec.historyLength = vyr::kHistoryLength;
        ring.Init(&rec, 35, 44100.0f);
        for (long v = 0; v < vyr::kMaxVoices; ++v)
        {
            ring.SetAdrBufferInput(1, &a.desc, v);
            if (plugB)
                ring.SetAdrBufferInput(2, &b.desc, v);
        }
        out = ring.GetAdrOutput(0);
        for (long v = 0; v < voices; ++v)
        {
            rec.voice = v;
            rec.voiceState = vyr::kVoiceRunning;
            ring.Parametrage(&rec, 36);
        }
    }
    ~Rig() { ring.Fin(); }
    void Set(float gA, float gB, long hq)
    {
        rec.gainA = gA;
        rec.gainB = gB;
        rec.highQuality = hq;
        ring.Parametrage(&rec, 34);
    }
    // Runs blocks of A = sine (or constant) and B = constant; returns the last block's sample i.
    void Run(long blocks, float bValue, bool sine = true)
    {
        for (long k = 0; k < blocks; ++k)
        {
            const long base = phase;
            a.Fill([&](long i) { return sine ? std::sin(0.05f * static_cast<float>(base + i)) : 0.8f; });
            b.Set(bValue);
            phase += N;
            ring.GestionRingMod();
        }
    }
    float A(long i) const { return a.desc.data[i]; }
    long phase = 0;
};

struct Case
{
    const char* name;
    bool plugB;
    float gA, gB;
    long hq;
    float bValue;
    float factor;  // expected output / A, for slow signals in the oversampled mode
    float tolerance;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

class RingModOutput : public ::testing::TestWithParam<Case>
{};

TEST_P(RingModOutput, OutputAgainstInputA)
{
    const Case c = GetParam();
    Rig r(c.plugB);
    r.Set(c.gA, c.gB, c.hq);
    r.Run(20, c.bValue);
    // The oversampled product lags the dry part by the delay of the filters
    // (about 32 samples at the base rate), so compare against A that long ago
    // only for the product: slow signals make the difference small.
    for (long i = 0; i < N; ++i)
        EXPECT_NEAR(r.out->data[i], c.factor * r.A(i), c.tolerance) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, RingModOutput,
                         ::testing::Values(
                             // B unplugged: gA x A sample by sample, whatever the mode.
                             Case{"unplugged_plain", false, 0.7f, 0.5f, 0, 1.0f, 0.7f, 1e-6f},
                             Case{"unplugged_hq", false, 0.7f, 0.5f, 1, 1.0f, 0.7f, 1e-6f},
                             // B level 0: the plain mode passes gA x A, the oversampled mode is silent.
                             Case{"b0_plain", true, 0.7f, 0.0f, 0, 1.0f, 0.7f, 1e-6f},
                             Case{"b0_hq", true, 0.7f, 0.0f, 1, 1.0f, 0.0f, 0.0f},
                             // B level 1: the product alone.
                             Case{"b1_plain", true, 0.7f, 1.0f, 0, -0.5f, -0.35f, 1e-6f},
                             // B level 0.5 with B at 1: plain gives gA x A; the oversampled mode
                             // scales the mix by 0.5 once more.
                             Case{"bhalf_plain", true, 0.7f, 0.5f, 0, 1.0f, 0.7f, 1e-6f}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Constant inputs in the oversampled mode settle at the product times the DC
// gains of the interpolators (twice) and of the decimator: about 1.0207.
TEST(RingMod, OversampledSettlingFactor)
{
    double odd = 0.0, even = 0.0, all = 0.0;
    for (long n = 0; n < CRingMod::kLongueurFiltre; ++n)
    {
        all += CRingMod::sCoefficients[n];
        if (n >= 1 && n <= 63 && (n % 2) == 1)
            odd += CRingMod::sCoefficients[n];
        if (n >= 2 && n <= 64 && (n % 2) == 0)
            even += CRingMod::sCoefficients[n];
    }
    EXPECT_NEAR(2.0 * odd, 1.00713, 1e-5);
    EXPECT_NEAR(2.0 * even, 1.00713, 1e-5);
    EXPECT_NEAR(all, 1.00632, 1e-5);
    const double expected = (2.0 * odd) * (2.0 * even) * all;

    Rig r;
    r.Set(1.0f, 1.0f, 1);
    r.Run(10, 1.0f, false);
    for (long i = 0; i < N; ++i)
        EXPECT_NEAR(r.out->data[i], 0.8 * expected, 1e-5);
    EXPECT_NEAR(expected, 1.0207, 5e-4);
}

TEST(RingMod, OversampledHalfLevelGivesAboutHalfOfA)
{
    Rig r;
    r.Set(1.0f, 0.5f, 1);
    r.Run(20, 1.0f, false);
    // 0.5 x (0.5 x 0.8 + 0.5 x 0.8 x 1.0207)
    EXPECT_NEAR(r.out->data[10], 0.5f * (0.4f + 0.4f * 1.0207f), 1e-3f);
}

TEST(RingMod, OversampledProductHasNoAlias)
{
    // Two tones whose sum lies above the base rate's Nyquist frequency: the
    // plain product folds it down, the oversampled one removes it.
    Rig plain, hq;
    plain.Set(1.0f, 1.0f, 0);
    hq.Set(1.0f, 1.0f, 1);
    double ePlain = 0.0, eHq = 0.0;
    const double w1 = 2.0 * M_PI * 15000.0 / 44100.0, w2 = 2.0 * M_PI * 13000.0 / 44100.0;
    for (long k = 0; k < 200; ++k)
    {
        for (Rig* r : {&plain, &hq})
        {
            const long base = k * N;
            r->a.Fill([&](long i) { return static_cast<float>(std::sin(w1 * static_cast<double>(base + i))); });
            r->b.Fill([&](long i) { return static_cast<float>(std::sin(w2 * static_cast<double>(base + i))); });
            r->ring.GestionRingMod();
        }
        if (k < 20)
            continue;
        // The difference tone (2 kHz) passes in both; measure what is not it:
        // correlate against the folded sum tone at 44100 - 28000 = 16100 Hz.
        for (long i = 0; i < N; ++i)
        {
            const double t = static_cast<double>(k * N + i);
            const double ref = std::cos(2.0 * M_PI * 16100.0 / 44100.0 * t);
            ePlain += plain.out->data[i] * ref;
            eHq += hq.out->data[i] * ref;
        }
    }
    EXPECT_GT(std::fabs(ePlain), 100.0 * std::fabs(eHq));
}

// The oversampled mode, computed a block at a time, against a direct
// per-sample model of the same filters (two interpolators over the 32 values
// before the newest one, products, a 66-tap decimator): equal bit for bit,
// also across an unplugged input A that clears the filters.
// Run with each vector instruction set the processor has: the narrower sets
// must give the same bits as the direct model too.
class RingModVecteurs : public ::testing::TestWithParam<vyr::JeuVecteurs>
{};

TEST_P(RingModVecteurs, OversampledBlockMatchesPerSampleModel)
{
    struct Ligne
    {
        std::vector<float> d;
        explicit Ligne(size_t n)
            : d(n, 0.0f)
        {}
        void Ecrit(float x)
        {
            d.erase(d.begin());
            d.push_back(x);
        }
    };
    Ligne la(33), lb(33), ld(66);
    const double* c = CRingMod::sCoefficients;
    auto interpole = [c](Ligne& l, float x, float out[2]) {
        l.Ecrit(x);
        double s0 = 0.0, s1 = 0.0;
        for (long j = 0; j < 32; ++j)
        {
            s0 += static_cast<double>(l.d[static_cast<size_t>(j)]) * c[63 - 2 * j];
            s1 += static_cast<double>(l.d[static_cast<size_t>(j)]) * c[64 - 2 * j];
        }
        out[0] = static_cast<float>(s0) * 2.0f;
        out[1] = static_cast<float>(s1) * 2.0f;
    };

    Rig r;
    const float gA = 0.9f, gB = 0.6f;
    r.Set(gA, gB, 1);
    r.ring.ChoisitVecteurs(GetParam());
    vyr::CLogistique bruit;
    bruit.Init(0.3, 0.9999);
    for (long k = 0; k < 12; ++k)
    {
        const bool unplugged = k == 5;
        for (long v = 0; v < vyr::kMaxVoices; ++v)
        {
            if (unplugged)
                r.ring.LibereAdrInput(1, v);
            else
                r.ring.SetAdrBufferInput(1, &r.a.desc, v);
        }
        r.a.Fill([&](long) { return static_cast<float>(2.0 * bruit.Suivant() - 1.0); });
        r.b.Fill([&](long) { return static_cast<float>(2.0 * bruit.Suivant() - 1.0); });
        r.ring.GestionRingMod();
        if (unplugged)
        {
            // The first interpolator and the decimator start again from rest.
            la = Ligne(33);
            ld = Ligne(66);
            continue;
        }
        for (long i = 0; i < N; ++i)
        {
            SCOPED_TRACE(::testing::Message() << "block " << k << " sample " << i);
            const float xa = gA * r.a.desc.data[i];
            float ua[2], ub[2];
            interpole(la, xa, ua);
            interpole(lb, gB * r.b.desc.data[i], ub);
            ld.Ecrit(ua[0] * ub[0]);
            ld.Ecrit(ua[1] * ub[1]);
            double s = 0.0;
            for (long j = 0; j < 66; ++j)
                s += static_cast<double>(ld.d[static_cast<size_t>(j)]) * c[65 - j];
            const float attendu = gB * ((1.0f - gB) * xa + static_cast<float>(s));
            ASSERT_EQ(r.out->data[i], attendu);
        }
    }
}

std::string NomJeu(const ::testing::TestParamInfo<vyr::JeuVecteurs>& info)
{
    switch (info.param)
    {
    case vyr::JeuVecteurs::kSse2:
        return "Sse2";
    case vyr::JeuVecteurs::kAvx:
        return "Avx";
    default:
        return "Avx512";
    }
}

INSTANTIATE_TEST_SUITE_P(Jeux, RingModVecteurs,
                         ::testing::Values(vyr::JeuVecteurs::kSse2, vyr::JeuVecteurs::kAvx, vyr::JeuVecteurs::kAvx512),
                         NomJeu);

TEST(RingMod, VoiceCountAndInputAUnplugged)
{
    Rig r(true, 8);
    r.Set(1.0f, 0.0f, 0);
    BufferAudio* v6 = r.ring.GetAdrOutput(6);
    r.Run(2, 1.0f);
    EXPECT_NE(v6->data[5], 0.0f);
    r.rec.voiceCount = 4;
    r.ring.Parametrage(&r.rec, 35);
    for (long i = -vyr::kHistoryLength; i < N; ++i)
        EXPECT_EQ(v6->data[i], 0.0f);
    // Code 36 clamps the voice: -1 addresses voice 0.
    r.rec.voice = -1;
    r.rec.voiceState = vyr::kVoiceIdle;
    r.ring.Parametrage(&r.rec, 36);
    r.Run(1, 1.0f);
    EXPECT_EQ(r.out->data[5], 0.0f);
    r.rec.voiceState = vyr::kVoiceRunning;
    r.ring.Parametrage(&r.rec, 36);
    r.Run(1, 1.0f);
    EXPECT_NE(r.out->data[5], 0.0f);
    for (long v = 0; v < vyr::kMaxVoices; ++v)
        r.ring.LibereAdrInput(1, v);
    r.Run(1, 1.0f);
    for (long i = -vyr::kHistoryLength; i < N; ++i)
        EXPECT_EQ(r.out->data[i], 0.0f);
}

}  // namespace
