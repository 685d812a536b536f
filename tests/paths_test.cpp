/*
 * The tests check that fixedRoot matches VYR7391_ROOT, that absolute machine paths are placed
 * under it, and that relative paths pass unchanged.
 */
#include <gtest/gtest.h>

#include "FixedPaths.h"

#include <cstdlib>
#include <string>

TEST(FixedPaths, MachinePathsLieUnderTheRootOverride)
{
    const std::string root = std::getenv("VYR7391_ROOT");
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(vyr::fixedRoot(), root);
    EXPECT_EQ(vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/"),
              root + "/Library/Preferences/vyr7391v2/autoload/");
    EXPECT_EQ(vyr::fixedPath("relative/x"), "relative/x");
}
