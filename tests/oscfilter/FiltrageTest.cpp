// Filter module: magnitude response of the second-order types against their
// analog prototypes under the bilinear transform, the four-pole ladder's DC
// gain and self-oscillation, and the cutoff limits.
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>

using namespace oftest;

namespace {

// One filter voice fed by audio input 1 at level 1, drift off.
struct Filt
{
    CFiltrage filter;
    ParamFiltrage rec{};
    Source in;
    // Points at voice 0's output buffer inside filter. Each Filtrage overwrites it, so Render
    // copies it out block by block, and the pointer is only good while this Filt lives.
    const BufferAudio* out = nullptr;
    // Kept across Render calls so the input function sees one unbroken time axis. Tests that
    // render one block per call still feed a continuous sine.
    long t = 0;  // samples fed so far

    Filt()
    {
        // Set before Init, which is handed this record.
        rec.voiceCount = 1;
        // Runs the filter at 44100 Hz. The expected-value formulas and the cutoff limits below
        // assume that rate.
        filter.Init(&rec, 3, 44100);
        rec.driftAmount = 0.0f;
        rec.driftCoefficient = 2e-6f;
        // Code 11 takes the drift fields. With zero amount the cutoff holds still, which the exact
        // response checks need.
        filter.Parametrage(&rec, 11);
        // amounts[i] is the level of audio input slot 3 + i and is sent with code 1. Input 1 at
        // level 1 leaves the mix equal to the test signal.
        rec.amounts[0] = 1.0f;
        filter.Parametrage(&rec, 1);
        // Slot 3 is audio input 1 for voice 0. FM inputs use lower slots (see the modulation
        // test).
        filter.SetAdrBufferInput(3, &in.desc, 0);
        out = filter.GetAdrOutput(0);
        rec.voice = 0;
        rec.voiceState = vyr::kVoiceRunning;
        // Code 4 applies rec.voiceState to the voice named by rec.voice.
        filter.Parametrage(&rec, 4);
    }
    // Only fills rec. The values reach the filter through the code 0 that Render sends before each
    // block, so Set may be called before or after other Parametrage codes.
    void Set(long type, float cutoff, float resonance, float gain = 0.0f, float notch = 1.0f)
    {
        rec.voice = 0;
        rec.filterType = type;
        rec.cutoff = cutoff;
        rec.resonance = resonance;
        rec.gain = gain;
        rec.notchRatio = notch;
    }
    // Renders blocks; the engine sends code 0 before every block.
    std::vector<float> Render(long blocks, const std::function<float(long)>& input)
    {
        std::vector<float> y;
        for (long b = 0; b < blocks; ++b)
        {
            // Shifts the input history before the new block is written. The filter's output lags
            // its input by kInputLag samples, so it still needs the tail of the previous block.
            vyr::DeplaceHistorique(in.desc);
            for (long i = 0; i < kN; ++i)
                in.desc.data[i] = input(t++);
            // Code 0 re-sends rec.voice's settings every block. rec.voice must be 0 here, or
            // another voice gets the settings.
            filter.Parametrage(&rec, 0);
            filter.Filtrage();
            // Copies exactly kN samples. The next Filtrage reuses the same buffer.
            y.insert(y.end(), out->data, out->data + kN);
        }
        return y;
    }
};

// |H| of a type's analog prototype at the analog frequency the bilinear
// transform maps f to: s = j 2 fs tan(pi f / fs), with the cutoff prewarped
// the same way.
double Attendu(long type, double fc, double q, double gainDb, double r, double f)
{
    // Prewarped cutoff in rad/s. At fc = 1000 Hz, tan(pi 1000/44100) = 0.07136, so w = 6294 rather
    // than 2 pi 1000 = 6283.
    const double w = 2.0 * kFs * std::tan(kPi * fc / kFs);
    // Evaluates on the imaginary axis, so |H| here equals the digital gain at f.
    const std::complex<double> s(0.0, 2.0 * kFs * std::tan(kPi * f / kFs));
    // dB to linear ratio. For -6 dB, G = 0.501; the cut branch turns this into 1.995 and inverts
    // the result at the end.
    double G = std::pow(10.0, gainDb / 20.0);
    const bool cut = G < 1.0;
    if (cut)
        G = 1.0 / G;
    // One second-order denominator with quality q, shared by every type except the notch.
    const std::complex<double> den = s * s + (w / q) * s + w * w;
    std::complex<double> num;
    switch (type)
    {
    // Peaking: at f = fc the s^2 and w^2 terms cancel, leaving |H| = G.
    case 4:
        num = s * s + (G * w / q) * s + w * w;
        break;
    // High-pass.
    case 5:
        num = s * s;
        break;
    // Low-pass.
    case 6:
        num = w * w;
        break;
    // Band-pass with unit gain at fc.
    case 7:
        num = (w / q) * s;
        break;
    // High shelf: tends to G above the cutoff and to 1 at DC.
    case 8:
        num = G * s * s + (std::sqrt(G) * w / q) * s + w * w;
        break;
    // Low shelf: G at DC and 1 at high frequencies.
    case 9:
        num = s * s + (std::sqrt(G) * w / q) * s + G * w * w;
        break;
    case 10:
        // Notch with its zero at r times the cutoff and its own pole term r w / q, so the ratio
        // moves the whole response.
        return std::abs((s * s + r * r * w * w) / (s * s + (r * w / q) * s + w * w));
    default:
        // Types with no prototype here, such as 11 in the cases below, are expected to pass
        // unchanged at 0 dB.
        return 1.0;
    }
    const double h = std::abs(num / den);
    // A cut is the reciprocal of the matching boost, so only the gain types are inverted.
    return cut && (type == 4 || type == 8 || type == 9) ? 1.0 / h : h;
}

}  // namespace

