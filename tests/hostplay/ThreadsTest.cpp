// The instances' threads: none starts before the object is whole (the host's
// first call, or the module entry once it made the object), and none wakes
// while its instance has nothing to do; the process has one clock thread and
// one presets' worker however many instances it holds.
#include "HostPlayFixture.h"
#include "MidiHandOff.h"
#include "PresetMemory.h"
#include "ProcessClock.h"

#include <dirent.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hostplay {
namespace {
/// How long a thread's start or end may take on a busy machine.
constexpr auto kDeadline = std::chrono::seconds(30);
/// A window with no wake-up counts as quiet: five times the loaders' old
/// wake-up period.
constexpr auto kQuietWindow = std::chrono::seconds(1);
/// Instances idling at once.
constexpr int kIdleInstances = 8;
/// The system's number of the futex call, which every wait of a lock, a
/// condition or a semaphore ends in, and the place of its time limit among
/// the call's arguments as /proc shows them.
constexpr long kFutexCall = SYS_futex;
constexpr int kFutexTimeoutArgument = 3;

/// The process's threads of a name, their context switches so far, and how
/// many of them wait with no time limit.
struct NamedThreads
{
    int count = 0;
    long switches = 0;
    int untimed = 0;
};

/// Whether the thread (its /proc folder) sleeps in a wait that only another
/// thread ends: a futex wait without a time limit. A thread on a timer waits
/// with one, however long its period.
bool waitsUntimed(const std::string& folder)
{
    std::ifstream file(folder + "/syscall");
    long call = -1;
    if (!(file >> call) || call != kFutexCall)
        return false;
    std::string argument;
    for (int i = 0; i <= kFutexTimeoutArgument; ++i)
        if (!(file >> argument))
            return false;
    return argument == "0x0";
}

NamedThreads threadsNamed(const std::string& name)
{
    NamedThreads found;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return found;
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + task->d_name;
        std::string comm;
        std::getline(std::ifstream(folder + "/comm"), comm);
        if (comm != name)
            continue;
        ++found.count;
        found.untimed += waitsUntimed(folder) ? 1 : 0;
        std::ifstream status(folder + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                found.switches += std::atol(line.c_str() + line.find(':') + 1);
    }
    closedir(tasks);
    return found;
}

int loaders()
{
    return threadsNamed(MidiHandOff::kLoaderThreadName).count;
}

bool eventually(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Whether the threads of that name sleep until asked: all of them wait with
/// no time limit, and then go a whole window without waking (nothing else
/// wakes them on a period either). Tried until the deadline, as they settle.
bool quiet(const std::string& name)
{
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until)
    {
        const NamedThreads before = threadsNamed(name);
        if (before.count == 0 || before.untimed < before.count)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::this_thread::sleep_for(kQuietWindow);
        if (threadsNamed(name).switches == before.switches)
            return true;
    }
    return false;
}

using InstanceThreads = HostPlay;

struct FirstCall
{
    const char* label;
    std::function<void(TestPlugin&)> call;
};

// A plug-in object has no thread of its own until it is whole: not when its
// constructor returns, only at the host's first call (at once from a
// dispatcher call, through the process clock from an audio call) or when
// the module entry starts it. Closing it ends the thread.
TEST_F(InstanceThreads, AnInstancesLoaderStartsOnlyOnceTheObjectIsWhole)
{
    const std::vector<FirstCall> calls = {
        {"module entry", [](TestPlugin& p) { p.startWork(); }},
        {"dispatcher", [](TestPlugin& p) { p.dispatcher(effOpen, 0, 0, nullptr, 0.0f); }},
        {"processEvents", [](TestPlugin& p) { p.processEvents(MidiList().list()); }},
        {"processReplacing", [](TestPlugin& p) { p.renderFrames(64); }},
    };
    const auto keep = std::make_unique<TestPlugin>();  // the process-wide objects stay
    const int before = loaders();
    for (const FirstCall& first : calls)
    {
        SCOPED_TRACE(first.label);
        HostHeld<TestPlugin> plugin(new TestPlugin);
        EXPECT_EQ(loaders(), before) << "a thread runs before the object is whole";
        first.call(*plugin);
        EXPECT_TRUE(eventually([&] { return loaders() == before + 1; })) << loaders();
        plugin.reset();  // effClose
        EXPECT_EQ(loaders(), before);
    }
}

// Instances that are switched on but get no audio call and no MIDI have
// nothing to do: their loader threads and the process's presets' worker
// sleep until asked, and the process's one clock thread does what is due by
// time for all of them.
TEST_F(InstanceThreads, IdleInstancesThreadsSleep)
{
    std::vector<HostHeld<TestPlugin>> plugins;
    for (int i = 0; i < kIdleInstances; ++i)
    {
        plugins.push_back(hostOpen());
        plugins.back()->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    EXPECT_EQ(loaders(), kIdleInstances);
    EXPECT_EQ(threadsNamed(ProcessClock::kThreadName).count, 1);
    EXPECT_TRUE(quiet(MidiHandOff::kLoaderThreadName));
    EXPECT_EQ(threadsNamed(PresetMemory::kThreadName).count, 1);
    EXPECT_TRUE(quiet(PresetMemory::kThreadName));
}

// The presets' worker publishing a new read while a Reader is held (as an
// exit() inside a host call holds it for good) waits for the Reader; a stop
// of the worker at the process's end makes it give that wait up.
TEST_F(InstanceThreads, AStopEndsAPublishThatWaitsForAHeldReader)
{
    const auto plugin = hostOpen();
    PresetMemory& memory = PresetMemory::instance();
    ASSERT_TRUE(eventually([&] { return plugin->getTestParameter("presetsInMemory") == 1.0f; }));
    std::future<void> stopped;
    {
        const PresetMemory::Reader held;
        ASSERT_NE(held.snapshot(), nullptr);
        memory.recheck();
        // Published once a new Reader gets another snapshot; the worker then
        // waits for the held one.
        ASSERT_TRUE(eventually([&] {
            const PresetMemory::Reader later;
            return later.snapshot() != nullptr && later.snapshot() != held.snapshot();
        }));
        stopped = std::async(std::launch::async, [&memory] { memory.stopWorker(); });
        EXPECT_EQ(stopped.wait_for(kDeadline), std::future_status::ready) << "the worker waits for the held Reader";
    }
    stopped.wait();
}
}  // namespace
}  // namespace hostplay
