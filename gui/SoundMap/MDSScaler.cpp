/*
 * Runs the scaling pipeline as four virtual steps that work on n x m row matrices in blocks of
 * kRowsPerCheck rows. scale() calls the steps in order, frees the distance rows once they are
 * centred, and checks for a stop between steps. Inside a step, forEachBlock checks for a stop and
 * feeds reportProgress, which maps the step's own 0..1 onto its share in kStepShare.
 * CMDSScalerEngine replaces the centring and the point extraction; the base's eigen step serves
 * both classes.
 */
#include "MDSScaler.h"

#include <algorithm>
#include <cmath>

namespace {
// Seeds of the extent search, beyond any scaled coordinate.
constexpr float kExtentSeedMin = 100000.0f;
constexpr float kExtentSeedMax = -100000.0f;
// Part of scale()'s time each step takes (10,000 vectors of 270 values),
// for progress reports; the shares add up to 1.
constexpr double kStepShare[] = {0.15, 0.15, 0.65, 0.05};

using Index = Eigen::Index;
using SmallMatrix = Eigen::MatrixXd;

// Calls `work` (first row, row count) for each block of rows, asking `stop`
// before each one and reporting the rows done; false when stopped.
template<class Stop, class Report, class Work> bool forEachBlock(Index rows, Stop stop, Report report, Work work)
{
    // With 600 rows the blocks are (0, 256), (256, 256) and (512, 88). Progress is reported as 0,
    // 0.427 and 0.853 before each block, then 1.
    for (Index first = 0; first < rows; first += CBasicScalerEngine::kRowsPerCheck)
    {
        if (stop())
            return false;
        report(static_cast<double>(first) / static_cast<double>(rows));
        work(first, std::min(CBasicScalerEngine::kRowsPerCheck, rows - first));
    }
    report(1.0);
    // A stop raised during the last block still counts as stopped. With 0 rows no work runs and
    // only 1 is reported.
    return !stop();
}
}  // namespace

static_assert(sizeof(kStepShare) / sizeof(kStepShare[0]) == 4, "one share per step of scale()");

CBasicScalerEngine::~CBasicScalerEngine() = default;

void CBasicScalerEngine::reportProgress(Step step, double fraction) const
{
    if (!progressReport)
        return;
    // Earlier steps count in full, so half of the eigen step gives 0.15 + 0.15 + 0.65 / 2 = 0.625.
    double done = 0.0;
    for (int s = 0; s < step; ++s)
        done += kStepShare[s];
    // The min keeps the report at or below 1, whatever the summed shares round to.
    progressReport(std::min(1.0, done + kStepShare[step] * std::clamp(fraction, 0.0, 1.0)));
}

float CBasicScalerEngine::RowDistance(const Matrix& distances, Index i, Index j)
{
    return std::sqrt((distances.row(i) - distances.row(j)).squaredNorm());
}

void CBasicScalerEngine::computeDistances(Matrix& distances, const FeatureVectors& vectors)
{
    const Index n = static_cast<Index>(vectors.size());
    // Every row takes the first vector's length: shorter vectors stay zero-padded and longer ones
    // are cut.
    const Index length = n > 0 ? static_cast<Index>(vectors.front().size()) : 0;
    distances.setZero(n, length);
    forEachBlock(
        n, [this] { return shouldStop(); }, [this](double f) { reportProgress(kStepDistances, f); },
        [&](Index first, Index count) {
            for (Index i = first; i < first + count; ++i)
            {
                const std::vector<float>& v = vectors[static_cast<size_t>(i)];
                const Index values = std::min(length, static_cast<Index>(v.size()));
                distances.row(i).head(values) = Eigen::Map<const Eigen::RowVectorXf>(v.data(), values);
            }
        });
}

void CBasicScalerEngine::normalizeDistances(Matrix& out, const Matrix& distances)
{
    out = distances;
    // The step has no blocks, so it reports itself done at once.
    reportProgress(kStepNormalize, 1.0);
}