struct ResponseCase
{
    long type;
    float resonance;
    float gainDb;
    float notch;
    double cutoff;
    double f;
};

class FilterResponseTest : public ::testing::TestWithParam<ResponseCase>
{};

TEST_P(FilterResponseTest, MatchesTheBilinearPrototypeWithinAFifthOfADecibel)
{
    const ResponseCase c = GetParam();
    // Quality as the filter derives it from the resonance.
    const double q = (c.type == 4 || c.type == 7 || c.type == 10) ? c.resonance + 0.01 : 4.0 * c.resonance + 0.707;
    const double expected = Db(Attendu(c.type, c.cutoff, q, c.gainDb, c.notch, c.f));
    // Near a notch the expected level is tiny and the 0.2 dB tolerance would be meaningless.
    ASSERT_GT(expected, -40.0) << "pick a frequency away from the notch";

    Filt filt;
    filt.Set(c.type, static_cast<float>(c.cutoff), c.resonance, c.gainDb, c.notch);
    const double amp = 0.5;
    const std::vector<float> y = filt.Render(700, [&](long n) {
        return static_cast<float>(amp * std::sin(2.0 * kPi * c.f * static_cast<double>(n) / kFs));
    });
    // A whole number of cycles spanning about 15000 samples, taken from the end after the
    // transient. At 1000 Hz: 15000 * 1000 / 44100 = 340.1, giving 341 cycles and n = round(341 *
    // 44.1) = 15038 samples.
    const size_t cycles = static_cast<size_t>(15000.0 * c.f / kFs) + 1;
    const size_t n = static_cast<size_t>(std::lround(static_cast<double>(cycles) * kFs / c.f));
    const double measured = Db(Amplitude(y, y.size() - n, n, c.f) / amp);
    EXPECT_NEAR(measured, expected, 0.2) << "type " << c.type << " Q " << q << " at " << c.f << " Hz";
}

