// Random patches and MIDI played single-threaded, with a fixed seed: every
// sample handed to the host is a finite number.
#include "Fuzz.h"

#include <cstdio>
#include <cstdlib>

namespace nanhunt
{
namespace
{
std::string describe(const std::vector<Step>& run, long upTo)
{
    std::string text;
    char line[64];
    for (long k = 0; k <= upTo && k < static_cast<long>(run.size()); ++k)
        for (const Change& c : run[static_cast<size_t>(k)].changes)
        {
            std::snprintf(line, sizeof line, "step %ld: %d=%g\n", k, c.index, c.value);
            text += line;
        }
    return text;
}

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
    }
}

// Not a check: minimises the failing run of seed VYR_NANHUNT_SEED and
// prints its changes (run with --gtest_also_run_disabled_tests).
TEST(NanHunt, DISABLED_Minimise)
{
    const char* env = std::getenv("VYR_NANHUNT_SEED");
    const char* envSteps = std::getenv("VYR_NANHUNT_STEPS");
    const int steps = envSteps != nullptr ? std::atoi(envSteps) : 400;
    const std::vector<Step> run =
        minimise(makeRun(static_cast<uint32_t>(env != nullptr ? std::atoi(env) : 1), steps, 6));
    const Outcome o = play(run);
    std::printf("first bad step %ld of %zu\n%s", o.firstBadStep, run.size(),
                describe(run, static_cast<long>(run.size())).c_str());
}
// Not a check: the stored patch at the first failure of seed
// VYR_NANHUNT_SEED, reduced to the entries that still make a fresh instance
// fail with the same MIDI.
TEST(NanHunt, DISABLED_MinimisePatch)
{
    const char* env = std::getenv("VYR_NANHUNT_SEED");
    const char* envSteps = std::getenv("VYR_NANHUNT_STEPS");
    const int steps = envSteps != nullptr ? std::atoi(envSteps) : 400;
    const std::vector<Step> run = makeRun(static_cast<uint32_t>(env != nullptr ? std::atoi(env) : 1), steps, 6);
    const std::vector<Change> patch = finalPatch(run);
    const Outcome whole = play(patchRun(run, patch));
    std::printf("whole patch (%zu entries) fails at %ld\n", patch.size(), whole.firstBadStep);
    if (whole.firstBadStep < 0)
        return;
    const std::vector<Change> least = minimisePatch(run, patch);
    std::printf("fails at %ld with:\n", play(patchRun(run, least)).firstBadStep);
    for (const Change& c : least)
        std::printf("  {%d, %gf},\n", c.index, c.value);
}
} // namespace
} // namespace nanhunt
