// Edge cases of the shared numeric helpers: table lookup, phase wrap, clamped
// conversion to an integer and tempo rates.
#include "OutilsSignal.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// Each test runs a table of inputs through one helper, with SCOPED_TRACE naming the input of any
// failing case; infinities and NaN come from these two constants.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}  // namespace

TEST(SignalHelpers, TableLookupClampsEveryArgument)
{
    float points[5] = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
    vyr::TableDescr t;
    t.taille = 5;
    t.table = points;
    t.bas = -1.0f;
    t.haut = 1.0f;
    struct Case
    {
        float x;
        float expected;
    };
    // The five points span -1..1, so x = 0 lands halfway between 30 and 40, giving 35;
    // out-of-range, infinite and NaN inputs all read an end point.
    for (const Case c : {Case{-1.0f, 10.0f}, Case{-5.0f, 10.0f}, Case{-kInf, 10.0f}, Case{kNaN, 10.0f},
                         Case{1.0f, 50.0f}, Case{1e30f, 50.0f}, Case{kInf, 50.0f}, Case{0.0f, 35.0f}})
    {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(vyr::LitTable(t, c.x), c.expected);
    }
}

TEST(SignalHelpers, PhaseWrapEndsInsideTheTable)
{
    struct Case
    {
        float phase;
        float expected;
    };
    for (const Case c :
         {Case{0.0f, 0.0f}, Case{8191.5f, 8191.5f}, Case{8192.0f, 0.0f}, Case{8200.25f, 8.25f},
          Case{3.0f * 8192.0f + 5.0f, 5.0f}, Case{1e30f, -1.0f}, Case{kInf, 0.0f}, Case{kNaN, 0.0f}, Case{-0.5f, 0.0f}})
    {
        SCOPED_TRACE(c.phase);
        const float p = vyr::RamenePhase(c.phase, 8192.0f);
        EXPECT_GE(p, 0.0f);
        EXPECT_LT(p, 8192.0f);
        // An expected value of -1 marks cases such as 1e30, where only the range [0, 8192) is
        // checked, not an exact result.
        if (c.expected >= 0.0f)
        {
            EXPECT_EQ(p, c.expected);
        }
    }
}

TEST(SignalHelpers, ClampedConversionToAnInteger)
{
    struct Case
    {
        float v;
        long expected;
    };
    // Values truncate toward zero, so 47.9 gives 47, and anything beyond 0..48, NaN included,
    // gives a bound.
    for (const Case c : {Case{0.0f, 0}, Case{47.9f, 47}, Case{48.0f, 48}, Case{1e30f, 48}, Case{kInf, 48},
                         Case{-3.5f, 0}, Case{-kInf, 0}, Case{kNaN, 0}, Case{12.99f, 12}})
    {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(vyr::Tronque(c.v, 0, 48), c.expected);
    }
}

TEST(SignalHelpers, TempoRatesForPositiveAndNegativeMultipliers)
{
    EXPECT_FLOAT_EQ(vyr::FrequenceTempo(120.0f, 4L), 8.0f);   // four cycles per beat
    EXPECT_FLOAT_EQ(vyr::FrequenceTempo(120.0f, -4L), 0.5f);  // one cycle per four beats
    EXPECT_FLOAT_EQ(vyr::FrequenceTempo(120.0f, 0L), 0.0f);
    // The rate is tempo / 60 times the multiplier, 90 / 60 x 3 = 4.5, and this line checks the
    // double overload.
    EXPECT_DOUBLE_EQ(vyr::FrequenceTempo(90.0, 3L), 4.5);
}