// Cases run over types 4 to 12 at, below and above the cutoff, with boosts, cuts and notch ratios
// 0.5, 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Types, FilterResponseTest,
    ::testing::Values(
        ResponseCase{6, 0.0f, 0.0f, 1.0f, 1000.0, 250.0}, ResponseCase{6, 0.0f, 0.0f, 1.0f, 1000.0, 1000.0},
        ResponseCase{6, 0.0f, 0.0f, 1.0f, 1000.0, 3000.0}, ResponseCase{6, 1.0f, 0.0f, 1.0f, 1000.0, 1000.0},
        ResponseCase{6, 1.0f, 0.0f, 1.0f, 1000.0, 700.0}, ResponseCase{6, 0.5f, 0.0f, 1.0f, 12000.0, 9000.0},
        ResponseCase{5, 0.0f, 0.0f, 1.0f, 1000.0, 300.0}, ResponseCase{5, 1.0f, 0.0f, 1.0f, 1000.0, 2000.0},
        ResponseCase{7, 1.0f, 0.0f, 1.0f, 2000.0, 2000.0}, ResponseCase{7, 1.0f, 0.0f, 1.0f, 2000.0, 500.0},
        ResponseCase{7, 5.0f, 0.0f, 1.0f, 2000.0, 2200.0}, ResponseCase{10, 1.0f, 0.0f, 1.0f, 1000.0, 700.0},
        ResponseCase{10, 1.0f, 0.0f, 1.0f, 1000.0, 4000.0}, ResponseCase{10, 1.0f, 0.0f, 2.0f, 1000.0, 500.0},
        ResponseCase{10, 1.0f, 0.0f, 2.0f, 1000.0, 1500.0}, ResponseCase{10, 1.0f, 0.0f, 0.5f, 2000.0, 3000.0},
        ResponseCase{4, 1.0f, 6.0f, 1.0f, 1000.0, 1000.0}, ResponseCase{4, 1.0f, -6.0f, 1.0f, 1000.0, 1000.0},
        ResponseCase{4, 1.0f, 12.0f, 1.0f, 1000.0, 1400.0}, ResponseCase{8, 0.0f, 6.0f, 1.0f, 1000.0, 10000.0},
        ResponseCase{8, 0.0f, -6.0f, 1.0f, 1000.0, 1000.0}, ResponseCase{9, 0.0f, 6.0f, 1.0f, 1000.0, 100.0},
        ResponseCase{9, 0.0f, -9.0f, 1.0f, 1000.0, 1200.0}, ResponseCase{11, 1.0f, 0.0f, 1.0f, 1000.0, 5000.0},
        ResponseCase{4, 1.0f, 0.0f, 1.0f, 1000.0, 1000.0}));

TEST(FilterNotch, SitsAtTheCutoffTimesTheRatio)
{
    for (float ratio : {1.0f, 2.0f})
    {
        SCOPED_TRACE(ratio);
        // Where the bilinear transform puts the analog zero at ratio x cutoff.
        const double w = 2.0 * kFs * std::tan(kPi * 1000.0 / kFs);
        const double fNotch = kFs / kPi * std::atan(ratio * w / (2.0 * kFs));
        Filt filt;
        filt.Set(10, 1000.0f, 1.0f, 0.0f, ratio);
        const std::vector<float> y = filt.Render(700, [&](long n) {
            return static_cast<float>(0.5 * std::sin(2.0 * kPi * fNotch * static_cast<double>(n) / kFs));
        });
        // The tone sits on the notch, so it must come out at least 40 dB down.
        EXPECT_LT(Db(Amplitude(y, y.size() - 15000, 15000, fNotch) / 0.5), -40.0);
    }
}

// ---------------------------------------------------------------------------
// Four-pole ladder.

TEST(FilterLadder, DcGainIsTwoOverOnePlusFeedback)
{
    for (float resonance : {0.0f, 5.0f, 10.0f, 15.0f})
    {
        SCOPED_TRACE(resonance);
        // Feedback k grows by 0.2 per unit of resonance and stops at 4. Resonance 15 gives k = 3,
        // so 0.25 in should settle at 2 * 0.25 / 4 = 0.125; resonance 0 gives 0.5.
        const double k = std::min(0.2 * resonance, 4.0);
        Filt filt;
        filt.Set(12, 1000.0f, resonance);
        // Constant input for 300 blocks, long enough to settle to the DC value.
        const std::vector<float> y = filt.Render(300, [](long) { return 0.25f; });
        EXPECT_NEAR(y.back(), 2.0 * 0.25 / (1.0 + k), 1e-4);
    }
}

