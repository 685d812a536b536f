#include "MDSScaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
constexpr float kTolerance = 0.05f;                              // map pixels
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();  // position not checked

std::vector<MapPoint> scaled(const FeatureVectors& vectors)
{
    std::vector<MapPoint> points;
    CMDSScalerEngine().scale(points, vectors);
    return points;
}

// Whether `actual` equals `expected` on an axis up to the solver's choice of
// direction (a reflection maps p to 1023 - p).
bool sameUpToReflection(const std::vector<float>& actual, const std::vector<float>& expected)
{
    for (bool reflect : {false, true})
    {
        bool all = true;
        for (size_t i = 0; i < actual.size() && all; ++i)
            if (!std::isnan(expected[i]))
                all = std::fabs((reflect ? kMapMaxCoordinate - actual[i] : actual[i]) - expected[i]) <= kTolerance;
        if (all)
            return true;
    }
    return false;
}

struct GeometryCase
{
    std::string name;
    FeatureVectors vectors;
    std::vector<float> x;  ///< expected positions up to reflection; kAny: not checked
    std::vector<float> y;
};

class MdsGeometry : public ::testing::TestWithParam<GeometryCase>
{};

TEST_P(MdsGeometry, PointsLandWhereTheGeometrySays)
{
    const GeometryCase& c = GetParam();
    const std::vector<MapPoint> points = scaled(c.vectors);
    ASSERT_EQ(points.size(), c.vectors.size());
    std::vector<float> xs, ys;
    for (const MapPoint& p : points)
    {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, kMapMaxCoordinate);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, kMapMaxCoordinate);
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    EXPECT_TRUE(sameUpToReflection(xs, c.x)) << ::testing::PrintToString(xs);
    EXPECT_TRUE(sameUpToReflection(ys, c.y)) << ::testing::PrintToString(ys);
}

constexpr float kMid = kMapMaxCoordinate / 2.0f;
constexpr float kMax = kMapMaxCoordinate;

INSTANTIATE_TEST_SUITE_P(Cases, MdsGeometry,
                         ::testing::Values(
                             // A 4 x 2 rectangle with the midpoints of its long sides, in 3-D (third
                             // value constant): the long side becomes x, the midpoints its middle.
                             GeometryCase{"RectangleCornersAndMidpoints",
                                          {{0, 0, 5}, {4, 0, 5}, {0, 2, 5}, {4, 2, 5}, {2, 0, 5}, {2, 2, 5}},
                                          {0, kMax, 0, kMax, kMid, kMid},
                                          {0, 0, kMax, kMax, 0, kMax}},
                             // A square's centre lies in the middle of both axes whatever way the
                             // solver turns the square's two equal axes.
                             GeometryCase{"SquareCornersAndCentre",
                                          {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}},
                                          {kAny, kAny, kAny, kAny, kMid},
                                          {kAny, kAny, kAny, kAny, kMid}},
                             // Identical vectors share one position.
                             GeometryCase{"IdenticalVectorsAmongOthers",
                                          {{0, 0}, {6, 0}, {6, 0}, {0, 2}, {6, 2}, {0, 2}, {0, 0}, {6, 2}},
                                          {0, kMax, kMax, 0, kMax, 0, 0, kMax},
                                          {0, 0, 0, kMax, kMax, kMax, 0, kMax}},
                             // Points on a line: the second axis has no extent and becomes 0
                             // instead of a division by zero.
                             GeometryCase{"Collinear", {{0}, {1}, {3}}, {0, 1023.0f / 3.0f, kMax}, {0, 0, 0}},
                             GeometryCase{"TwoVectors", {{1, 1}, {4, 5}}, {0, kMax}, {0, 0}},
                             GeometryCase{"OneVector", {{7, 7}}, {0}, {0}},
                             GeometryCase{"AllIdentical", {{2, 3}, {2, 3}, {2, 3}}, {0, 0, 0}, {0, 0, 0}}),
                         [](const auto& param) { return param.param.name; });

TEST(MdsScaler, NoVectorsAppendNoPoints)
{
    std::vector<MapPoint> points{{1.0f, 2.0f}};
    CMDSScalerEngine().scale(points, {});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(points[0].y, 2.0f);
}

// The raw map positions of a 3-4-5 right triangle keep its side lengths; the
// rescaled ones span 0..1023 on both axes.
TEST(MdsScaler, RightTriangleKeepsItsShape)
{
    const FeatureVectors vectors{{0, 0}, {3, 0}, {0, 4}};
    CMDSScalerEngine engine;
    CBasicScalerEngine::Matrix distances, centred, eigenvectors;
    CBasicScalerEngine::Vector eigenvalues;
    engine.computeDistances(distances, vectors);
    EXPECT_FLOAT_EQ(distances(0, 1), 3.0f);
    EXPECT_FLOAT_EQ(distances(0, 2), 4.0f);
    EXPECT_FLOAT_EQ(distances(1, 2), 5.0f);
    EXPECT_EQ(distances(1, 1), 0.0f);
    engine.normalizeDistances(centred, distances);
    engine.solveEigenProblem(eigenvectors, eigenvalues, centred);
    std::vector<MapPoint> raw;
    engine.extractResult(raw, eigenvectors, eigenvalues);
    ASSERT_EQ(raw.size(), 3u);
    const auto distance = [&](int a, int b) { return std::hypot(raw[a].x - raw[b].x, raw[a].y - raw[b].y); };
    EXPECT_NEAR(distance(0, 1), 3.0f, 1e-3f);
    EXPECT_NEAR(distance(0, 2), 4.0f, 1e-3f);
    EXPECT_NEAR(distance(1, 2), 5.0f, 1e-3f);

    const std::vector<MapPoint> points = scaled(vectors);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const MapPoint& p : points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_FLOAT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(maxX, kMapMaxCoordinate);
    EXPECT_FLOAT_EQ(minY, 0.0f);
    EXPECT_FLOAT_EQ(maxY, kMapMaxCoordinate);
}

TEST(MdsScaler, EarlierPointsAreRescaledWithTheNewOnes)
{
    std::vector<MapPoint> points{{-5000.0f, 0.0f}};
    CMDSScalerEngine().scale(points, {{0}, {1}});
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FLOAT_EQ(points[0].x, 0.0f);
    // The new points lie close together at the far end of the old one's range.
    EXPECT_GT(std::min(points[1].x, points[2].x), 1000.0f);
}

TEST(MdsScaler, StopCheckEndsTheScalingWithoutPoints)
{
    CMDSScalerEngine engine;
    int asked = 0;
    engine.setStopCheck([&] { return ++asked > 2; });
    std::vector<MapPoint> points;
    engine.scale(points, FeatureVectors(50, std::vector<float>(4, 1.0f)));
    EXPECT_TRUE(points.empty());
    EXPECT_GT(asked, 2);
}
}  // namespace