void CBasicScalerEngine::solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& matrix)
{
    const Index n = matrix.rows(), m = matrix.cols();
    vectors.setZero(n, kAxes);
    values.setZero(kAxes);
    if (n == 0 || m == 0)
        return;
    const auto stop = [this] { return shouldStop(); };
    // The Gram side (n x n) serves only when it is the smaller one: a few
    // vectors longer than their count.
    const bool fromColumns = m < n;
    SmallMatrix small;
    if (fromColumns)
    {
        // Lower triangle of A' A: single precision within a block of rows,
        // the blocks summed in double precision.
        small.setZero(m, m);
        Matrix part(m, m);
        const bool done = forEachBlock(
            n, stop, [this](double f) { reportProgress(kStepEigen, f / 2.0); },
            [&](Index first, Index count) {
                // Only the lower triangle is accumulated. part is cleared before each block, so
                // its upper triangle stays zero, and SelfAdjointEigenSolver reads only the lower
                // triangle.
                part.setZero();
                part.selfadjointView<Eigen::Lower>().rankUpdate(matrix.middleRows(first, count).transpose());
                small += part.cast<double>();
            });
        if (!done)
            return;
    }
    else
    {
        // With n <= m, A A' is no larger than A' A. It is built in double precision in one go,
        // with no stop check until the solve ends.
        const SmallMatrix a = matrix.cast<double>();
        small = a * a.transpose();
    }
    Eigen::SelfAdjointEigenSolver<SmallMatrix> solver(small, Eigen::ComputeEigenvectors);
    if (solver.info() != Eigen::Success || stop())
        return;

    const Index size = small.rows();
    for (Index pair = 0; pair < std::min<Index>(kAxes, size); ++pair)
    {
        const Index k = size - 1 - pair;  // the solver's values ascend
        // The largest pair goes to column 1 and the second to column 0. With a 1 x 1 small matrix,
        // only column 1 is filled.
        const Index column = kAxes - 1 - pair;
        const double lambda = solver.eigenvalues()(k);
        // A value at or below 0, or NaN, leaves its pair as zeros.
        if (!(lambda > 0.0))
            continue;
        values(column) = static_cast<float>(lambda);
        if (!fromColumns)
        {
            vectors.col(column) = solver.eigenvectors().col(k).cast<float>();
            continue;
        }
        // B's eigenvector: A times the small one, divided by the root of the value.
        const Vector direction = solver.eigenvectors().col(k).cast<float>();
        // For a unit v, |A v|^2 = v' A'A v = lambda, so dividing by sqrt(lambda) gives B's
        // eigenvector unit length.
        const float norm = static_cast<float>(1.0 / std::sqrt(lambda));
        const bool done = forEachBlock(
            n, stop,
            [this, pair](double f) {
                // The first half of the step went to forming A' A. Each of the two pairs then
                // takes a quarter: pair 0 runs from 0.5 to 0.75 and pair 1 from 0.75 to 1.
                reportProgress(kStepEigen, 0.5 + (static_cast<double>(pair) + f) / (2.0 * kAxes));
            },
            [&](Index first, Index count) {
                vectors.col(column).segment(first, count) = norm * (matrix.middleRows(first, count) * direction);
            });
        // A stop leaves the later columns zero; scale() sees the stop and appends nothing.
        if (!done)
            return;
    }
    reportProgress(kStepEigen, 1.0);
}

void CBasicScalerEngine::extractResult(std::vector<MapPoint>&, const Matrix&, const Vector&) {}