TEST(FilterLadder, SelfOscillatesAtTheCutoffFromSilence)
{
    for (double cutoff : {220.0, 1000.0, 3000.0, 8000.0, 12000.0})
    {
        SCOPED_TRACE(cutoff);
        Filt filt;
        // Resonance 20 gives k = 4, full feedback. The input is silent, so any output is
        // self-oscillation.
        filt.Set(12, static_cast<float>(cutoff), 20.0f);
        const std::vector<float> y = filt.Render(2000, [](long) { return 0.0f; });
        EXPECT_NEAR(Cents(Frequence(y, 44100), cutoff), 0.0, 1.0);
        float peak = 0.0f;
        // Last 22050 samples, half a second at 44100 Hz.
        for (size_t i = y.size() - 22050; i < y.size(); ++i)
            peak = std::max(peak, std::fabs(y[i]));
        // The limiter keeps y within 1: the output (2 y) stays below 2.
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(peak, 2.0f);
        // The oscillation holds its level rather than dying out or growing.
        const double early = Amplitude(y, 44100, 22050, cutoff);
        const double late = Amplitude(y, y.size() - 22050, 22050, cutoff);
        // Steady amplitude within 5% between a window starting at sample 44100 and the last
        // window.
        EXPECT_NEAR(late / early, 1.0, 0.05);
    }
}

TEST(FilterLadder, KickStartsTheOscillationWithinAFewPeriods)
{
    const double cutoff = 1000.0;
    Filt filt;
    filt.Set(12, static_cast<float>(cutoff), 20.0f);
    const std::vector<float> y = filt.Render(40, [](long) { return 0.0f; });
    // Three cutoff periods of kick, plus the 10-sample input lag and a block.
    const size_t start = static_cast<size_t>(3.0 * kFs / cutoff) + 10 + kN;
    float peak = 0.0f;
    for (size_t i = start; i < start + 200; ++i)
        peak = std::max(peak, std::fabs(y[i]));
    EXPECT_GT(peak, 0.05f);
}

TEST(FilterLadder, TypesWithoutAResponseStaySilent)
{
    for (long type : {13L, 14L, 15L})
    {
        Filt filt;
        filt.Set(type, 1000.0f, 1.0f);
        // Alternating +-0.5 is a full-scale Nyquist tone, so any leak from these types would show.
        const std::vector<float> y = filt.Render(20, [](long n) { return n % 2 ? 0.5f : -0.5f; });
        for (float s : y)
            ASSERT_EQ(s, 0.0f) << type;
    }
}

// ---------------------------------------------------------------------------
// Cutoff limits: requests outside 30 Hz .. 0.45 fs render like the limits.

