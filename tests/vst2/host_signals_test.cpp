// Hosts that use signals themselves, through the binary interface, each in
// a child process of its own on a data folder of its own: a host whose
// garbage collector (the system's libgc) stops its threads with signals,
// its callback allocating, loads chunks and makes instances in loops on
// two threads without a hang or an abort; a host's profiling timer
// (ITIMER_PROF, 5 ms) delivers its ticks during long calls as it does
// without the plug-in.
#define GC_THREADS
#include <gc.h>

#include "ChildStatus.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A host that has not ended by then is taken for hung; far above the
/// longest seen under the sanitizers.
constexpr auto kHostLimit = std::chrono::seconds(120);
constexpr auto kPoll = std::chrono::milliseconds(1);
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
/// Loops of the collecting host: chunk loads on each thread, then instances
/// made and closed.
constexpr int kChunkLoads = 200;
constexpr int kCreations = 6;
/// Bytes the host's callback allocates from the collector at each call.
constexpr size_t kCallbackBytes = 64 * 1024;
/// The profiling timer's period, and the CPU time each phase measures.
constexpr long kTickUs = 5000;
constexpr double kPhaseCpuSeconds = 0.4;
/// The ticks during the plug-in's calls, against those of the host's own
/// loop of the same CPU time, are at least this share (seen: 0.9-1.1; with
/// the host's signals held back during calls, 0.1-0.4).
constexpr double kLeastTickShare = 0.7;

/// Runs body in a child process on a fresh folder under the test root; the
/// child's wait status, -1 when it hung.
int inChild(const std::function<int()>& body)
{
    const char* testRoot = std::getenv("VYR7391_ROOT");
    if (testRoot == nullptr)
        return -2;
    std::string rootName = std::string(testRoot) + "/host-XXXXXX";
    if (mkdtemp(rootName.data()) == nullptr)
        return -2;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        for (const char* name : {"VYR7391_ROOT", "HOME"})
            setenv(name, rootName.c_str(), 1);
        _exit(body());
    }
    const int status = vyrtest::waitForChild(pid, kHostLimit, kPoll);
    std::error_code ignored;
    fs::remove_all(rootName, ignored);
    return status;
}

// ---- a collecting host

/// The host's callback: every call allocates from the collector, which may
/// stop the host's other registered thread with a signal there and then.
VstIntPtr collectingCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    void* garbage = GC_MALLOC(kCallbackBytes);
    static_cast<volatile char*>(garbage)[0] = 1;
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* open(const char* module)
{
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = handle != nullptr ? reinterpret_cast<Entry>(dlsym(handle, "VSTPluginMain")) : nullptr;
    AEffect* effect = entry != nullptr ? entry(collectingCallback) : nullptr;
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return effect;
}

void close(AEffect* effect)
{
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

/// Chunk loads into the instance, a programme change and a parameter's
/// display between them; false when it had no chunk.
bool loadChunks(AEffect* effect, int loads)
{
    void* data = nullptr;
    const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    if (size <= 0 || data == nullptr)
        return false;
    const std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
    for (int n = 0; n < loads; ++n)
    {
        std::vector<char> copy = chunk;
        effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data(), 0.0f);
        effect->dispatcher(effect, effSetProgram, 0, n % 2, nullptr, 0.0f);
        char text[64] = {};
        effect->dispatcher(effect, effGetParamDisplay, n % effect->numParams, 0, text, 0.0f);
    }
    return true;
}

struct Second
{
    const char* module;
    bool ok = false;
};

/// The host's second thread, registered with the collector (GC_THREADS
/// makes pthread_create the collector's): an instance of its own, its
/// chunks loaded, instances made and closed.
void* secondThread(void* argument)
{
    auto* second = static_cast<Second*>(argument);
    AEffect* effect = open(second->module);
    if (effect == nullptr)
        return nullptr;
    second->ok = loadChunks(effect, kChunkLoads);
    close(effect);
    for (int n = 0; n < kCreations && second->ok; ++n)
    {
        AEffect* other = open(second->module);
        second->ok = other != nullptr && loadChunks(other, 1);
        if (other != nullptr)
            close(other);
    }
    return nullptr;
}

