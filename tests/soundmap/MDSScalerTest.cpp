#include "MDSFullScaler.h"
#include "MDSScaler.h"
#include "ScalerShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace soundmaptest;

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
// rescaled ones span 0..1023 on both axes. The steps one by one: the distances
// stand between the rows, the centred rows give the double-centred matrix.
TEST(MdsScaler, RightTriangleKeepsItsShape)
{
    const FeatureVectors vectors{{0, 0}, {3, 0}, {0, 4}};
    CMDSScalerEngine engine;
    CBasicScalerEngine::Matrix distances, centred, eigenvectors;
    CBasicScalerEngine::Vector eigenvalues;
    engine.computeDistances(distances, vectors);
    EXPECT_FLOAT_EQ(CBasicScalerEngine::RowDistance(distances, 0, 1), 3.0f);
    EXPECT_FLOAT_EQ(CBasicScalerEngine::RowDistance(distances, 0, 2), 4.0f);
    EXPECT_FLOAT_EQ(CBasicScalerEngine::RowDistance(distances, 1, 2), 5.0f);
    EXPECT_EQ(CBasicScalerEngine::RowDistance(distances, 1, 1), 0.0f);
    engine.normalizeDistances(centred, distances);
    // B(i, j) = -1/2 (S(i, j) - c_i / n - c_j / n + T / n^2) with S the squared
    // distances: column sums 25, 34, 41, total 100.
    const float s[3][3] = {{0, 9, 16}, {9, 0, 25}, {16, 25, 0}}, c[3] = {25, 34, 41}, total = 100;
    const CBasicScalerEngine::Matrix gram = centred * centred.transpose();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(gram(i, j), -0.5f * (s[i][j] - c[i] / 3 - c[j] / 3 + total / 9), 1e-4f) << i << "," << j;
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

// The solver's two pairs are the two leading pairs of A A', from either side:
// A' A when the vectors are fewer values long than they are many, else A A'.
struct SolverCase
{
    const char* name;
    int rows, columns;
};

class MdsSolver : public ::testing::TestWithParam<SolverCase>
{};

TEST_P(MdsSolver, GivesTheTwoLeadingEigenpairs)
{
    const SolverCase& c = GetParam();
    const FeatureVectors vectors = MakeShape(Shape::Library, c.rows, c.columns, 77);
    CMDSScalerEngine engine;
    CBasicScalerEngine::Matrix rows, centred, eigenvectors;
    CBasicScalerEngine::Vector eigenvalues;
    engine.computeDistances(rows, vectors);
    engine.normalizeDistances(centred, rows);
    engine.solveEigenProblem(eigenvectors, eigenvalues, centred);
    ASSERT_EQ(eigenvectors.rows(), c.rows);
    ASSERT_EQ(eigenvectors.cols(), 2);
    ASSERT_EQ(eigenvalues.size(), 2);

    const Eigen::MatrixXd a = centred.cast<double>();
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> full(a * a.transpose());
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        const Eigen::Index expected = c.rows - 2 + k;
        EXPECT_NEAR(eigenvalues(k), full.eigenvalues()(expected), 1e-4 * full.eigenvalues()(c.rows - 1));
        const Eigen::VectorXd u = eigenvectors.col(k).cast<double>();
        EXPECT_NEAR(u.norm(), 1.0, 1e-4);
        EXPECT_NEAR(std::fabs(u.dot(full.eigenvectors().col(expected))), 1.0, 1e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, MdsSolver,
                         ::testing::Values(SolverCase{"ManyShortVectors", 200, 30},
                                           SolverCase{"FewLongVectors", 20, 60}, SolverCase{"AsManyAsLong", 40, 40}),
                         [](const auto& param) { return std::string(param.param.name); });

// Against the full decomposition of the n x n matrix: the same map within a
// pixel after the axis flips the solver may choose, across sizes and shapes.
struct ComparisonCase
{
    Shape shape;
    int presets;
};

class MdsAgainstFullDecomposition : public ::testing::TestWithParam<ComparisonCase>
{};

TEST_P(MdsAgainstFullDecomposition, PlacesWithinOnePixel)
{
    constexpr float kOnePixel = 1.0f;
    const ComparisonCase& c = GetParam();
    const FeatureVectors vectors = MakeShape(c.shape, c.presets, kPluginVectorLength, 1000 + c.presets);
    std::vector<MapPoint> fast, full;
    CMDSScalerEngine().scale(fast, vectors);
    CFullMDSScalerEngine().scale(full, vectors);
    ASSERT_EQ(fast.size(), vectors.size());
    ASSERT_EQ(full.size(), vectors.size());
    EXPECT_LE(LargestDifference(fast, full), kOnePixel);
    if (c.shape == Shape::Collinear)
    {
        for (const MapPoint& p : fast)
            ASSERT_EQ(p.y, 0.0f) << "a line has no second axis";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MdsAgainstFullDecomposition,
                         ::testing::Values(ComparisonCase{Shape::Flat, 60}, ComparisonCase{Shape::Flat, 320},
                                           ComparisonCase{Shape::Clustered, 60}, ComparisonCase{Shape::Clustered, 320},
                                           ComparisonCase{Shape::Collinear, 60}, ComparisonCase{Shape::Collinear, 320},
                                           ComparisonCase{Shape::Library, 320}, ComparisonCase{Shape::Random, 320}),
                         [](const auto& param) {
                             return std::string(ShapeName(param.param.shape)) + std::to_string(param.param.presets);
                         });

// A stop asked for while a step works ends that step before its end: no
// later step begins, nothing is appended and earlier points stay as they
// were. Every step asks between blocks of rows.
class StepRecordingEngine : public CMDSScalerEngine
{
public:
    int step = -1;
    int begunAfterStop = 0;
    bool stopped = false;

    void computeDistances(Matrix& d, const FeatureVectors& v) override
    {
        begin(0);
        CMDSScalerEngine::computeDistances(d, v);
    }
    void normalizeDistances(Matrix& out, const Matrix& d) override
    {
        begin(1);
        CMDSScalerEngine::normalizeDistances(out, d);
    }
    void solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& m) override
    {
        begin(2);
        CMDSScalerEngine::solveEigenProblem(vectors, values, m);
    }
    void extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values) override
    {
        begin(3);
        CMDSScalerEngine::extractResult(out, vectors, values);
    }
    void postNormalize(std::vector<MapPoint>& points) override
    {
        begin(4);
        CMDSScalerEngine::postNormalize(points);
    }

private:
    void begin(int s)
    {
        step = s;
        begunAfterStop += stopped ? 1 : 0;
    }
};

class MdsCancel : public ::testing::TestWithParam<int>
{};

TEST_P(MdsCancel, StopInsideAStepEndsItThere)
{
    const int stopStep = GetParam();
    // Four blocks of rows in every step.
    const int presets = 4 * static_cast<int>(CBasicScalerEngine::kRowsPerCheck);
    const FeatureVectors vectors = MakeShape(Shape::Library, presets, kPluginVectorLength, 5);

    // Where each step's progress ends when nothing stops it.
    std::vector<double> stepEnd(4, 0.0);
    {
        StepRecordingEngine engine;
        engine.setProgressReport([&](double p) {
            if (engine.step >= 0 && engine.step < 4)
                stepEnd[static_cast<size_t>(engine.step)] = p;
        });
        std::vector<MapPoint> points;
        engine.scale(points, vectors);
        ASSERT_EQ(points.size(), vectors.size());
    }

    StepRecordingEngine engine;
    int asked = 0;
    engine.setStopCheck([&] {
        if (engine.step == stopStep && ++asked >= 2)
            engine.stopped = true;
        return engine.stopped;
    });
    double reached = 0.0;
    engine.setProgressReport([&](double p) { reached = std::max(reached, p); });
    std::vector<MapPoint> points{{-5.0f, 7.0f}};
    engine.scale(points, vectors);
    ASSERT_TRUE(engine.stopped) << "the step never asked while it worked";
    EXPECT_EQ(engine.begunAfterStop, 0);
    EXPECT_LT(reached, stepEnd[static_cast<size_t>(stopStep)]) << "the step ran to its end";
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, -5.0f);
    EXPECT_EQ(points[0].y, 7.0f);
}

