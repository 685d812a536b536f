// A host that unloads the module with its last instance and loads it again
// for the next, as hosts do, through the binary interface: each cycle loads
// the module, makes its instances, opens each one's editor in a window of
// the host's and idles it until it has drawn, closes the editors and the
// instances and unloads the module, which must then be gone from the
// process. What the module made goes with it: the process's resident memory
// after the last cycle is within a bound of what it was after the second
// (the first ones settle the host's own libraries). Each row runs in a child
// process of its own on a data folder of its own, on a display (else
// skipped). In the sanitizer build the memory is not measured; the cycles
// still run, so a use of what the module's end gave back, or a leak of it at
// the child's exit, fails the row there.
#include "ChildStatus.h"
#include "VstAbi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include "HostWindow.h"

namespace {
namespace fs = std::filesystem;

/// Cycles a row runs; VYR_UNLOAD_CYCLES sets another count (the long
/// measurement by hand).
constexpr int kCycles = 10;
constexpr int kSanitizedCycles = 3;
/// The cycle whose memory is the reference: the host's libraries (the
/// window system's, the C++ runtime's) have settled by then.
constexpr int kReferenceCycle = 2;
/// Most growth of resident memory from the reference cycle to the last
/// (seen: 0.1-2 MB; what an editor's artwork holds is about 10 MB a cycle).
constexpr long kMostGrowthKb = 8 * 1024;
/// Idles of each editor after it has drawn.
constexpr int kIdles = 20;
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr auto kChildLimit = std::chrono::seconds(600);
constexpr auto kPoll = std::chrono::milliseconds(10);

#ifdef VYR_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Row
{
    const char* label;
    bool effect;
    int instances;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

long residentKb()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

bool mapped(const std::string& module)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(module) != std::string::npos)
            return true;
    return false;
}

/// One cycle; empty, or what went wrong.
std::string cycle(const Row& row)
{
    const std::string module = fs::canonical(row.effect ? VYR_EFFECT_SO : VYR_INSTRUMENT_SO).string();
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::string("the module did not load: ") + dlerror();
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "VSTPluginMain"));
    std::vector<AEffect*> effects;
    std::vector<std::unique_ptr<vyrtest::HostWindow>> windows;
    for (int i = 0; i < row.instances; ++i)
    {
        AEffect* effect = entry != nullptr ? entry(hostCallback) : nullptr;
        if (effect == nullptr)
            return "no instance";
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
        effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        effects.push_back(effect);
    }
    for (AEffect* effect : effects)
    {
        ERect* rect = nullptr;
        effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
        if (rect == nullptr)
            return "the editor has no size";
        windows.push_back(std::make_unique<vyrtest::HostWindow>(rect->right - rect->left, rect->bottom - rect->top));
        vyrtest::HostWindow& window = *windows.back();
        if (window.dpy == nullptr)
            return "no display";
        if (effect->dispatcher(effect, effEditOpen, 0, 0, window.handle(), 0.0f) == 0)
            return "the editor did not open";
        const auto idle = [effect] { effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f); };
        if (!vyrtest::pumpUntil(
                [&] { return window.child() != 0 && vyrtest::showsPicture(window.dpy, window.child()); }, idle))
            return "the editor did not draw";
        for (int n = 0; n < kIdles; ++n)
            idle();
    }
    for (AEffect* effect : effects)
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    for (AEffect* effect : effects)
    {
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    windows.clear();
    dlclose(handle);
    if (mapped(module))
        return "the module stayed mapped after its unload";
    return {};
}

/// The child: the cycles, then what went wrong (or nothing) and the
/// resident memory after each cycle on standard output's pipe.
int cycles(const Row& row, int cycleCount, int pipe)
{
    std::string report;
    for (int n = 1; n <= cycleCount; ++n)
    {
        const std::string problem = cycle(row);
        if (!problem.empty())
        {
            report = "cycle " + std::to_string(n) + ": " + problem + "\n";
            break;
        }
        report += std::to_string(residentKb()) + "\n";
    }
    const bool written = write(pipe, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    return written ? 0 : 1;
}

class ModuleUnload : public ::testing::TestWithParam<Row>
{};

TEST_P(ModuleUnload, GivesBackWhatItMade)
{
    const Row& row = GetParam();
    {
        vyrtest::HostWindow probe(1, 1);
        if (probe.dpy == nullptr)
            GTEST_SKIP() << "no display: run under tools/with-display.sh";
    }
    const char* asked = std::getenv("VYR_UNLOAD_CYCLES");
    const int cycleCount = asked != nullptr ? std::atoi(asked) : kSanitized ? kSanitizedCycles : kCycles;
    ASSERT_GT(cycleCount, kReferenceCycle);

    const char* testRoot = std::getenv("VYR7391_ROOT");
    ASSERT_NE(testRoot, nullptr);
    std::string root = std::string(testRoot) + "/host-XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        for (const char* name : {"VYR7391_ROOT", "HOME"})
            setenv(name, root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        std::exit(cycles(row, cycleCount, fds[1]));
    }
    close(fds[1]);
    ASSERT_GT(pid, 0);
    std::string told;
    char buffer[256];
    for (ssize_t n = 0; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    const int status = vyrtest::waitForChild(pid, kChildLimit, kPoll);
    std::error_code ignored;
    fs::remove_all(root, ignored);

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the host ended with " << vyrtest::describeStatus(status) << "; it told:\n"
        << told;
    std::vector<long> resident;
    std::istringstream lines(told);
    for (std::string line; std::getline(lines, line);)
    {
        ASSERT_TRUE(!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) << line;
        resident.push_back(std::stol(line));
    }
    ASSERT_EQ(static_cast<int>(resident.size()), cycleCount);
    if (kSanitized)
        return;
    const long growth = resident.back() - resident[kReferenceCycle - 1];
    std::string figures;
    for (long kb : resident)
        figures += " " + std::to_string(kb / 1024) + " MB";
    EXPECT_LE(growth, kMostGrowthKb) << "resident memory grew by " << growth / 1024 << " MB from cycle "
                                     << kReferenceCycle << " to cycle " << cycleCount << ":" << figures;
    std::printf("resident memory after each cycle:%s\n", figures.c_str());
}

std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.label;
}

const Row kRows[] = {
    {"Instrument", false, 1},
    {"Effect", true, 1},
    {"InstrumentTwoInstances", false, 2},
    {"EffectTwoInstances", true, 2},
};
INSTANTIATE_TEST_SUITE_P(ModuleUnload, ModuleUnload, ::testing::ValuesIn(kRows), rowName);
}  // namespace
