// Sound-map scaler benchmark: places N presets (default 2000) with feature
// vectors of the plug-in's length (12 instrument values and 258 weighted
// parameters) and prints the time of each step and of the whole scaling.
//   build/tools/mds_bench [PRESETS]
// Run it by hand on a quiet machine; it is not a test.
#include "MDSScaler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {
constexpr int kDefaultPresets = 2000;
constexpr int kInstrumentValues = 12;
constexpr int kParameterValues = 258;
constexpr float kInstrumentValue = 7.0f;  // instrument weight 1 × 7
constexpr float kParameterWeight = 7.0f;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times each step of the pipeline as the scaler runs it.
class TimedEngine : public CMDSScalerEngine
{
public:
    void computeDistances(Matrix& d, const FeatureVectors& v) override
    {
        const auto t = Clock::now();
        CMDSScalerEngine::computeDistances(d, v);
        std::printf("  distances        %8.3f s\n", secondsSince(t));
    }
    void normalizeDistances(Matrix& out, const Matrix& d) override
    {
        const auto t = Clock::now();
        CMDSScalerEngine::normalizeDistances(out, d);
        std::printf("  double centring  %8.3f s\n", secondsSince(t));
    }
    void solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& m) override
    {
        const auto t = Clock::now();
        CMDSScalerEngine::solveEigenProblem(vectors, values, m);
        std::printf("  eigen solver     %8.3f s\n", secondsSince(t));
    }
};
}  // namespace

int main(int argc, char** argv)
{
    const int presets = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPresets;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::uniform_int_distribution<int> type(0, kInstrumentValues - 1);
    FeatureVectors vectors(static_cast<size_t>(presets));
    for (std::vector<float>& v : vectors)
    {
        const int t = type(random);
        for (int k = 0; k < kInstrumentValues; ++k)
            v.push_back(k == t ? kInstrumentValue : 0.0f);
        for (int k = 0; k < kParameterValues; ++k)
            v.push_back(kParameterWeight * value(random));
    }
    std::printf("%d presets, %zu values each\n", presets, vectors.front().size());
    const auto start = Clock::now();
    std::vector<MapPoint> points;
    TimedEngine().scale(points, vectors);
    std::printf("  whole scaling    %8.3f s (%zu points)\n", secondsSince(start), points.size());
    return points.size() == vectors.size() ? 0 : 1;
}