TEST(FilterCutoff, RequestsOutsideTheRangeBehaveLikeItsEnds)
{
    // Three sines in radians per sample, the last near Nyquist. The input is broadband but the
    // same for both runs.
    auto noise = [](long n) {
        return static_cast<float>(0.4 * std::sin(0.37 * n) + 0.3 * std::sin(2.1 * n + 0.5) + 0.2 * std::sin(2.9 * n));
    };
    struct Case
    {
        long type;
        float request;
        float limit;
    };
    // Limits are 30 Hz and 0.45 * 44100 = 19845 Hz, checked below, above and on the ladder.
    const Case cases[] = {
        {6, 10.0f, 30.0f}, {6, 30000.0f, 0.45f * 44100.0f}, {5, 1.0f, 30.0f}, {7, 25000.0f, 0.45f * 44100.0f},
        {12, 5.0f, 30.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        // Separate filters fed the same input. Clamping must reproduce the limit's output to 1e-5.
        Filt a, b;
        a.Set(c.type, c.request, 0.5f);
        b.Set(c.type, c.limit, 0.5f);
        const std::vector<float> ya = a.Render(50, noise);
        const std::vector<float> yb = b.Render(50, noise);
        for (size_t i = 0; i < ya.size(); ++i)
            ASSERT_NEAR(ya[i], yb[i], 1e-5f) << "type " << c.type << " sample " << i;
    }
}

TEST(FilterCutoff, LadderCeilingFallsWithFullFeedback)
{
    // At k = 4 the ladder's highest cutoff is 0.45 fs x 0.9375.
    const double ceiling = 0.45 * kFs * 0.9375;
    Filt filt;
    // Resonance 20 sets k = 4. The 30000 Hz request is clamped to the lowered ceiling, and the
    // self-oscillation frequency shows where it landed.
    filt.Set(12, 30000.0f, 20.0f);
    const std::vector<float> y = filt.Render(1500, [](long) { return 0.0f; });
    EXPECT_NEAR(Cents(Frequence(y, 22050), ceiling), 0.0, 1.0);
}

// ---------------------------------------------------------------------------
// Cutoff modulation: an FM sum of 1/9 doubles the cutoff, on the per-block
// path (control-rate sources) and on the per-sample path (audio sources).

TEST(FilterModulation, FmSumOfANinthDoublesTheCutoff)
{
    const double f = 1500.0;
    auto tone = [&](long n) {
        return static_cast<float>(0.5 * std::sin(2.0 * kPi * f * static_cast<double>(n) / kFs));
    };
    for (long type : {6L, 12L})
    {
        for (long controlRate : {1L, 0L})
        {
            SCOPED_TRACE(type * 10 + controlRate);
            Filt plain;
            plain.Set(type, 2000.0f, 2.0f);
            const std::vector<float> ref = plain.Render(400, tone);

            Filt modulated;
            // The constructor argument becomes the buffer's controlRate: 1 is read once per block,
            // 0 is read per sample.
            Source fm(controlRate);
            modulated.filter.SetAdrBufferInput(1, &fm.desc, 0);  // FM input 2
            modulated.rec.amounts[0] = 0.0f;
            // Code 2 sends the FM levels: only FM input 2, at 0.5.
            modulated.rec.amounts[1] = 0.5f;
            modulated.rec.amounts[2] = 0.0f;
            modulated.filter.Parametrage(&modulated.rec, 2);
            // Half the reference cutoff. The FM below must double it to match plain's 2000 Hz.
            modulated.Set(type, 1000.0f, 2.0f);
            std::vector<float> y;
            for (long b = 0; b < 400; ++b)
            {
                // 2/9 times the level 0.5 gives the FM sum of 1/9. Filled before every block
                // because Render does not touch fm.
                fm.Fill(2.0f / 9.0f);
                const std::vector<float> block = modulated.Render(1, tone);
                y.insert(y.end(), block.begin(), block.end());
            }
            // 14700 * 1500 / 44100 = 500 exact cycles.
            const size_t n = 14700;  // 500 cycles
            // Equal levels at 1500 Hz show the modulated cutoff sits at 2000 Hz, within 0.05 dB.
            EXPECT_NEAR(Db(Amplitude(y, y.size() - n, n, f)), Db(Amplitude(ref, ref.size() - n, n, f)), 0.05);
        }
    }
}

// ---------------------------------------------------------------------------
// Voice state and protocol.

TEST(FilterVoice, ResumingAfterIdleStartsFromClearedState)
{
    Filt filt;
    filt.Set(6, 1000.0f, 0.0f);
    // Resonance 0 gives Q 0.707. The low-pass settles to the DC input of 1.
    const std::vector<float> settled = filt.Render(200, [](long) { return 1.0f; });
    ASSERT_NEAR(settled.back(), 1.0f, 1e-3f);  // low-pass passes DC
    filt.rec.voiceState = vyr::kVoiceIdle;
    filt.filter.Parametrage(&filt.rec, 4);
    // One block is rendered while idle before the voice resumes.
    filt.Render(1, [](long) { return 0.0f; });
    filt.rec.voiceState = vyr::kVoiceRunning;
    filt.filter.Parametrage(&filt.rec, 4);
    const std::vector<float> resumed = filt.Render(1, [](long) { return 0.0f; });
    // The first block after idle is a reinitialisation: the filter starts from
    // empty histories instead of carrying on from the old output of 1.
    EXPECT_LT(resumed[0], 0.05f);
}

// The input mix: the connected inputs with a nonzero level, products summed
// in input order, clipped to +-5, a sample that is not a number entering as
// 0; the pass-through type shows it 10 samples later. Every instruction
// set's mix is checked.
TEST(FilterVoice, InputMixSumsInOrderAndClips)
{
    const float levels[5] = {0.7f, 1.3f, 0.0f, -2.1f, 0.9f};
    // NaN, both infinities, the exact clip bounds, a value just under 5, negative zero and a
    // subnormal.
    const float specials[] = {std::nanf(""), INFINITY, -INFINITY, 5.0f, -5.0f, 4.9999995f, -0.0f, 1e-40f};
    std::vector<vyr::ModeVoies> modes = {vyr::ModeVoies::Scalaire, vyr::ModeVoies::Sse2};
    if (vyr::MeilleurModeVoies() == vyr::ModeVoies::Avx)
        modes.push_back(vyr::ModeVoies::Avx);
    // Every connection count from 0 to 5 under every available instruction set.
    for (long combo = 0; combo < 6 * static_cast<long>(modes.size()); ++combo)
    {
        const long connected = combo % 6;
        const vyr::ModeVoies mode = modes[static_cast<size_t>(combo / 6)];
        SCOPED_TRACE(testing::Message() << "inputs " << connected << " mode " << static_cast<int>(mode));
        Filt filt;
        filt.filter.ChoisitModeVoies(mode);
        filt.Set(11, 1000.0f, 0.0f);
        Source in[5];
        for (long i = 0; i < 5; ++i)
        {
            filt.rec.amounts[i] = levels[i];
            if (i < connected)
                filt.filter.SetAdrBufferInput(3 + i, &in[i].desc, 0);
            else
                filt.filter.LibereAdrInput(3 + i, 0);
        }
        filt.filter.Parametrage(&filt.rec, 1);
        // A seed per count keeps each combination reproducible.
        std::mt19937 rng(7 + static_cast<unsigned>(connected));
        std::uniform_real_distribution<float> uni(-6.0f, 6.0f);
        std::vector<float> mix;
        for (long b = 0; b < 8; ++b)
        {
            for (long i = 0; i < 5; ++i)
            {
                vyr::DeplaceHistorique(in[i].desc);
                for (long n = 0; n < kN; ++n)
                    in[i].desc.data[n] = rng() % 8 == 0 ? specials[rng() % std::size(specials)] : uni(rng);
            }
            for (long n = 0; n < kN; ++n)
            {
                float m = 0.0f;
                bool first = true;
                for (long i = 0; i < connected; ++i)
                {
                    // Zero levels are skipped rather than multiplied. Otherwise an infinity or NaN
                    // on input 3 would turn the sum into NaN through 0 * inf.
                    if (levels[i] == 0.0f)
                        continue;
                    // The first product is taken as-is and the rest are added in input order.
                    // Rounding and the sign of zero then follow a fixed sequence.
                    m = first ? levels[i] * in[i].desc.data[n] : m + levels[i] * in[i].desc.data[n];
                    first = false;
                }
                // Clipping is tested first, so +inf becomes 5 and -inf becomes -5. NaN fails m ==
                // m and becomes 0. With no connected input the mix is 0.
                mix.push_back(m > 5.0f ? 5.0f : (m < -5.0f ? -5.0f : (m == m ? m : 0.0f)));
            }
            filt.filter.Parametrage(&filt.rec, 0);
            filt.filter.Filtrage();
            for (long n = 0; n < kN; ++n)
            {
                const size_t t = static_cast<size_t>(b * kN + n);
                // The pass-through output is the mix delayed by kInputLag, exactly. The first
                // kInputLag samples are zero.
                ASSERT_EQ(filt.out->data[n], t < CFiltrage::kInputLag ? 0.0f : mix[t - CFiltrage::kInputLag])
                    << "sample " << t;
            }
        }
    }
}

TEST(FilterVoice, OutputIsMarkedAsAnAudioSignal)
{
    Filt filt;
    // Read per sample by an oscillator's FM input, not once per block.
    EXPECT_EQ(filt.out->controlRate, 0);
}

TEST(FilterVoice, VoiceIndexesOutsideTheVoicesAreLimited)
{
    Filt filt;
    for (long voice : {-5L, 32L, 1000000L})
    {
        // 32 is one past the last of the bank's 32 voices; -5 and 1000000 lie further out. Each
        // call must still return 0.
        filt.rec.voice = voice;
        filt.rec.voiceState = vyr::kVoiceRunning;
        EXPECT_EQ(filt.filter.Parametrage(&filt.rec, 4), 0);
        filt.rec.cutoff = 500.0f;
        EXPECT_EQ(filt.filter.Parametrage(&filt.rec, 0), 0);
    }
}

// ---------------------------------------------------------------------------
// Voices in lanes: the vector code (SSE2, and AVX where the processor has
// it) renders every voice bit for bit like the one-voice code, over random
// types, settings, voice states and counts, with control-rate or audio-rate
// FM on the odd voices (those stay on the one-voice path when it is audio).

namespace {

constexpr long kBank = vyr::kMaxVoices;

// A 32-voice filter, each voice fed by its own audio input 1, drift on.
struct Banc
{
    CFiltrage filter;
    ParamFiltrage rec{};
    std::vector<Source> in;
    std::vector<Source> fm;
    const BufferAudio* out[kBank] = {};

    Banc(vyr::ModeVoies mode, long fmRate)
        : in(kBank)
    {
        // Reserving first stops emplace_back from reallocating and moving a Source after it is
        // built.
        fm.reserve(kBank);  // built in place: a Source points into itself
        for (long v = 0; v < kBank; ++v)
            fm.emplace_back(fmRate);
        rec.voiceCount = kBank;
        filter.Init(&rec, 3, 44100);
        filter.ChoisitModeVoies(mode);
        rec.driftAmount = 1.0f;
        // Drift is on in every bank with the same settings, so the lanes must reproduce the drift
        // as well.
        rec.driftCoefficient = 0.05f;
        filter.Parametrage(&rec, 11);
        rec.amounts[0] = 1.0f;
        filter.Parametrage(&rec, 1);
        rec.amounts[0] = 0.0f;
        rec.amounts[1] = 0.7f;
        rec.amounts[2] = 0.0f;
        // Only FM input 2 is active, at 0.7.
        filter.Parametrage(&rec, 2);
        for (long v = 0; v < kBank; ++v)
        {
            filter.SetAdrBufferInput(3, &in[static_cast<size_t>(v)].desc, v);
            // Only odd voices get FM, so even and odd voices can take different paths in the same
            // bank.
            if (fmRate >= 0 && v % 2 == 1)
                filter.SetAdrBufferInput(1, &fm[static_cast<size_t>(v)].desc, v);
            out[v] = filter.GetAdrOutput(v);
        }
    }
};

struct ReglageVoix
{
    long type;
    float cutoff, resonance, gain, notch;
};

}  // namespace

class FilterLanesTest : public ::testing::TestWithParam<long>
{};

TEST_P(FilterLanesTest, EveryModeRendersTheSameBits)
{
    const long fmRate = GetParam();
    std::vector<vyr::ModeVoies> modes = {vyr::ModeVoies::Scalaire, vyr::ModeVoies::Sse2};
    if (vyr::MeilleurModeVoies() == vyr::ModeVoies::Avx)
        modes.push_back(vyr::ModeVoies::Avx);
    // Banks are held by pointer, so none is moved after its inputs are connected and its output
    // pointers taken.
    std::vector<std::unique_ptr<Banc>> bancs;
    for (vyr::ModeVoies m : modes)
        bancs.push_back(std::make_unique<Banc>(m, fmRate));
    // Confirms the SSE2 bank really switched mode; otherwise the comparison would be scalar
    // against scalar.
    ASSERT_EQ(bancs[1]->filter.ModeVoies(), vyr::ModeVoies::Sse2);

    std::mt19937 rng(1234 + static_cast<unsigned>(fmRate));
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Repeats weight the draw toward the ladder (12) and toward types 6 and 10. Type 13 is one of
    // the silent types.
    const long types[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 13, 6, 10};
    auto reglage = [&]() {
        ReglageVoix r;
        r.type = types[std::uniform_int_distribution<size_t>(0, std::size(types) - 1)(rng)];
        // Log-uniform from 10 to 30000 Hz, so settings cross both cutoff limits.
        r.cutoff = static_cast<float>(std::exp(uni(std::log(10.0), std::log(30000.0))));
        r.resonance = uni(0, 1) < 0.4 ? 20.0f : static_cast<float>(uni(0.0, 22.0));  // 20: full ladder feedback
        r.gain = uni(0, 1) < 0.3 ? 0.0f : static_cast<float>(uni(-30.0, 30.0));
        r.notch = static_cast<float>(uni(0.3, 3.0));
        if (r.type < 12 && uni(0, 1) < 0.1)
            r.resonance = static_cast<float>(uni(-1.0, 0.0));  // a quality below the designs' floor of 0.01
        if (uni(0, 1) < 0.03)
            r.gain = uni(0, 1) < 0.5 ? INFINITY : -INFINITY;  // targets that are not finite
        return r;
    };
    std::vector<ReglageVoix> voix(kBank);
    std::vector<long> etat(kBank, vyr::kVoiceRunning);
    for (ReglageVoix& r : voix)
        r = reglage();
    long count = kBank;
    // Levels start at 0, so every input stays silent until a level is drawn.
    float levels[kBank] = {};
    float fmValues[kBank] = {};

    for (long block = 0; block < 600; ++block)
    {
        // Decisions for this block, applied alike to every bank.
        bool newCount = uni(0, 1) < 0.02;
        if (newCount)
            count = std::uniform_int_distribution<long>(1, kBank)(rng);
        // Every random choice is made once per block before the banks run. Each bank then gets the
        // same calls in the same order.
        std::vector<bool> changed(kBank), toggled(kBank);
        for (long v = 0; v < kBank; ++v)
        {
            changed[static_cast<size_t>(v)] = uni(0, 1) < 0.03;
            if (changed[static_cast<size_t>(v)])
            {
                // Mostly small moves (the block-held paths), sometimes a new setting.
                ReglageVoix& r = voix[static_cast<size_t>(v)];
                if (uni(0, 1) < 0.5)
                    r = reglage();
                else
                    r.cutoff *= static_cast<float>(uni(0.98, 1.02));
            }
            toggled[static_cast<size_t>(v)] = uni(0, 1) < 0.01;
            if (toggled[static_cast<size_t>(v)])
                etat[static_cast<size_t>(v)] =
                    etat[static_cast<size_t>(v)] == vyr::kVoiceRunning ? vyr::kVoiceIdle : vyr::kVoiceRunning;
            if (uni(0, 1) < 0.05)
                levels[v] = uni(0, 1) < 0.2 ? 0.0f : static_cast<float>(uni(0.0, 8.0));  // past the +-5 clip
            fmValues[v] = static_cast<float>(uni(-0.3, 0.3));
        }
        // One noise draw per block shared by all banks; each voice uses its own kN-sample slice.
        std::vector<float> noise(static_cast<size_t>(kBank * kN));
        for (float& x : noise)
            x = static_cast<float>(uni(-1.0, 1.0));

        for (auto& b : bancs)
        {
            // Code 6 sends the voice count, on the first block and whenever a new count was drawn.
            if (newCount || block == 0)
            {
                b->rec.voiceCount = count;
                b->filter.Parametrage(&b->rec, 6);
            }
            for (long v = 0; v < kBank; ++v)
            {
                const size_t i = static_cast<size_t>(v);
                // Block 0 sends every voice's settings and state once.
                if (changed[i] || block == 0)
                {
                    b->rec.voice = v;
                    b->rec.filterType = voix[i].type;
                    b->rec.cutoff = voix[i].cutoff;
                    b->rec.resonance = voix[i].resonance;
                    b->rec.gain = voix[i].gain;
                    b->rec.notchRatio = voix[i].notch;
                    b->filter.Parametrage(&b->rec, 0);
                }
                if (toggled[i] || block == 0)
                {
                    b->rec.voice = v;
                    b->rec.voiceState = etat[i];
                    b->filter.Parametrage(&b->rec, 4);
                }
                vyr::DeplaceHistorique(b->in[i].desc);
                for (long n = 0; n < kN; ++n)
                    b->in[i].desc.data[n] = levels[v] * noise[i * kN + static_cast<size_t>(n)];
                b->fm[i].Fill(fmValues[v]);
            }
            // One Filtrage renders every voice of the bank.
            b->filter.Filtrage();
        }
        for (size_t m = 1; m < bancs.size(); ++m)
            for (long v = 0; v < kBank; ++v)
            {
                SCOPED_TRACE(testing::Message() << "mode " << m << " block " << block << " voice " << v << " type "
                                                << voix[static_cast<size_t>(v)].type);
                // memcmp demands identical bits, including NaN patterns and the sign of zero. All
                // 32 voices are compared, whether idle, past the count or running.
                ASSERT_EQ(std::memcmp(bancs[m]->out[v]->data, bancs[0]->out[v]->data, sizeof(float) * kN), 0);
            }
    }
}

// -1: no FM; 1: control-rate FM; 0: audio-rate FM.
INSTANTIATE_TEST_SUITE_P(Fm, FilterLanesTest, ::testing::Values(-1L, 1L, 0L));
