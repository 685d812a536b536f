#include "MDSScaler.h"

#include <algorithm>
#include <cmath>

namespace {
// Seeds of the extent search, beyond any scaled coordinate.
constexpr float kExtentSeedMin = 100000.0f;
constexpr float kExtentSeedMax = -100000.0f;
}  // namespace

CBasicScalerEngine::~CBasicScalerEngine() = default;

void CBasicScalerEngine::computeDistances(Matrix& distances, const FeatureVectors& vectors)
{
    const Eigen::Index n = static_cast<Eigen::Index>(vectors.size());
    distances.setZero(n, n);
    if (n == 0)
        return;
    // One vector per column, cut or padded with 0 to the first one's length.
    const Eigen::Index length = static_cast<Eigen::Index>(vectors.front().size());
    Matrix columns = Matrix::Zero(length, n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const std::vector<float>& v = vectors[static_cast<size_t>(i)];
        const Eigen::Index count = std::min(length, static_cast<Eigen::Index>(v.size()));
        columns.col(i).head(count) = Eigen::Map<const Vector>(v.data(), count);
    }
    for (Eigen::Index i = 1; i < n; ++i)
    {
        if (shouldStop())
            return;
        for (Eigen::Index j = 0; j < i; ++j)
            distances(i, j) = distances(j, i) = std::sqrt((columns.col(i) - columns.col(j)).squaredNorm());
    }
}

void CBasicScalerEngine::normalizeDistances(Matrix& out, const Matrix& distances)
{
    out = distances;
}

void CBasicScalerEngine::solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& matrix)
{
    Eigen::SelfAdjointEigenSolver<Matrix> solver(matrix, Eigen::ComputeEigenvectors);
    if (solver.info() != Eigen::Success)
    {
        values.setZero(matrix.rows());
        vectors.setIdentity(matrix.rows(), matrix.cols());
        return;
    }
    values = solver.eigenvalues();
    vectors = solver.eigenvectors();
}

void CBasicScalerEngine::extractResult(std::vector<MapPoint>&, const Matrix&, const Vector&) {}

void CBasicScalerEngine::postNormalize(std::vector<MapPoint>& points)
{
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
    distances.resize(0, 0);
    if (shouldStop())
        return;
    Matrix eigenvectors;
    Vector eigenvalues;
    solveEigenProblem(eigenvectors, eigenvalues, normalized);
    if (shouldStop())
        return;
    extractResult(out, eigenvectors, eigenvalues);
    postNormalize(out);
}

void CMDSScalerEngine::normalizeDistances(Matrix& out, const Matrix& distances)
{
    const Eigen::Index n = distances.rows();
    const Matrix squared = distances.cwiseProduct(distances);
    const Vector columnSums = squared.colwise().sum().transpose();
    const float total = columnSums.sum();
    const float count = static_cast<float>(n);
    out.resize(n, n);
    for (Eigen::Index j = 0; j < n; ++j)
        for (Eigen::Index i = 0; i < n; ++i)
            out(i, j) =
                -0.5f * (squared(i, j) - columnSums(i) / count - columnSums(j) / count + total / (count * count));
}

void CMDSScalerEngine::extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values)
{
    const Eigen::Index n = values.size();
    if (n == 0)
        return;
    const float rootX = std::sqrt(std::max(values(n - 1), 0.0f));
    const float rootY = n >= 2 ? std::sqrt(std::max(values(n - 2), 0.0f)) : 0.0f;
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const float x = vectors(i, n - 1) * rootX;
        const float y = n >= 2 ? vectors(i, n - 2) * rootY : 0.0f;
        out.push_back({x, y});
    }
}
