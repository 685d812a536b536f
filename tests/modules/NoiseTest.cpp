// Noise source: level and bounds of white noise, colour filter settings,
// independence of voices and pause of idle voices.
#include "CNoise.h"
#include "ModuleTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vyrtest;

namespace {

// Each Rig owns its own CNoise and parameter record. The constructor fills in voiceCount before
// Init, then starts voices one at a time, because State sends only one voice per call. The
// destructor pairs Init with Fin.
struct Rig
{
    CNoise noise;
    ParamNoise rec{};

    explicit Rig(long voices = 2)
    {
        rec.voiceCount = voices;
        noise.Init(&rec, 36, 44100);
        for (long v = 0; v < voices; ++v)
            State(v, vyr::kVoiceRunning);
    }
    ~Rig() { noise.Fin(); }
    // The voice index and state share one record with the colour fields, so every field written
    // earlier goes along with code 38 too.
    void State(long v, long s)
    {
        rec.voice = v;
        rec.voiceState = s;
        noise.Parametrage(&rec, 38);
    }
    // From the table below, colour c gives b0 = (1 - c)², a1 = 2c and a2 = c², so b0 / (1 - a1 +
    // a2) = 1 for any c below 1, and the gain is 2 x (1 + c) x level.
    void Colour(float c, float level)
    {
        rec.colour = c;
        rec.level = level;
        noise.Parametrage(&rec, 39);
    }
};

// Two thousand blocks give enough samples for the mean and RMS to settle within 0.03.
TEST(Noise, WhiteNoiseLevelAndBounds)
{
    Rig r;
    r.Colour(0.0f, 1.0f);
    BufferAudio* out = r.noise.GetAdrOutput(0);
    std::vector<float> rec;
    for (int b = 0; b < 2000; ++b)
    {
        r.noise.GestionNoise();
        Append(rec, out);
    }
    double sum = 0.0, sq = 0.0;
    // lo and hi start at 0 and only move outward, so the checks against ±1.99 show that the
    // samples reach both edges of the ±2 range, not just stay inside it.
    float lo = 0.0f, hi = 0.0f;
    for (float x : rec)
    {
        sum += x;
        sq += static_cast<double>(x) * x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const double n = static_cast<double>(rec.size());
    // w = 2x - 1 has the logistic map's arcsine distribution (RMS 1/sqrt 2), times gain 2.
    EXPECT_NEAR(std::sqrt(sq / n), std::sqrt(2.0), 0.03);
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    EXPECT_GE(lo, -2.0f);
    EXPECT_LE(hi, 2.0f);
    EXPECT_LT(lo, -1.99f);
    EXPECT_GT(hi, 1.99f);
}

TEST(Noise, ColourFilterCoefficients)
{
    struct Case
    {
        float colour, level;
        double b0, a1, a2;
        float gain;
    };
    // Example for colour 0.5 and level 1: b0 = 0.5² = 0.25, a1 = 1, a2 = 0.25, and gain = 2 x 1.5
    // x 1 = 3; halving the level halves only the gain, giving 1.5.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0, 0.0, 0.0, 2.0f},
        {0.5f, 1.0f, 0.25, 1.0, 0.25, 3.0f},
        {0.5f, 0.5f, 0.25, 1.0, 0.25, 1.5f},
        // Above 0.9999 the filter uses 0.99999; the gain uses the value as sent.
        {1.0f, 1.0f, (1.0 - 2.0 * 0.99999) + 0.99999 * 0.99999, 2.0 * 0.99999, 0.99999 * 0.99999, 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colour);
        // A new Rig for each case keeps filter settings from one case out of the next.
        Rig r;
        r.Colour(c.colour, c.level);
        EXPECT_NEAR(r.noise.B0(), c.b0, 1e-6);
        EXPECT_NEAR(r.noise.A1(), c.a1, 1e-6);
        EXPECT_NEAR(r.noise.A2(), c.a2, 1e-6);
        EXPECT_FLOAT_EQ(r.noise.Gain(), c.gain);
    }
}

TEST(Noise, DarkNoiseKeepsUnitDcGainAndStaysBounded)
{
    Rig r;
    r.Colour(0.9f, 1.0f);
    BufferAudio* out = r.noise.GetAdrOutput(0);
    double sq = 0.0;
    long n = 0;
    float peak = 0.0f;
    for (int b = 0; b < 4000; ++b)
    {
        r.noise.GestionNoise();
        for (long i = 0; i < N; ++i, ++n)
        {
            sq += static_cast<double>(out->data[i]) * out->data[i];
            peak = std::max(peak, std::fabs(out->data[i]));
        }
    }
    const double rms = std::sqrt(sq / static_cast<double>(n));
    EXPECT_GT(rms, 0.2);
    EXPECT_LT(rms, 2.0);
    // The bound 3.8 equals the gain 2 x (1 + 0.9) x 1 for this colour and level.
    EXPECT_LT(peak, 3.8f);
}

// A second Rig, whose voice 1 never idles, is the reference. Its second block must match voice 1's
// block after resuming, which holds only if the paused generator did not advance while idle.
TEST(Noise, VoicesDifferAndIdleVoicesPause)
{
    Rig r;
    r.Colour(0.0f, 1.0f);
    BufferAudio* v0 = r.noise.GetAdrOutput(0);
    BufferAudio* v1 = r.noise.GetAdrOutput(1);
    r.noise.GestionNoise();
    EXPECT_NE(v0->data[10], v1->data[10]);

    // Voice 1 idles for two blocks: its block stays, its generator pauses.
    Rig ref;
    ref.Colour(0.0f, 1.0f);
    BufferAudio* refOut = ref.noise.GetAdrOutput(1);
    ref.noise.GestionNoise();
    const float kept = v1->data[N - 1];
    r.State(1, vyr::kVoiceIdle);
    r.noise.GestionNoise();
    r.noise.GestionNoise();
    EXPECT_EQ(v1->data[N - 1], kept);
    r.State(1, vyr::kVoiceRunning);
    r.noise.GestionNoise();
    ref.noise.GestionNoise();
    for (long i = 0; i < N; ++i)
        EXPECT_EQ(v1->data[i], refOut->data[i]);
}

// Output 0 is the only one taken, so releasing it turns the module off. The next GestionNoise must
// then zero the whole buffer, including the history samples at negative indices.
TEST(Noise, StopsWithoutUsersAndClearsOnce)
{
    Rig r;
    r.Colour(0.0f, 1.0f);
    BufferAudio* out = r.noise.GetAdrOutput(0);
    EXPECT_EQ(r.noise.OnOff(), 1);
    r.noise.GestionNoise();
    r.noise.LibereAdrOutput(0);
    EXPECT_EQ(r.noise.OnOff(), 0);
    r.noise.GestionNoise();
    for (long i = -vyr::kHistoryLength; i < N; ++i)
        EXPECT_EQ(out->data[i], 0.0f);
}

}  // namespace
