// Classical (Torgerson) multidimensional scaling: one feature vector per
// preset in, one position per preset on the 1024 x 1024 map out, so that
// presets with close vectors land close together.
//
// The pipeline is a chain of virtual steps; CBasicScalerEngine gives neutral
// steps and CMDSScalerEngine the double centring and the two leading
// eigenpairs. The distances are Euclidean over the feature vectors, so the
// double-centred matrix B = -1/2 J S J of n x n is the Gram matrix X X' of
// the centred vectors X (n x m, m values per vector): the steps keep X and
// never build an n x n matrix, and the two leading eigenpairs of B come from
// the m x m matrix X' X (the same non-zero eigenvalues; B's eigenvectors are
// X times its eigenvectors). Time and memory grow with n, not n^2 or n^3.
//
// Precision: the vectors, the centred vectors, the eigenvectors and the
// positions are single precision. The m x m matrix sums n products per
// entry; in single precision its rounding grows with n and turns the axes
// where the two leading eigenvalues lie close, so each block of rows is
// multiplied in single precision and the blocks are summed, and the small
// matrix solved, in double precision.
//
// Every step asks the stop check between blocks of rows and reports how far
// it got; a stopped scale() appends nothing.
//
// Threads: any; an engine serves one scale() on one thread and shares nothing.
#pragma once

#include <Eigen/Dense>

#include <functional>
#include <vector>

/// One map position, 0..1023 on each axis after scaling.
struct MapPoint
{
    float x;
    float y;
};

using FeatureVectors = std::vector<std::vector<float>>;

/// Side of the square map in pixels; scaled positions lie in 0..kMapSize - 1.
constexpr int kMapSize = 1024;
constexpr float kMapMaxCoordinate = static_cast<float>(kMapSize - 1);

class CBasicScalerEngine
{
public:
    using Matrix = Eigen::MatrixXf;
    using Vector = Eigen::VectorXf;

    /// Eigenpairs solveEigenProblem gives: the map's two axes.
    static constexpr int kAxes = 2;
    /// Rows handled between two stop checks (a few milliseconds of work).
    static constexpr Eigen::Index kRowsPerCheck = 256;

    virtual ~CBasicScalerEngine();

    /// The distance matrix, kept implicit: row i of `distances` holds vector i
    /// (cut or padded with 0 to the first vector's length), and D(i, j) is the
    /// Euclidean distance between rows i and j (RowDistance).
    virtual void computeDistances(Matrix& distances, const FeatureVectors& vectors);
    /// A pass-through: the base copies the distances unchanged.
    virtual void normalizeDistances(Matrix& out, const Matrix& distances);
    /// The two leading eigenpairs of the symmetric n x n matrix A A' for
    /// A = `matrix` (n x m), without building it: from A' A (m x m) when m < n,
    /// else from A A' itself. Eigenvalues ascending (values(1) the largest);
    /// column k of `vectors` (n x 2, unit length) belongs to value k. A pair
    /// that does not exist (n or m below 2) or whose eigenvalue is not above 0
    /// comes as value 0 with a zero column. A failed solve gives zeros.
    virtual void solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& matrix);
    /// The base appends nothing.
    virtual void extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values);
    /// Rescales every point of `points` so each axis spans 0..1023. An axis
    /// without extent (all points equal on it) becomes 0.
    virtual void postNormalize(std::vector<MapPoint>& points);
    /// Appends one point per vector, in vector order, then rescales the whole
    /// list (earlier points included). Appends nothing when stopped.
    virtual void scale(std::vector<MapPoint>& out, const FeatureVectors& vectors);

    /// Euclidean distance between rows i and j of computeDistances' output.
    static float RowDistance(const Matrix& distances, Eigen::Index i, Eigen::Index j);

    /// A check that the map builder's cancel sets; every step asks it between
    /// blocks of rows, and scale() then returns without appending. Not set:
    /// never stops.
    void setStopCheck(std::function<bool()> check) { stopCheck = std::move(check); }
    /// Receives the part of scale() done so far, 0..1, as the steps advance.
    void setProgressReport(std::function<void(double)> report) { progressReport = std::move(report); }

protected:
    /// The steps of scale(), for progress reports.
    enum Step
    {
        kStepDistances,
        kStepNormalize,
        kStepEigen,
        kStepExtract,
        kStepCount
    };

    bool shouldStop() const { return stopCheck && stopCheck(); }
    /// Reports that `fraction` (0..1) of `step` is done.
    void reportProgress(Step step, double fraction) const;

private:
    std::function<bool()> stopCheck;
    std::function<void(double)> progressReport;
};

class CMDSScalerEngine : public CBasicScalerEngine
{
public:
    /// An eigenvalue at most this part of the largest is rounding, not shape:
    /// its axis (spread under 1/300 of the first axis') counts as flat.
    static constexpr float kFlatAxisRatio = 1e-5f;

    /// Double centring: B = -1/2 J S J of the squared Euclidean distances
    /// equals X X' for X the vectors less their mean, so `out` holds each row
    /// of `distances` less the mean row (the mean summed in double precision).
    void normalizeDistances(Matrix& out, const Matrix& distances) override;
    /// x from the largest eigenpair, y from the second largest; a negative
    /// or flat eigenvalue (kFlatAxisRatio) counts as 0. Stops between blocks
    /// of rows; scale() then drops what it appended.
    void extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values) override;
};
