// The engine's one sine table.
#include "TablesPartagees.h"

#include <gtest/gtest.h>

#include <cmath>

// Quarter points of the period and the guard point: a table of the wrong
// size, period or phase, or without its guard, misses them.
TEST(SharedSine, HoldsOnePeriodWithItsGuardPoint)
{
    const vyr::TableDescr& sine = vyr::SinusPartage();
    ASSERT_EQ(sine.taille, vyr::kTablePoints);
    const long q = vyr::kTablePoints / 4;
    EXPECT_EQ(sine.table[0], 0.0f);
    EXPECT_EQ(sine.table[q], 1.0f);
    EXPECT_NEAR(sine.table[2 * q], 0.0f, 1e-7f);
    EXPECT_EQ(sine.table[3 * q], -1.0f);
    EXPECT_EQ(sine.table[vyr::kTablePoints], sine.table[0]);
    EXPECT_FLOAT_EQ(sine.table[q / 2], static_cast<float>(std::sqrt(0.5)));
    EXPECT_FLOAT_EQ(sine.haut, static_cast<float>(2.0 * vyr::kPi));
}
