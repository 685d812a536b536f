// What an instance costs a host, and how soon after it starts a MIDI program
// change is served from the presets in memory: the instrument module is
// loaded through its entry point by the command-line host's library, each
// scenario in a process of its own under a temporary root.
//  - Instances over an empty preset folder, started at 44.1 kHz: per
//    instance the wall time of its creation (the entry point) and of its
//    start (open, rate, block size, switched on), the CPU time of the
//    creating thread over both and the process's CPU time over them (the
//    instance's own threads included), and the resident memory the
//    instances add once started, for 1 and for 16 instances in one
//    process; then the memory once each has rendered 4 s with chorus and
//    delay on (every delay line written through), and one instance started
//    at 192 kHz.
//  - Presets in memory, for trees of 1,000 and 10,000 presets (banks of
//    eight sub-banks of 125 presets): the creation time of the process's
//    first instance, then the time from its creation until the presets a
//    program change reaches from its position are in memory and until
//    every preset is, and the same after a save of its current preset (a
//    tree edit).
//
// Run by hand, ideally pinned to quiet cores:
//   build/tools/instance_bench [--presets N...] [--module PATH]
#include "BenchTree.h"
#include "CCPFileIO.h"
#include "PluginHost.h"
#include "PluginSpecific.h"
#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using vsthost::HostedPlugin;

constexpr double kRate = 44100.0;
constexpr double kHighRate = 192000.0;
constexpr VstInt32 kBlock = 512;
constexpr int kManyInstances = 16;
constexpr double kEffectsSeconds = 4.0;  // longer than the longest delay line
constexpr auto kPollPeriod = std::chrono::milliseconds(1);
constexpr auto kMemoryDeadline = std::chrono::seconds(120);

/// Chorus and delay on at the effects door, with long delay times.
const std::vector<std::pair<int, float>> kEffectsOn = {{263, 1.0f}, {86, 0.3f},  {87, 0.5f}, {88, 0.4f}, {91, 0.3f},
                                                       {136, 1.0f}, {137, 1.0f}, {89, 0.5f}, {90, 0.5f}};

std::string gModule = VYR_INSTRUMENT_SO;

