// The scaler's pipeline as classical scaling first states it, kept as the
// reference that the tests and the scaler benchmark compare the scaler with:
// the n x n distance matrix, the double centring by its formula and the full
// symmetric eigen-decomposition in single precision, of which the two leading
// eigenpairs are kept. Time grows with n^3 and memory with 3 n^2 floats; the
// decomposition cannot be stopped once begun. Not used by the plug-in.
//
// Threads: any; an engine serves one scale() on one thread and shares nothing.
#pragma once

#include "MDSScaler.h"

class CFullMDSScalerEngine : public CMDSScalerEngine
{
public:
    /// D(i, j) = Euclidean distance between vectors i and j (n x n).
    void computeDistances(Matrix& distances, const FeatureVectors& vectors) override;
    /// B(i, j) = -0.5 (S(i, j) - c_i / n - c_j / n + T / n^2), S = D squared,
    /// c its column sums, T their sum.
    void normalizeDistances(Matrix& out, const Matrix& distances) override;
    /// The full decomposition of `matrix`; the two leading pairs, ascending.
    void solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& matrix) override;
};
