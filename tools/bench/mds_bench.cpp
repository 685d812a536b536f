// Sound-map scaler benchmark: places N presets (default 2000) with feature
// vectors of the plug-in's length (12 instrument values and 258 weighted
// parameters) and prints the time of each step, of the whole scaling and the
// process's peak memory.
//   build/tools/mds_bench [PRESETS] [--shape NAME] [--compare [UP_TO]] [--cancel]
// --shape: random (default), library, clustered, flat or collinear vectors.
// --compare: for every shape and for sizes from 250 doubling up to UP_TO
//   (default 2000), also runs the full eigen-decomposition (n^3: 2000 take
//   seconds, 5000 minutes) and prints the largest difference in map pixels,
//   each axis compared as it stands or reflected.
// --cancel: the longest time between two stop checks in each scaling step
//   and in the background painting (the worst wait for a cancel), and the
//   wait of a cancel asked for half-way through each step.
// Run it by hand on a quiet core (taskset); it is not a test.
#include "MDSFullScaler.h"
#include "PresetCache.h"
#include "ScalerShapes.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace soundmaptest;

namespace {
constexpr int kDefaultPresets = 2000;
constexpr int kDefaultCompareUpTo = 2000;
constexpr int kFirstCompareSize = 250;
constexpr uint32_t kSeed = 1234;
constexpr int kBackgroundEntries = 300;  // entries painted for the cancel figures
constexpr Shape kShapes[] = {Shape::Random, Shape::Library, Shape::Clustered, Shape::Flat, Shape::Collinear};
constexpr const char* kStepNames[] = {"distances", "double centring", "eigen solver", "extract, rescale"};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs the steps of an engine and notes when each begins.
template<class Engine> class TimedEngine : public Engine
{
public:
    using Matrix = CBasicScalerEngine::Matrix;
    using Vector = CBasicScalerEngine::Vector;

    Clock::time_point begun[4];
    std::function<void(int)> onStep;  ///< called as step k begins

    void computeDistances(Matrix& d, const FeatureVectors& v) override
    {
        begin(0);
        Engine::computeDistances(d, v);
    }
    void normalizeDistances(Matrix& out, const Matrix& d) override
    {
        begin(1);
        Engine::normalizeDistances(out, d);
    }
    void solveEigenProblem(Matrix& vectors, Vector& values, const Matrix& m) override
    {
        begin(2);
        Engine::solveEigenProblem(vectors, values, m);
    }
    void extractResult(std::vector<MapPoint>& out, const Matrix& vectors, const Vector& values) override
    {
        begin(3);
        Engine::extractResult(out, vectors, values);
    }

private:
    void begin(int step)
    {
        begun[step] = Clock::now();
        if (onStep)
            onStep(step);
    }
};

template<class Engine> std::vector<MapPoint> timedScale(const FeatureVectors& vectors, bool print)
{
    TimedEngine<Engine> engine;
    std::vector<MapPoint> points;
    const auto start = Clock::now();
    engine.scale(points, vectors);
    const auto end = Clock::now();
    if (print)
    {
        for (int s = 0; s < 4; ++s)
        {
            const auto stepEnd = s < 3 ? engine.begun[s + 1] : end;
            std::printf("  %-18s %8.3f s\n", kStepNames[s],
                        std::chrono::duration<double>(stepEnd - engine.begun[s]).count());
        }
        std::printf("  whole scaling      %8.3f s (%zu points)\n", secondsSince(start), points.size());
    }
    return points;
}

void compare(int upTo)
{
    std::printf("largest difference from the full decomposition, map pixels after axis flips:\n");
    std::printf("  %-10s", "presets");
    for (Shape shape : kShapes)
        std::printf(" %10s", ShapeName(shape));
    std::printf("\n");
    float worst = 0.0f;
    for (int n = kFirstCompareSize; n <= upTo; n = n * 2 <= upTo || n == upTo ? n * 2 : upTo)
    {
        std::printf("  %-10d", n);
        for (Shape shape : kShapes)
        {
            const FeatureVectors vectors = MakeShape(shape, n, kPluginVectorLength, kSeed + static_cast<uint32_t>(n));
            const float d = LargestDifference(timedScale<CMDSScalerEngine>(vectors, false),
                                              timedScale<CFullMDSScalerEngine>(vectors, false));
            worst = std::max(worst, d);
            std::printf(" %10.4f", static_cast<double>(d));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("  largest: %.4f px\n", static_cast<double>(worst));
}

// The stop checks of one run, in time order, with the step under way.
struct CheckLog
{
    int step = 0;
    Clock::time_point last;
    double longest[5] = {};  ///< per step; 4: background
    void check()
    {
        const auto now = Clock::now();
        longest[step] = std::max(longest[step], std::chrono::duration<double>(now - last).count());
        last = now;
    }
};

void cancelFigures(const FeatureVectors& vectors)
{
    std::printf("cancel: longest time between two stop checks (worst wait), and a cancel half-way\n");
    CheckLog log;
    {
        TimedEngine<CMDSScalerEngine> engine;
        engine.onStep = [&log](int step) {
            log.check();
            log.step = step;
        };
        engine.setStopCheck([&log] {
            log.check();
            return false;
        });
        std::vector<MapPoint> points;
        log.last = Clock::now();
        const auto start = Clock::now();
        engine.scale(points, vectors);
        log.check();
        double durations[4];
        for (int s = 0; s < 4; ++s)
            durations[s] =
                std::chrono::duration<double>((s < 3 ? engine.begun[s + 1] : Clock::now()) - engine.begun[s]).count();
        (void)start;

        for (int s = 0; s < 4; ++s)
        {
            // Stop once the step has run half its length; the wait is from then on.
            TimedEngine<CMDSScalerEngine> stopped;
            int current = -1;
            stopped.onStep = [&current](int step) { current = step; };
            Clock::time_point asked{};
            stopped.setStopCheck([&] {
                if (current != s)
                    return current > s;
                if (asked == Clock::time_point{})
                    asked = stopped.begun[s]
                        + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(durations[s] / 2.0));
                return Clock::now() >= asked;
            });
            std::vector<MapPoint> none;
            stopped.scale(none, vectors);
            const double wait = asked == Clock::time_point{} ? 0.0 : std::max(0.0, secondsSince(asked));
            std::printf("  %-18s longest gap %8.4f s, cancel half-way returned after %8.4f s%s\n", kStepNames[s],
                        log.longest[s], wait, none.empty() ? "" : " (done before the cancel)");
        }
    }

    // The background: each entry, then the PNG; checks between entries.
    CPresetCache cache;
    const std::vector<MapPoint> points = timedScale<CMDSScalerEngine>(vectors, false);
    for (size_t k = 0; k < std::min(points.size(), static_cast<size_t>(kBackgroundEntries)); ++k)
    {
        CPresetCacheEntry e;
        e.type = static_cast<int>(k) % kInstrumentValues;
        e.x = points[k].x;
        e.y = points[k].y;
        cache.entries.push_back(e);
    }
    log.step = 4;
    log.last = Clock::now();
    const juce::Image image = cache.createBackground([&log] {
        log.check();
        return false;
    });
    log.check();
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(image, png);
    log.check();
    std::printf("  %-18s longest gap %8.4f s (%zu entries, the PNG encoding included)\n", "background", log.longest[4],
                cache.entries.size());
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [PRESETS] [--shape NAME] [--compare [UP_TO]] [--cancel]\n", program);
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    int presets = kDefaultPresets, compareUpTo = 0;
    bool cancel = false;
    Shape shape = Shape::Random;
    for (int k = 1; k < argc; ++k)
    {
        const std::string arg = argv[k];
        if (arg == "--compare")
        {
            compareUpTo = kDefaultCompareUpTo;
            if (k + 1 < argc && argv[k + 1][0] != '-')
                compareUpTo = std::max(kFirstCompareSize, std::atoi(argv[++k]));
        }
        else if (arg == "--cancel")
        {
            cancel = true;
        }
        else if (arg == "--shape" && k + 1 < argc)
        {
            const std::string name = argv[++k];
            bool known = false;
            for (Shape s : kShapes)
                if (name == ShapeName(s))
                {
                    shape = s;
                    known = true;
                }
            if (!known)
                return usage(argv[0]);
        }
        else if (!arg.empty() && arg[0] != '-')
        {
            presets = std::max(1, std::atoi(arg.c_str()));
        }
        else
        {
            return usage(argv[0]);
        }
    }

    const FeatureVectors vectors = MakeShape(shape, presets, kPluginVectorLength, kSeed);
    std::printf("%d presets, %zu values each, %s\n", presets, vectors.front().size(), ShapeName(shape));
    const std::vector<MapPoint> points = timedScale<CMDSScalerEngine>(vectors, true);
    std::printf("  peak memory        %8.1f MB\n", peakMegabytes());
    if (cancel)
        cancelFigures(vectors);
    if (compareUpTo > 0)
        compare(compareUpTo);
    return points.size() == vectors.size() ? 0 : 1;
}