double secondsOf(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// The process's resident memory in MiB.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

VstIntPtr temx(HostedPlugin& plugin, float selector, VstIntPtr value, const char* name)
{
    return plugin.vendorSpecific(vstFourCC('T', 'e', 'm', 'X'), value, const_cast<char*>(name), selector);
}

float testParameter(HostedPlugin& plugin, const char* name)
{
    const auto bits = static_cast<uint32_t>(temx(plugin, 10.0f, 0, name));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float invoke(HostedPlugin& plugin, const char* name)
{
    const auto bits = static_cast<uint32_t>(temx(plugin, 15.0f, 0, name));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

/// Runs `scenario` in a child process, so that each one starts with no
/// instance and its own resident memory.
void inChild(const std::function<void()>& scenario)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        scenario();
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("  (scenario failed: status %d)\n", status);
}

struct Created
{
    std::unique_ptr<HostedPlugin> plugin;
    double createSeconds = 0.0, startSeconds = 0.0, threadCpu = 0.0, processCpu = 0.0;
};

Created create(double rate)
{
    Created c;
    std::string error;
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    c.plugin = HostedPlugin::load(gModule, error);
    const auto t1 = std::chrono::steady_clock::now();
    if (c.plugin == nullptr)
    {
        std::fprintf(stderr, "cannot load %s: %s\n", gModule.c_str(), error.c_str());
        std::_Exit(2);
    }
    c.plugin->start(rate, kBlock);
    const auto t2 = std::chrono::steady_clock::now();
    c.createSeconds = secondsOf(t1 - t0);
    c.startSeconds = secondsOf(t2 - t1);
    c.threadCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    c.processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    return c;
}

void renderWithEffects(HostedPlugin& plugin, double rate)
{
    for (const auto& [index, value] : kEffectsOn)
        plugin.setParameter(index, value);
    vsthost::RenderOptions options;
    options.sampleRate = rate;
    options.blockSize = kBlock;
    options.seconds = kEffectsSeconds;
    options.midi = {vsthost::shortMessage(0.0, 0x90, 60, 100)};
    vsthost::render(plugin, options);
}

void instances(int count, double rate)
{
    // Resident memory before, with the first instance, and with all of them.
    const double before = residentMiB();
    double first = 0.0, all = 0.0;
    std::vector<Created> made;
    for (int n = 0; n < count; ++n)
    {
        made.push_back(create(rate));
        if (n == 0)
            first = residentMiB();
    }
    all = residentMiB();
    double create = 0.0, start = 0.0, thread = 0.0, process = 0.0, worstCreate = 0.0, worstThread = 0.0;
    for (const Created& c : made)
    {
        create += c.createSeconds;
        start += c.startSeconds;
        thread += c.threadCpu;
        process += c.processCpu;
        worstCreate = std::max(worstCreate, c.createSeconds + c.startSeconds);
        worstThread = std::max(worstThread, c.threadCpu);
    }
    const double n = static_cast<double>(count);
    std::printf("%2d instance%s at %6.0f Hz: created in %6.1f ms + started in %5.1f ms (worst %6.1f ms); CPU %6.1f ms "
                "(worst %6.1f ms), process CPU %6.1f ms an instance\n",
                count, count == 1 ? " " : "s", rate, 1e3 * create / n, 1e3 * start / n, 1e3 * worstCreate,
                1e3 * thread / n, 1e3 * worstThread, 1e3 * process / n);
    auto memory = [&](const char* when, bool beyondFirst) {
        std::printf("%2d instance%s at %6.0f Hz, %-34s resident %7.2f MiB in all, %6.2f MiB an instance", count,
                    count == 1 ? " " : "s", rate, when, all - before, (all - before) / n);
        if (beyondFirst && count > 1)
            std::printf(", %6.2f MiB each beyond the first", (all - first) / (n - 1.0));
        std::printf("\n");
    };
    memory("once started:", true);
    for (Created& c : made)
        renderWithEffects(*c.plugin, rate);
    all = residentMiB();
    memory("after 4 s with chorus and delay:", false);
    made.clear();
}

/// Seconds from `from` until `ready` answers true; negative when it never did.
double secondsUntil(std::chrono::steady_clock::time_point from, const std::function<bool()>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + kMemoryDeadline;
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return -1.0;
        std::this_thread::sleep_for(kPollPeriod);
    }
    return secondsOf(std::chrono::steady_clock::now() - from);
}

/// Times until the presets a program change reaches, and every preset, are
/// in memory, counted from `from`. A build whose presets come into memory all
/// at once only answers the second.
void waitForMemory(HostedPlugin& plugin, std::chrono::steady_clock::time_point from, double& reach, double& all)
{
    reach = secondsUntil(from, [&plugin] {
        return testParameter(plugin, "subBankInMemory") == 1.0f || testParameter(plugin, "presetsInMemory") == 1.0f;
    });
    all = secondsUntil(from, [&plugin] { return testParameter(plugin, "presetsInMemory") == 1.0f; });
}

void presetsInMemory(int presets)
{
    PluginSpecific specific(PluginSpecific::kProductName, PluginSpecific::kShortName);
    const fs::path data(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
    benchtree::write(specific, data, presets, false);

    Created c = create(kRate);
    const auto created = std::chrono::steady_clock::now();
    double reach = 0.0, all = 0.0;
    waitForMemory(*c.plugin, created, reach, all);
    std::printf("%6d presets: first instance created in %6.3f s (CPU %6.3f s); program changes from memory %6.3f s "
                "after it, every preset %6.3f s after it\n",
                presets, c.createSeconds + c.startSeconds, c.threadCpu, reach, all);

    const auto edited = std::chrono::steady_clock::now();
    if (invoke(*c.plugin, "savePreset") != 1.0f)
    {
        std::printf("%6d presets: (this build offers no save through the test interface)\n", presets);
        return;
    }
    waitForMemory(*c.plugin, edited, reach, all);
    std::printf("%6d presets: after a save of the current preset, program changes from memory %6.3f s after it, "
                "every preset %6.3f s after it\n",
                presets, reach, all);
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
        {
            gModule = argv[++i];
        }
        else if (std::strcmp(argv[i], "--presets") == 0)
        {
            while (i + 1 < argc && argv[i + 1][0] != '-')
                sizes.push_back(std::atoi(argv[++i]));
        }
        else
        {
            std::fprintf(stderr, "usage: instance_bench [--presets N...] [--module PATH]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {1000, 10000};

    char root[] = "/tmp/vyr-instance-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 2;
    setenv("VYR7391_ROOT", root, 1);
    setenv("HOME", root, 1);

    inChild([] { instances(1, kRate); });
    inChild([] { instances(kManyInstances, kRate); });
    inChild([] { instances(1, kHighRate); });
    for (int presets : sizes)
        inChild([presets] { presetsInMemory(presets); });
    fs::remove_all(root);
    return 0;
}