int collectingHost(const char* module)
{
    GC_INIT();
    AEffect* effect = open(module);
    if (effect == nullptr)
        return 90;
    Second second{module};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, secondThread, &second) != 0)
        return 91;
    bool ok = loadChunks(effect, kChunkLoads);
    for (int n = 0; n < kCreations && ok; ++n)
    {
        AEffect* other = open(module);
        ok = other != nullptr && loadChunks(other, 1);
        if (other != nullptr)
            close(other);
    }
    pthread_join(thread, nullptr);
    close(effect);
    return ok && second.ok ? 0 : 92;
}

class HostSignals : public ::testing::TestWithParam<bool>
{};

const char* moduleOf(bool effect)
{
    return effect ? VYR_EFFECT_SO : VYR_INSTRUMENT_SO;
}

TEST_P(HostSignals, CollectorStoppingHostThreadsNeitherHangsNorAborts)
{
    const char* module = moduleOf(GetParam());
    const int status = inChild([module] { return collectingHost(module); });
    ASSERT_NE(status, -2) << "no test root";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the host ended with " << vyrtest::describeStatus(status);
}

// ---- a profiled host

std::atomic<long> gTicks{0};

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Ticks per tick period of the process's CPU time while work runs until
/// the phase's CPU time is spent.
double tickRate(const std::function<void()>& work)
{
    const long ticksBefore = gTicks.load();
    const double before = cpuSeconds();
    while (cpuSeconds() - before < kPhaseCpuSeconds)
        work();
    const double spent = cpuSeconds() - before;
    return static_cast<double>(gTicks.load() - ticksBefore) / (spent * 1e6 / static_cast<double>(kTickUs));
}

/// The share, in percent, of the ticks during the plug-in's long calls (an
/// instance made, switched on and closed: each the process's first start)
/// against the host's own loop.
int profiledHost(const char* module)
{
    struct sigaction action = {};
    action.sa_handler = [](int) { gTicks.fetch_add(1); };
    action.sa_flags = SA_RESTART;
    sigaction(SIGPROF, &action, nullptr);
    itimerval timer{};
    timer.it_interval.tv_usec = kTickUs;
    timer.it_value.tv_usec = kTickUs;
    setitimer(ITIMER_PROF, &timer, nullptr);
    volatile unsigned long sink = 0;
    const double alone = tickRate([&sink] {
        for (int i = 0; i < 100000; ++i)
            sink = sink + static_cast<unsigned long>(i);
    });
    bool loaded = true;
    const double inCalls = tickRate([module, &loaded] {
        std::string error;
        auto plugin = vsthost::HostedPlugin::load(module, error);
        loaded = loaded && plugin != nullptr;
        if (plugin != nullptr)
            plugin->start(kRate, kBlock);
    });
    if (!loaded || alone <= 0.0)
        return 255;
    return static_cast<int>(100.0 * inCalls / alone);
}

TEST_P(HostSignals, ProfilingTimerTicksDuringLongCalls)
{
    const char* module = moduleOf(GetParam());
    const int status = inChild([module] { return profiledHost(module); });
    ASSERT_NE(status, -2) << "no test root";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 255)
        << "the host ended with " << vyrtest::describeStatus(status);
    std::printf("ticks during the calls: %d %% of the host's own loop's\n", WEXITSTATUS(status));
    EXPECT_GE(WEXITSTATUS(status), static_cast<int>(100.0 * kLeastTickShare))
        << "percent of the ticks of the host's own loop";
}

std::string moduleName(const ::testing::TestParamInfo<bool>& module)
{
    return module.param ? "Effect" : "Instrument";
}

INSTANTIATE_TEST_SUITE_P(Modules, HostSignals, ::testing::Values(false, true), moduleName);
}  // namespace
