// Cable benchmark: 60 hanging cables stepped (and drawn) as the editor's idle
// does, one frame every 20 ms. Prints the mean and worst time per frame of
// the simulation alone and of the drawing. Run by hand; it is not a test.
//   build/tools/cable_bench [FRAMES]
#include "CableSimulation.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kCables = 60;
constexpr int kFrameMs = 20;
constexpr int kDefaultFrames = 2000;
constexpr int kWidth = 1010;
constexpr int kHeight = 1360;

double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultFrames;
    int result = 0;
    {
        CableSetView set;
        for (int i = 0; i < kCables; ++i)
        {
            // Spans from short to across the panel, in every direction.
            const double x1 = 20 + (i * 97) % 900, y1 = 30 + (i * 53) % 1200;
            const double x2 = 40 + (i * 211) % 900, y2 = 60 + (i * 131) % 1200;
            Cable* c = set.addCable(x1, y1, x2, y2, nullptr);
            c->setFlavor(1 + i % 5);
        }
        COffscreenContext ctx(nullptr, kWidth, kHeight);
        const CRect all(0, 0, kWidth, kHeight);
        std::int64_t now = 1000;
        set.idle(now);  // the first idle runs the 100 steps of new cables
        double simTotal = 0, simWorst = 0, drawTotal = 0, drawWorst = 0;
        for (int f = 0; f < frames; ++f)
        {
            now += kFrameMs;
            set.setFingerPosition(100 + f % 800, 200 + (f * 7) % 900);  // the pointer sweeps across
            auto start = std::chrono::steady_clock::now();
            set.idle(now);
            const double sim = millisSince(start);
            start = std::chrono::steady_clock::now();
            set.draw(&ctx, 500, 300, 0.001, all);
            const double draw = millisSince(start);
            simTotal += sim;
            drawTotal += draw;
            simWorst = std::max(simWorst, sim);
            drawWorst = std::max(drawWorst, draw);
        }
        std::printf("%d cables, %d frames of %d ms (2 steps per cable and frame)\n", kCables, frames, kFrameMs);
        std::printf("simulation: mean %.3f ms, worst %.3f ms per frame\n", simTotal / frames, simWorst);
        std::printf("drawing (high quality, whole panel): mean %.3f ms, worst %.3f ms per frame\n", drawTotal / frames,
                    drawWorst);
        result = simTotal / frames < 1.0 ? 0 : 1;
    }
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
