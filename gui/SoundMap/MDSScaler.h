// Classical (Torgerson) multidimensional scaling: one feature vector per
// preset in, one position per preset on the 1024 x 1024 map out, so that
// presets with close vectors land close together.
//
// The pipeline is a chain of virtual steps; CBasicScalerEngine gives neutral
// steps and CMDSScalerEngine the double centring and the two leading
// eigenpairs. All arithmetic is single precision (Eigen's symmetric solver).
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

    virtual ~CBasicScalerEngine();

    /// D(i, j) = Euclidean distance between vectors i and j. The first
    /// vector's length is taken for all; missing values of a shorter vector
    /// count as 0.
    virtual void computeDistances(Matrix& distances, const FeatureVectors& vectors);
    /// The base copies the distances unchanged.
    virtual void normalizeDistances(Matrix& out, const Matrix& distances);
    /// Symmetric eigen-decomposition: eigenvalues ascending, column k of
    /// `vectors` (unit length) belongs to eigenvalue k. A failed solve gives
    /// zero eigenvalues.
    virtual void solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& matrix);
    /// The base appends nothing.
    virtual void extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values);
    /// Rescales every point of `points` so each axis spans 0..1023. An axis
    /// without extent (all points equal on it) becomes 0.
    virtual void postNormalize(std::vector<MapPoint>& points);
    /// Appends one point per vector, in vector order, then rescales the whole
    /// list (earlier points included). Appends nothing when stopped.
    virtual void scale(std::vector<MapPoint>& out, const FeatureVectors& vectors);

    /// A check that the map builder's cancel sets; scale() asks it between
    /// its steps and while computing distances, and then returns early
    /// without appending. Not set: never stops.
    void setStopCheck(std::function<bool()> check) { stopCheck = std::move(check); }

protected:
    bool shouldStop() const { return stopCheck && stopCheck(); }

private:
    std::function<bool()> stopCheck;
};

class CMDSScalerEngine : public CBasicScalerEngine
{
public:
    /// B = -1/2 J S J with S the squared distances (double centring).
    void normalizeDistances(Matrix& out, const Matrix& distances) override;
    /// x from the largest eigenpair, y from the second largest; a negative
    /// eigenvalue (rounding) counts as 0, and y is 0 with one vector only.
    void extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values) override;
};