const char* const kStepNames[] = {"Distances", "DoubleCentring", "EigenSolver", "ExtractResult"};

INSTANTIATE_TEST_SUITE_P(Steps, MdsCancel, ::testing::Values(0, 1, 2, 3),
                         [](const auto& param) { return std::string(kStepNames[param.param]); });

// Progress is a fraction of the whole scaling that only grows, from the
// first blocks to 1 at the end, with steps in between.
TEST(MdsScaler, ProgressRisesToOne)
{
    const FeatureVectors vectors = MakeShape(Shape::Random, 1000, kPluginVectorLength, 3);
    CMDSScalerEngine engine;
    std::vector<double> reports;
    engine.setProgressReport([&](double p) { reports.push_back(p); });
    std::vector<MapPoint> points;
    engine.scale(points, vectors);
    ASSERT_GT(reports.size(), 10u);
    EXPECT_LT(reports.front(), 0.1);
    EXPECT_EQ(reports.back(), 1.0);
    for (size_t k = 1; k < reports.size(); ++k)
        ASSERT_GE(reports[k], reports[k - 1]) << k;
    size_t inside = 0;
    for (double p : reports)
        inside += p > 0.2 && p < 0.9 ? 1 : 0;
    EXPECT_GT(inside, 3u);
}
}  // namespace
