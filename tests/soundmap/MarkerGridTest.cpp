#include "MarkerGrid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
// What the grid must answer: every marker meeting the area, ascending.
std::vector<int> everyMarkerIn(const std::vector<juce::Rectangle<int>>& bounds, juce::Rectangle<int> area)
{
    std::vector<int> result;
    for (size_t k = 0; k < bounds.size(); ++k)
        if (bounds[k].intersects(area))
            result.push_back(static_cast<int>(k));
    return result;
}

struct GridCase
{
    const char* name;
    int viewSide;
    int markerSide;
};

class MarkerGridSearch : public ::testing::TestWithParam<GridCase>
{};

// Random markers, some reaching over cell borders and out of the view, and
// random areas from a pixel to the whole view: the grid finds exactly the
// markers a look at every one would.
TEST_P(MarkerGridSearch, FindsExactlyTheMarkersInAnArea)
{
    const GridCase& c = GetParam();
    std::mt19937 random(41);
    std::uniform_int_distribution<int> place(-c.markerSide, c.viewSide);
    std::vector<juce::Rectangle<int>> bounds;
    for (int k = 0; k < 2000; ++k)
        bounds.push_back({place(random), place(random), c.markerSide, c.markerSide});
    bounds.push_back({0, 0, 0, 0});  // an empty marker meets nothing
    MarkerGrid grid;
    grid.build(bounds, c.viewSide, c.viewSide);
    ASSERT_EQ(grid.size(), static_cast<int>(bounds.size()));

    std::uniform_int_distribution<int> side(1, c.viewSide);
    for (int q = 0; q < 300; ++q)
    {
        const juce::Rectangle<int> area(place(random), place(random), q % 3 == 0 ? 1 : side(random),
                                        q % 3 == 0 ? 1 : side(random));
        SCOPED_TRACE(area.toString());
        std::vector<int> found{-7};  // answers are appended
        grid.find(area, found);
        ASSERT_EQ(found.front(), -7);
        found.erase(found.begin());
        ASSERT_EQ(found, everyMarkerIn(bounds, area));
    }
    std::vector<int> whole;
    grid.find({0, 0, 0, 0}, whole);
    EXPECT_TRUE(whole.empty());
}

INSTANTIATE_TEST_SUITE_P(Zooms, MarkerGridSearch,
                         ::testing::Values(GridCase{"HalfZoom", 512, 8}, GridCase{"NoZoom", 1024, 16},
                                           GridCase{"FiveTimes", 5120, 32}, GridCase{"TinyView", 10, 32}),
                         [](const auto& param) { return std::string(param.param.name); });
}  // namespace
