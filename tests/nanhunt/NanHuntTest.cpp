// Random patches and MIDI played single-threaded, with a fixed seed: every
// sample handed to the host is a finite number.
#include "Fuzz.h"

#include <cstdio>
#include <cstdlib>

namespace nanhunt {
namespace {

// Seeds whose runs once went non-finite (VYR_NANHUNT_FIRST and
// VYR_NANHUNT_SEEDS play a range of seeds instead, VYR_NANHUNT_STEPS sets
// the audio calls per run, VYR_NANHUNT_CHANGES the most parameter changes
// before each).
TEST(NanHunt, SeededRandomPatchesGiveFiniteOutput)
{
    std::vector<int> seeds = {6, 13, 34, 37, 39};
    const char* envFirst = std::getenv("VYR_NANHUNT_FIRST");
    const char* envSeeds = std::getenv("VYR_NANHUNT_SEEDS");
    if (envFirst != nullptr || envSeeds != nullptr)
    {
        const int first = envFirst != nullptr ? std::atoi(envFirst) : 1;
        const int count = envSeeds != nullptr ? std::atoi(envSeeds) : 1;
        seeds.clear();
        for (int s = first; s < first + count; ++s)
            seeds.push_back(s);
    }
    const char* envSteps = std::getenv("VYR_NANHUNT_STEPS");
    const int steps = envSteps != nullptr ? std::atoi(envSteps) : 3000;
    const char* envChanges = std::getenv("VYR_NANHUNT_CHANGES");
    const int changes = envChanges != nullptr ? std::atoi(envChanges) : 6;
    for (int seed : seeds)
    {
        SCOPED_TRACE(seed);
        const std::vector<Step> run = makeRun(static_cast<uint32_t>(seed), steps, changes);
        const Outcome o = play(run);
        EXPECT_EQ(o.firstBadStep, -1) << describe(run, o.firstBadStep);
        // The run exercises sound, not a silenced instance.
        EXPECT_GT(o.audibleSamples, o.samples / 10);
        std::printf("seed %d: %ld of %ld samples audible\n", seed, o.audibleSamples, o.samples);
    }
}

}  // namespace
}  // namespace nanhunt
