// Locale-free formatting against the C library's printf in the C locale.
#include "TextFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// The formats come from a table on purpose: each is run through both.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {
TEST(TextFormat, MatchesPrintfInTheCLocale)
{
    // The values include signed zero, decimals not exact in binary (2.675, 9.99995), magnitudes
    // far beyond and below the precisions, infinity and NaN. Each one must print identically
    // through both functions.
    const double values[] = {0.0,
                             -0.0,
                             0.25,
                             1.0 / 3.0,
                             -2.5,
                             0.125,
                             0.0005,
                             1e-7,
                             123456.789,
                             1e30,
                             -1e-30,
                             9.99995,
                             0.5,
                             2.675,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    // The trailing "|" in "%-8.1f|" makes the left-justified padding part of the compared text.
    const char* formats[] = {"%.4f",  "%.2f",  "%.1f",    "%f",     "%e",    "%.3e",
                             "%+.2f", "%8.2f", "%-8.1f|", "%08.3f", "% .2f", "%.0f"};
    for (const char* format : formats)
    {
        for (double v : values)
        {
            char expected[128];
            char actual[128];
            std::snprintf(expected, sizeof(expected), format, v);
            vyr::formatText(actual, sizeof(actual), format, v);
            EXPECT_STREQ(actual, expected) << format << " with " << v;
        }
    }
    // The minimum int is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // literal.
    const int ints[] = {0, 1, -1, 24, -24, 2147483647, -2147483647 - 1};
    const char* intFormats[] = {"%d", "%+d", "% 1d", "%5d|", "%-5d|", "%05d", "%.3d", "%i"};
    for (const char* format : intFormats)
    {
        for (int v : ints)
        {
            char expected[64];
            char actual[64];
            std::snprintf(expected, sizeof(expected), format, v);
            vyr::formatText(actual, sizeof(actual), format, v);
            EXPECT_STREQ(actual, expected) << format << " with " << v;
        }
    }
}

TEST(TextFormat, TextsAndBounds)
{
    char out[16];
    vyr::formatText(out, sizeof(out), "%s/%s %c %% %u", "a", "bc", 'z', 7u);
    EXPECT_STREQ(out, "a/bc z % 7");
    // A size of 6 holds five characters and the terminator, so "Param 118" is cut to "Param". The
    // count returned is the five characters written, not the nine the full text would need.
    const int n = vyr::formatText(out, 6, "Param %d", 118);
    EXPECT_STREQ(out, "Param");
    EXPECT_EQ(n, 5);
    std::memset(out, 'X', sizeof(out));
    // A size of zero writes nothing, not even a terminator, so the 'X' fill stays in place.
    vyr::formatText(out, 0, "%d", 5);
    EXPECT_EQ(out[0], 'X');
    vyr::formatText(out, 10, "%.4f%s", 0.5, " (Notch)");
    // Ten bytes hold nine characters of "0.5000 (Notch)" plus the terminator.
    EXPECT_STREQ(out, "0.5000 (N");
}
}  // namespace
