/*
 * Carries out the reference scaler's steps directly: a full symmetric distance matrix, double
 * centring entry by entry, and a full eigen-decomposition of the result.
 */
#include "MDSFullScaler.h"

#include <algorithm>
#include <cmath>

using Index = Eigen::Index;

void CFullMDSScalerEngine::computeDistances(Matrix& distances, const FeatureVectors& vectors)
{
    Matrix rows;
    // The base places each padded vector in a row, and distances are taken between those rows. The
    // diagonal stays 0 from setZero, and each pair is computed once and mirrored.
    CMDSScalerEngine::computeDistances(rows, vectors);
    const Index n = rows.rows();
    distances.setZero(n, n);
    for (Index i = 1; i < n; ++i)
    {
        if (shouldStop())
            return;
        for (Index j = 0; j < i; ++j)
            distances(i, j) = distances(j, i) = RowDistance(rows, i, j);
    }
}

void CFullMDSScalerEngine::normalizeDistances(Matrix& out, const Matrix& distances)
{
    const Index n = distances.rows();
    const Matrix squared = distances.cwiseProduct(distances);
    // S is symmetric, so column sums double as row sums. With n = 2 and D(0,1) = 2, c = (4, 4) and
    // T = 8, which gives B = [[1, -1], [-1, 1]].
    const Vector columnSums = squared.colwise().sum().transpose();
    const float total = columnSums.sum();
    const float count = static_cast<float>(n);
    out.resize(n, n);
    for (Index j = 0; j < n; ++j)
        for (Index i = 0; i < n; ++i)
            out(i, j) =
                -0.5f * (squared(i, j) - columnSums(i) / count - columnSums(j) / count + total / (count * count));
}

void CFullMDSScalerEngine::solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& matrix)
{
    const Index n = matrix.rows();
    vectors.setZero(n, kAxes);
    values.setZero(kAxes);
    if (n == 0)
        return;
    Eigen::SelfAdjointEigenSolver<Matrix> solver(matrix, Eigen::ComputeEigenvectors);
    if (solver.info() != Eigen::Success)
        return;
    // Eigen returns the values in ascending order, so the tail holds the largest. With n = 1, only
    // column 1 and values(1) are filled.
    const Index pairs = std::min<Index>(kAxes, n);
    values.tail(pairs) = solver.eigenvalues().tail(pairs);
    vectors.rightCols(pairs) = solver.eigenvectors().rightCols(pairs);
}
