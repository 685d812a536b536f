// Tool, not registered with CTest: plays the random run of a seed, removes
// parameter changes while the run still hands the host a non-finite sample,
// and prints the changes that are left with their audio-call numbers. Runs
// under the test entry point, so the plug-in's folders are temporary.
//   VYR_NANHUNT_SEED=N [VYR_NANHUNT_STEPS=3000] [VYR_NANHUNT_CHANGES=6] nanhunt_minimise
#include "Fuzz.h"

#include <cstdio>
#include <cstdlib>

TEST(NanHuntTool, Minimise)
{
    const char* seedText = std::getenv("VYR_NANHUNT_SEED");
    if (seedText == nullptr)
        GTEST_SKIP() << "set VYR_NANHUNT_SEED";
    const char* stepsText = std::getenv("VYR_NANHUNT_STEPS");
    const char* changesText = std::getenv("VYR_NANHUNT_CHANGES");
    const auto seed = static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10));
    const int steps = stepsText != nullptr ? std::atoi(stepsText) : 3000;
    const int changes = changesText != nullptr ? std::atoi(changesText) : 6;
    const std::vector<nanhunt::Step> run = nanhunt::minimise(nanhunt::makeRun(seed, steps, changes));
    const nanhunt::Outcome o = nanhunt::play(run);
    if (o.firstBadStep < 0)
        std::printf("seed %u: every sample finite\n", seed);
    else
        std::printf("seed %u: first non-finite sample in audio call %ld\n%s", seed, o.firstBadStep,
                    nanhunt::describe(run, o.firstBadStep).c_str());
}