void CBasicScalerEngine::postNormalize(std::vector<MapPoint>& points)
{
    // For x from -2 to 6, scaleX = 1023 / 8 = 127.875, which maps -2 to 0, 2 to 511.5 and 6 to
    // 1023. With no points the seeds stay crossed, and the loop below has nothing to do.
    float minX = kExtentSeedMin, minY = kExtentSeedMin;
    float maxX = kExtentSeedMax, maxY = kExtentSeedMax;
    for (const MapPoint& p : points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float scaleX = maxX > minX ? kMapMaxCoordinate / (maxX - minX) : 0.0f;
    const float scaleY = maxY > minY ? kMapMaxCoordinate / (maxY - minY) : 0.0f;
    for (MapPoint& p : points)
    {
        p.x = scaleX * (p.x - minX);
        p.y = scaleY * (p.y - minY);
    }
}

void CBasicScalerEngine::scale(std::vector<MapPoint>& out, const FeatureVectors& vectors)
{
    if (vectors.empty())
        return;
    Matrix distances;
    computeDistances(distances, vectors);
    if (shouldStop())
        return;
    Matrix normalized;
    normalizeDistances(normalized, distances);
    // The distance rows are freed before the eigen step, so they are not held alongside the
    // centred rows while it runs.
    distances.resize(0, 0);
    if (shouldStop())
        return;
    Matrix eigenvectors;
    Vector eigenvalues;
    solveEigenProblem(eigenvectors, eigenvalues, normalized);
    if (shouldStop())
        return;
    // extractResult may have appended some of its points before a stop; resizing back to this size
    // drops them.
    const size_t before = out.size();
    extractResult(out, eigenvectors, eigenvalues);
    if (shouldStop())
    {
        out.resize(before);
        return;
    }
    // Rescales the whole list, earlier points included, then reports the run complete.
    postNormalize(out);
    reportProgress(kStepExtract, 1.0);
}

void CMDSScalerEngine::normalizeDistances(Matrix& out, const Matrix& distances)
{
    const Index n = distances.rows();
    const auto stop = [this] { return shouldStop(); };
    // Column sums are kept in double precision across blocks. The summing pass reports the step's
    // first half and the subtraction its second.
    Eigen::RowVectorXd sum = Eigen::RowVectorXd::Zero(distances.cols());
    if (!forEachBlock(
            n, stop, [this](double f) { reportProgress(kStepNormalize, f / 2.0); },
            [&](Index first, Index count) {
                sum += distances.middleRows(first, count).cast<double>().colwise().sum();
            }))
        return;
    // max(n, 1) keeps an empty input from dividing by zero.
    const Eigen::RowVectorXf mean = (sum / static_cast<double>(std::max<Index>(n, 1))).cast<float>();
    out.resize(n, distances.cols());
    forEachBlock(
        n, stop, [this](double f) { reportProgress(kStepNormalize, 0.5 + f / 2.0); },
        [&](Index first, Index count) {
            out.middleRows(first, count) = distances.middleRows(first, count).rowwise() - mean;
        });
}

void CMDSScalerEngine::extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values)
{
    const Index n = vectors.rows(), pairs = values.size();
    if (n == 0 || pairs == 0)
        return;
    const float largest = std::max(values(pairs - 1), 0.0f);
    // With largest 400 and second 0.003, 0.003 <= 400 * 1e-5 = 0.004, so second becomes 0 and
    // every y is 0.
    float second = pairs >= 2 ? std::max(values(pairs - 2), 0.0f) : 0.0f;
    if (second <= largest * kFlatAxisRatio)
        second = 0.0f;
    // Each coordinate is the unit eigenvector's entry times the root of its eigenvalue, which is
    // where classical scaling places each point.
    const float rootX = std::sqrt(largest), rootY = std::sqrt(second);
    out.reserve(out.size() + static_cast<size_t>(n));
    forEachBlock(
        n, [this] { return shouldStop(); }, [this](double f) { reportProgress(kStepExtract, f); },
        [&](Index first, Index count) {
            for (Index i = first; i < first + count; ++i)
            {
                const float x = vectors(i, pairs - 1) * rootX;
                // With only one pair, every y is 0.
                const float y = pairs >= 2 ? vectors(i, pairs - 2) * rootY : 0.0f;
                out.push_back({x, y});
            }
        });
}
