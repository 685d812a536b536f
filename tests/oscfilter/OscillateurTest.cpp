// Oscillator module: step tables, pitch, levels, alias floor, pulse-width
// timing, hard sync and edge cases, driven block by block as the engine does.
#include "SignalTools.h"
#include "TablesCreneau.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace oftest;

namespace {

enum Type : long
{
    kSaw = 1,
    kPulse = 2,
    kTriangle = 3,
    kSine = 4,
    kSync = 16
};

const char* Nom(long type)
{
    switch (type)
    {
    case kSaw:
        return "saw";
    case kPulse:
        return "pulse";
    case kTriangle:
        return "triangle";
    case kSine:
        return "sine";
    default:
        return "sync";
    }
}

// Renders `blocks` blocks of one output of voice 0 at frequency f.
std::vector<float> Rendu(long type, double f, long blocks, float pw = 0.5f)
{
    Osc o;
    o.Voice(0, static_cast<float>(f), pw);
    const BufferAudio* out = o.osc.GetAdrOutput(type, 0);
    return o.Render(blocks, out);
}

}  // namespace

// ---------------------------------------------------------------------------
// Step tables: shape only (the values are ours to choose).

class StepTableTest : public ::testing::TestWithParam<double>
{};

TEST_P(StepTableTest, IsABandLimitedStepWithSmallRinging)
{
    const vyr::TableCreneau& t = vyr::TableCreneauPour(GetParam());
    const long d = t.sousPas;
    const long e = t.entrees;
    const long c = e / 2;
    const float* v = t.valeurs;
    ASSERT_NE(v, nullptr);

    EXPECT_NEAR(v[0], 0.0, 1e-3);
    EXPECT_NEAR(v[e - 1], 1.0, 2e-3);
    EXPECT_NEAR(v[c], 0.5, 0.05);

    // Pre-ringing dip within a few samples before the jump, overshoot after.
    const long iMin = static_cast<long>(std::min_element(v, v + c) - v);
    const long iMax = static_cast<long>(std::max_element(v + c, v + e) - v);
    EXPECT_LT(v[iMin], -0.01f);
    EXPECT_GT(v[iMin], -0.12f);
    EXPECT_GT(v[iMax], 1.01f);
    EXPECT_LT(v[iMax], 1.12f);
    EXPECT_LT(c - iMin, 3 * d);
    EXPECT_LT(iMax - c, 3 * d);

    // Band limit: the slope of the step (an impulse) passes low frequencies
    // unchanged and keeps everything above 0.55 cycle per sample at least
    // 70 dB down: what folds back lands above 0.45 of the sample rate.
    auto response = [&](double f) {
        std::complex<double> z = 0.0;
        for (long k = 0; k + 1 < e; ++k)
            z += static_cast<double>(v[k + 1] - v[k])
                * std::polar(1.0, -2.0 * kPi * f * static_cast<double>(k) / static_cast<double>(d));
        return std::abs(z);
    };
    EXPECT_NEAR(Db(response(0.5 * t.coupure)), 0.0, 0.1);
    double worst = 0.0;
    for (double f = 0.55; f < 3.0; f += 0.013)
        worst = std::max(worst, response(f));
    EXPECT_LT(Db(worst), -70.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, StepTableTest, ::testing::Values(44100.0, 48000.0, 96000.0));

// ---------------------------------------------------------------------------
// Pitch of every waveform against the requested frequency.

struct PitchCase
{
    long type;
    double f;
};

class PitchTest : public ::testing::TestWithParam<PitchCase>
{};

TEST_P(PitchTest, WithinAThirdOfACent)
{
    const PitchCase p = GetParam();
    SCOPED_TRACE(Nom(p.type));
    const std::vector<float> y = Rendu(p.type, p.f, 2000);
    EXPECT_NEAR(Cents(Frequence(y, 4410), p.f), 0.0, 0.3) << p.f << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Waveforms, PitchTest,
                         ::testing::Values(PitchCase{kSaw, 27.5}, PitchCase{kSaw, 261.62}, PitchCase{kSaw, 4186.0},
                                           PitchCase{kSaw, 12000.0}, PitchCase{kPulse, 55.0}, PitchCase{kPulse, 1000.0},
                                           PitchCase{kPulse, 7040.0}, PitchCase{kSine, 27.5}, PitchCase{kSine, 440.0},
                                           PitchCase{kSine, 15000.0}, PitchCase{kTriangle, 110.0},
                                           PitchCase{kTriangle, 2093.0}));

// ---------------------------------------------------------------------------
// Levels: peak values and fundamental amplitudes of the ideal waveforms.

TEST(OscillatorLevels, FundamentalsAndPeaksMatchTheIdealWaveforms)
{
    struct Case
    {
        long type;
        double fundamental;  // amplitude of the first harmonic
        float peak;          // largest |sample| allowed (band-limited ringing included)
    };
    const Case cases[] = {
        {kSaw, 1.0 / kPi, 0.6f},    // falling saw from +0.5 to -0.5
        {kPulse, 2.0 / kPi, 0.6f},  // square of +-0.5 at width 0.5
        {kSine, 1.0, 1.0001f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Nom(c.type));
        const std::vector<float> y = Rendu(c.type, 441.0, 1100);
        EXPECT_NEAR(Amplitude(y, 4410, 44100, 441.0) / c.fundamental, 1.0, 0.005);
        float peak = 0.0f;
        for (size_t i = 4410; i < y.size(); ++i)
            peak = std::max(peak, std::fabs(y[i]));
        EXPECT_LT(peak, c.peak);
        EXPECT_GT(peak, 0.45f);
    }
}

// ---------------------------------------------------------------------------
// Alias floor. A naive saw at these pitches has folded components around
// -20 to -40 dB; the step table keeps everything above 0.55 fs at least 80 dB
// down (plus the 1/n fall of the harmonics), and placing each step at its
// sub-sample instant by interpolating the table keeps timing errors below
// that. -90 dB below the fundamental, up to 18 kHz, leaves margin over the
// -104 dB or so measured and still fails at once if residuals go astray.

class AliasTest : public ::testing::TestWithParam<PitchCase>
{};

TEST_P(AliasTest, NonHarmonicComponentsStayBelowMinus90dB)
{
    const PitchCase p = GetParam();
    SCOPED_TRACE(Nom(p.type));
    const std::vector<float> y = Rendu(p.type, p.f, 1600);
    const size_t n = 65536;
    const std::vector<double> mag = Spectre(y, 4410, n);
    const double binHz = kFs / static_cast<double>(n);
    const double fundamental = Amplitude(y, 4410, 44100, p.f);
    double worst = 0.0;
    double worstHz = 0.0;
    for (size_t k = 1; k < mag.size(); ++k)
    {
        const double hz = static_cast<double>(k) * binHz;
        if (hz > 18000.0)
            break;
        const double h = hz / p.f;
        if (std::fabs(h - std::round(h)) * p.f < 40.0)
            continue;  // a harmonic (within the window's main lobe)
        if (mag[k] > worst)
        {
            worst = mag[k];
            worstHz = hz;
        }
    }
    EXPECT_LT(Db(worst / fundamental), -90.0) << "at " << worstHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(HighNotes, AliasTest,
                         ::testing::Values(PitchCase{kSaw, 3520.0}, PitchCase{kSaw, 7040.0}, PitchCase{kPulse, 3520.0},
                                           PitchCase{kPulse, 5274.0}));

// ---------------------------------------------------------------------------
// A pulse-width change reaches the waveform at the start of the next period.

TEST(OscillatorPulseWidth, ChangeTakesEffectOnlyAtAPeriodStart)
{
    const double period = 441.0;  // 100 Hz
    for (long changeBlock = 200; changeBlock < 210; ++changeBlock)
    {
        SCOPED_TRACE(changeBlock);
        Osc o;
        o.Voice(0, 100.0f, 0.75f);
        const BufferAudio* out = o.osc.GetAdrOutput(kPulse, 0);
        std::vector<float> y = o.Render(changeBlock, out);
        o.Voice(0, 100.0f, 0.25f);
        y = o.Render(400, out, y);
        // Outputs lag by one block: the change acts from this output sample on.
        const double change = static_cast<double>((changeBlock + 1) * kN);

        const std::vector<double> up = Montees(y, 1000);
        std::vector<float> neg(y.size());
        for (size_t i = 0; i < y.size(); ++i)
            neg[i] = -y[i];
        const std::vector<double> down = Montees(neg, 1000);
        ASSERT_GT(up.size(), 20u);
        double previous = 0.0;
        bool sawNew = false;
        for (size_t i = 0; i + 1 < up.size(); ++i)
        {
            auto fall = std::upper_bound(down.begin(), down.end(), up[i]);
            ASSERT_NE(fall, down.end());
            const double high = *fall - up[i];
            EXPECT_NEAR(up[i + 1] - up[i], period, 0.05);
            if (up[i] < change)
            {
                EXPECT_NEAR(high, 0.75 * period, 0.3) << "a period that began before the change keeps its width";
            }
            else
            {
                if (!sawNew)
                {
                    EXPECT_LT(high, 0.75 * period - 1.0) << "the first period after the change has the new width";
                }
                sawNew = true;
                EXPECT_LE(high, previous + 0.3) << "the width glides toward its target, one value per period";
            }
            previous = high;
        }
        const double lastHigh = *std::upper_bound(down.begin(), down.end(), up[up.size() - 2]) - up[up.size() - 2];
        EXPECT_NEAR(lastHigh, 0.25 * period, 0.3);
    }
}

// ---------------------------------------------------------------------------
// Hard sync: the slave restarts its period at every wrap of the master.

TEST(OscillatorSync, SlaveFollowsTheMasterPeriodOnlyWhenSynced)
{
    struct Case
    {
        const char* name;
        long syncMode;
        long masterType;  // output of the master fed to the slave's sync input
        float slaveHz;
        bool periodic;
    };
    // The master's period is 400 samples. Windowed sync resets the slave only
    // when the master's wrap finds it in the last quarter of its own period:
    // a 105 Hz slave (420 samples) is there at every wrap, a 190 Hz slave
    // (232 samples) is at 72 % of its period after one reset and is not.
    const Case cases[] = {
        {"hard sync", 1, kSync, 347.0f, true},
        {"hard sync, 190 Hz", 1, kSync, 190.0f, true},
        {"sync off", 0, kSync, 347.0f, false},
        {"sine is no sync source", 1, kSine, 347.0f, false},
        {"windowed sync, 105 Hz", 2, kSync, 105.0f, true},
        {"windowed sync, 190 Hz", 2, kSync, 190.0f, false},
    };
    const long masterPeriod = 400;  // 110.25 Hz
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Osc master(2);
        Osc slave(1);
        master.Voice(0, static_cast<float>(kFs / masterPeriod), 0.5f);
        slave.Voice(0, c.slaveHz, 0.5f, c.syncMode);
        BufferAudio* link = master.osc.GetAdrOutput(c.masterType, 0);
        slave.osc.SetAdrBufferInput(16, link, 0);
        const BufferAudio* saw = slave.osc.GetAdrOutput(kSaw, 0);
        std::vector<float> y;
        for (long b = 0; b < 400; ++b)
        {
            master.osc.Synthese();
            slave.osc.Synthese();
            y.insert(y.end(), saw->data, saw->data + kN);
        }
        float worst = 0.0f;
        for (size_t i = 4400; i + masterPeriod < y.size(); ++i)
            worst = std::max(worst, std::fabs(y[i + masterPeriod] - y[i]));
        if (c.periodic)
            EXPECT_LT(worst, 0.01f);
        else
            EXPECT_GT(worst, 0.5f);
    }
}

TEST(OscillatorSync, TwoSlavesOfOneMasterAreBothReset)
{
    Osc master(3);
    Osc a(1), b(2);
    master.Voice(0, static_cast<float>(kFs / 400), 0.5f);
    a.Voice(0, 347.0f, 0.5f, 1);
    b.Voice(0, 523.0f, 0.5f, 1);
    BufferAudio* link = master.osc.GetAdrOutput(kSync, 0);
    a.osc.SetAdrBufferInput(16, link, 0);
    b.osc.SetAdrBufferInput(16, link, 0);
    const BufferAudio* sa = a.osc.GetAdrOutput(kSaw, 0);
    const BufferAudio* sb = b.osc.GetAdrOutput(kSaw, 0);
    std::vector<float> ya, yb;
    for (long k = 0; k < 400; ++k)
    {
        master.osc.Synthese();
        a.osc.Synthese();
        b.osc.Synthese();
        ya.insert(ya.end(), sa->data, sa->data + kN);
        yb.insert(yb.end(), sb->data, sb->data + kN);
    }
    float worstA = 0.0f, worstB = 0.0f;
    for (size_t i = 4400; i + 400 < ya.size(); ++i)
    {
        worstA = std::max(worstA, std::fabs(ya[i + 400] - ya[i]));
        worstB = std::max(worstB, std::fabs(yb[i + 400] - yb[i]));
    }
    EXPECT_LT(worstA, 0.01f);
    EXPECT_LT(worstB, 0.01f);
}

// ---------------------------------------------------------------------------
// Edge cases.

TEST(OscillatorEdges, PulseWidthZeroStaysLow)
{
    const std::vector<float> y = Rendu(kPulse, 440.0, 200, 0.0f);
    double sum = 0.0;
    for (size_t i = 2000; i < y.size(); ++i)
    {
        EXPECT_LT(y[i], -0.45f);
        sum += y[i];
    }
    EXPECT_NEAR(sum / static_cast<double>(y.size() - 2000), -0.5, 0.01);
}

TEST(OscillatorEdges, OutputsStayBoundedAtExtremeAndTableAlignedFrequencies)
{
    // 5512.5 Hz steps the sine phase by exactly 1/8 of the table, so the phase
    // lands on the table's end and wraps to 0; 20 kHz puts several jumps into
    // one sample; 0.0107 Hz is the lowest frequency.
    for (double f : {5512.5, 11025.0, 20000.0, 30000.0, 0.0107})
    {
        SCOPED_TRACE(f);
        for (long type : {kSaw, kPulse, kTriangle, kSine})
        {
            const std::vector<float> y = Rendu(type, f, 100);
            for (float s : y)
            {
                ASSERT_TRUE(std::isfinite(s));
                ASSERT_LE(std::fabs(s), 1.1f) << Nom(type);
            }
        }
    }
}

TEST(OscillatorEdges, LastOfThirtyTwoVoicesSoundsLikeTheFirst)
{
    Osc o(1, 32);
    std::vector<const BufferAudio*> out;
    for (long v = 0; v < 32; ++v)
    {
        o.Voice(v, 440.0f);
        out.push_back(o.osc.GetAdrOutput(kSaw, v));
    }
    std::vector<float> y0, y31;
    for (long b = 0; b < 700; ++b)
    {
        o.osc.Synthese();
        y0.insert(y0.end(), out[0]->data, out[0]->data + kN);
        y31.insert(y31.end(), out[31]->data, out[31]->data + kN);
    }
    EXPECT_NEAR(Amplitude(y31, 4410, 22050, 440.0), Amplitude(y0, 4410, 22050, 440.0), 1e-3);
    EXPECT_NEAR(Cents(Frequence(y31, 4410), 440.0), 0.0, 0.3);
}

TEST(OscillatorEdges, IdleVoiceIsSilentAndRestartsOnResume)
{
    Osc o;
    o.Voice(0, 440.0f);
    const BufferAudio* out = o.osc.GetAdrOutput(kSine, 0);
    o.Render(10, out);
    o.rec.voice = 0;
    o.rec.voiceState = vyr::kVoiceIdle;
    o.osc.Parametrage(&o.rec, 4);
    const std::vector<float> idle = o.Render(3, out);
    for (float s : idle)
        EXPECT_EQ(s, 0.0f);
    o.Voice(0, 440.0f);
    const std::vector<float> back = o.Render(20, out);
    EXPECT_GT(Amplitude(back, 2 * kN, 10 * kN, 440.0), 0.9);
}

// An output given up and later taken again: while no one read it its ring
// went unrendered and kept what it held, and the restart that taking it
// brings must leave none of that behind. The same oscillator that kept
// rendering the output and restarts at the same block gives the same bits.
TEST(OscillatorEdges, OutputTakenAgainStartsClean)
{
    constexpr long kVoix = 12;  // more than one group of side-by-side voices
    const long cas[][2] = {{kPulse, kSaw}, {kSaw, kPulse}};
    for (const auto& c : cas)
    {
        const long garde = c[0], rendue = c[1];
        SCOPED_TRACE(std::string(Nom(garde)) + " kept, " + Nom(rendue) + " given up");
        Osc a(1, kVoix), b(1, kVoix);
        std::vector<const BufferAudio*> sorties[2];
        for (Osc* o : {&a, &b})
            for (long v = 0; v < kVoix; ++v)
            {
                o->Voice(v, static_cast<float>(55.0 * std::pow(1.4, static_cast<double>(v))), 0.3f);
                o->osc.GetAdrOutput(garde, v);
                sorties[o == &a ? 0 : 1].push_back(o->osc.GetAdrOutput(rendue, v));
            }
        auto blocs = [&](long n) {
            for (long k = 0; k < n; ++k)
            {
                a.osc.Synthese();
                b.osc.Synthese();
            }
        };
        blocs(30);
        for (long v = 0; v < kVoix; ++v)
            a.osc.LibereAdrOutput(rendue, v);
        blocs(37);
        for (long v = 0; v < kVoix; ++v)
        {
            a.osc.GetAdrOutput(rendue, v);
            b.osc.GetAdrOutput(rendue, v);  // a second reader: the voice restarts too
        }
        for (long k = 0; k < 20; ++k)
        {
            a.osc.Synthese();
            b.osc.Synthese();
            for (long v = 0; v < kVoix; ++v)
                ASSERT_EQ(std::memcmp(sorties[0][v]->data, sorties[1][v]->data, kN * sizeof(float)), 0)
                    << "voice " << v << ", block " << k;
        }
    }
}

TEST(OscillatorEdges, UnconnectedOscillatorDoesNotRun)
{
    Osc o;
    o.Voice(0, 440.0f);
    EXPECT_EQ(o.osc.OnOff(), 0);
    o.osc.GetAdrOutput(kSaw, 0);
    EXPECT_EQ(o.osc.OnOff(), 1);
    o.osc.LibereAdrOutput(kSaw, 0);
    EXPECT_EQ(o.osc.OnOff(), 0);
    EXPECT_EQ(o.osc.GetAdrOutput(7, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Modulation inputs, the low range and other sample rates.

TEST(OscillatorModulation, FmInputsScaleTheFrequencyExponentially)
{
    struct Case
    {
        float value;       // FM input sample
        float amount;      // FM amount
        long controlRate;  // 1: read once per block
        double ratio;      // expected frequency / requested
    };
    const Case cases[] = {
        {0.25f, 1.0f, 1, 2.0},                               // a quarter doubles the frequency
        {0.25f, 1.0f, 0, 2.0},                               // the same on the per-sample path
        {-0.5f, 0.5f, 0, 0.5},                               // amount scales the input
        {1.0f / 48.0f, 1.0f, 1, std::pow(2.0, 1.0 / 12.0)},  // 1/48 is a semitone
        {0.25f, 0.0f, 0, 1.0},                               // amount 0: no modulation
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value * c.amount);
        Osc o;
        Source fm(c.controlRate);
        o.osc.SetAdrBufferInput(10, &fm.desc, 0);  // FM input 2
        o.rec.amounts[0] = 0.0f;
        o.rec.amounts[1] = c.amount;
        o.rec.amounts[2] = o.rec.amounts[3] = 0.0f;
        o.osc.Parametrage(&o.rec, 5);
        o.Voice(0, 300.0f);
        const BufferAudio* out = o.osc.GetAdrOutput(kSaw, 0);
        std::vector<float> y;
        for (long b = 0; b < 1000; ++b)
        {
            fm.Fill(c.value);
            y = o.Render(1, out, y);
        }
        EXPECT_NEAR(Cents(Frequence(y, 4410), 300.0 * c.ratio), 0.0, 0.3);
    }
}

TEST(OscillatorModulation, PwmInputAddsToThePulseWidth)
{
    Osc o;
    Source pwm(1);
    o.osc.SetAdrBufferInput(14, &pwm.desc, 0);
    o.rec.amounts[0] = 0.5f;
    o.osc.Parametrage(&o.rec, 6);
    o.Voice(0, 100.0f, 0.3f);
    const BufferAudio* out = o.osc.GetAdrOutput(kPulse, 0);
    std::vector<float> y;
    for (long b = 0; b < 600; ++b)
    {
        pwm.Fill(0.4f);  // width 0.3 + 0.5 x 0.4 = 0.5
        y = o.Render(1, out, y);
    }
    double high = 0.0;
    for (size_t i = 8820; i < y.size(); ++i)
        high += y[i] > 0.0f ? 1.0 : 0.0;
    EXPECT_NEAR(high / static_cast<double>(y.size() - 8820), 0.5, 0.01);
}

TEST(OscillatorRanges, LowRangeTriangleIsTheIntegratedRamp)
{
    Osc o;
    o.rec.lowRange = 1;
    o.osc.Parametrage(&o.rec, 8);
    o.Voice(0, 50.0f, 0.25f);  // rises over a quarter period, falls over the rest
    const BufferAudio* out = o.osc.GetAdrOutput(kTriangle, 0);
    const std::vector<float> y = o.Render(600, out);
    EXPECT_NEAR(Cents(Frequence(y, 4410), 50.0), 0.0, 0.3);
    const auto [lo, hi] = std::minmax_element(y.begin() + 4410, y.end());
    EXPECT_NEAR(*lo, -0.5f, 0.01f);
    EXPECT_NEAR(*hi, 0.5f, 0.01f);
    // Slope while rising is three times the slope while falling.
    size_t rising = 0;
    for (size_t i = 4411; i < y.size(); ++i)
        rising += y[i] > y[i - 1] ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(rising) / static_cast<double>(y.size() - 4411), 0.25, 0.01);
}

TEST(OscillatorRanges, OtherSampleRatesKeepPitchAndBandLimit)
{
    for (float fs : {48000.0f, 96000.0f})
    {
        SCOPED_TRACE(fs);
        Osc o;
        o.osc.ChgtFreq(fs);
        o.Voice(0, 3000.0f);
        const BufferAudio* out = o.osc.GetAdrOutput(kSaw, 0);
        const std::vector<float> y = o.Render(2000, out);
        // The helpers count in 44100 Hz samples.
        const double f = 3000.0 * kFs / fs;
        EXPECT_NEAR(Cents(Frequence(y, 4410), f), 0.0, 0.3);
        EXPECT_NEAR(Amplitude(y, 4410, 44100, f), 1.0 / kPi, 0.003);
    }
}

// ---------------------------------------------------------------------------
// Settled voices are rendered side by side in vector lanes: every instruction
// set gives the same bits, with voices of every kind between them, pulse
// widths and FM that move, and voices that go idle and restart.

namespace {

std::vector<float> RenduVoix(vyr::JeuVecteurs jeu)
{
    constexpr long kVoix = 32;
    Osc o(2, kVoix);
    o.osc.ChoisitVecteurs(jeu);
    o.rec.driftAmount = 1.0f;
    o.osc.Parametrage(&o.rec, 9);
    o.rec.amounts[0] = 0.3f;
    o.osc.Parametrage(&o.rec, 6);
    o.rec.amounts[0] = 0.5f;
    o.rec.amounts[1] = o.rec.amounts[2] = o.rec.amounts[3] = 0.0f;
    o.osc.Parametrage(&o.rec, 5);
    // Each source points into itself: built in place, never copied.
    std::vector<std::unique_ptr<Source>> pwm, fm;
    for (long v = 0; v < kVoix; ++v)
    {
        pwm.push_back(std::make_unique<Source>(1));
        fm.push_back(std::make_unique<Source>(1));
    }
    std::vector<const BufferAudio*> outs;
    for (long v = 0; v < kVoix; ++v)
    {
        o.Voice(v, static_cast<float>(20.0 * std::pow(1.33, static_cast<double>(v))), 0.1f + 0.02f * v);
        o.osc.SetAdrBufferInput(14, &pwm[static_cast<size_t>(v)]->desc, v);
        if (v % 3 == 0)
            o.osc.SetAdrBufferInput(9, &fm[static_cast<size_t>(v)]->desc, v);
        const long kinds[5][2] = {{kSaw, 0}, {kPulse, 0}, {kSaw, kPulse}, {kSaw, kSine}, {kTriangle, 0}};
        for (long t : kinds[v % 5])
            if (t != 0)
                outs.push_back(o.osc.GetAdrOutput(t, v));
    }
    std::vector<float> y;
    for (long b = 0; b < 400; ++b)
    {
        for (long v = 0; v < kVoix; ++v)
        {
            pwm[static_cast<size_t>(v)]->Fill((b / 7 + v) % 4 == 0 ? 0.2f : 0.0f);
            fm[static_cast<size_t>(v)]->Fill((b / 5) % 2 == 0 ? 0.01f : -0.02f);
        }
        if (b == 150 || b == 160)
        {
            // Voices 5 and 6 go idle for ten blocks, then restart.
            for (long v = 5; v <= 6; ++v)
            {
                o.rec.voice = v;
                o.rec.voiceState = b == 150 ? vyr::kVoiceIdle : vyr::kVoiceRunning;
                o.osc.Parametrage(&o.rec, 4);
            }
        }
        o.osc.Synthese();
        for (const BufferAudio* out : outs)
            y.insert(y.end(), out->data, out->data + kN);
    }
    return y;
}

}  // namespace

TEST(OscillatorLanes, EveryInstructionSetGivesTheSameBits)
{
    const std::vector<float> sse2 = RenduVoix(vyr::JeuVecteurs::kSse2);
    double energie = 0.0;
    for (float x : sse2)
        energie += static_cast<double>(x) * x;
    for (vyr::JeuVecteurs jeu : {vyr::JeuVecteurs::kAvx, vyr::JeuVecteurs::kAvx512})
    {
        SCOPED_TRACE(static_cast<int>(jeu));
        const std::vector<float> y = RenduVoix(jeu);
        ASSERT_EQ(sse2.size(), y.size());
        for (size_t i = 0; i < sse2.size(); ++i)
            ASSERT_EQ(sse2[i], y[i]) << "sample " << i;
    }
    EXPECT_GT(energie, 1.0);  // the voices did sound
}
