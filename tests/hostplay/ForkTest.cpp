// Forks of a process that holds instances. A fork while another thread of
// the parent holds a controller-map lock (an audio thread mapping a block, an
// editor reading the configurations, a last close saving them): the child
// makes, uses and closes an instance of its own and ends with its status. A
// child that closes the instances it inherited writes nothing in the data
// folder: what they hold is the parent's.
#include "ChildStatus.h"
#include "ForkSettle.h"
#include "ControlMap.h"
#include "ControlMapClient.h"
#include "ControlMapRepository.h"
#include "HostPlayFixture.h"
#include "jucePreferencesManagerImplementation.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>

/// Set in a child that ends through exit().
bool gChildExits = false;

#ifdef VYR_SANITIZED
// Such a child cannot reach what the parent's other threads held (their
// stacks are not in it), nor the parent's objects it forgot: the leak check
// at its exit would report them.
extern "C" int __lsan_is_turned_off()
{
    return gChildExits ? 1 : 0;
}
#endif

namespace hostplay {
namespace {
namespace fs = std::filesystem;

/// How long the child may take on a busy machine.
constexpr auto kChildLimit = std::chrono::seconds(60);
/// How long the other thread holds the lock once the fork may have begun.
constexpr auto kHold = std::chrono::milliseconds(200);
/// How long the parent's presets may take to be read into memory.
constexpr auto kReadLimit = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(10);
/// The status a child ends with when it did all it had to.
constexpr int kChildDone = 7;

/// The child's status, or -1 when it had to be killed.
int waitFor(pid_t child)
{
    const int status = vyrtest::waitForChild(child, kChildLimit, kPoll);
    if (status == -1)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Waits (at most kReadLimit) until the instance's presets are read into
/// memory.
void waitForPresetsRead(CVyr7391v& plugin)
{
    const auto until = std::chrono::steady_clock::now() + kReadLimit;
    while (plugin.getTestParameter("presetsInMemory") != 1.0f && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kPoll);
}

/// The child's own instance, start to close: its controller maps read,
/// chosen and closed with it.
[[noreturn]] void ownInstanceAndExit()
{
    {
        HostHeld<TestPlugin> plugin = hostOpen();
        plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        plugin->renderFrames(64);
        ControlMapClient& client = plugin->fControlManager.client;
        const juce::StringArray names = client.getConfigNames();
        client.load(names.isEmpty() ? juce::String() : names[0]);
        client.load(-1);
    }
    _exit(kChildDone);
}

using LockOf = std::recursive_mutex& (*)();

struct HeldLock
{
    const char* name;
    LockOf lock;
};

std::recursive_mutex& clientLock()
{
    return gControlMapClientMutex;
}

std::recursive_mutex& repositoryCreationLock()
{
    return RefCountedSingleton<ControlMapRepository>::_singletonLock;
}

std::recursive_mutex& repositoryLock()
{
    return RefCountedSingleton<ControlMapRepository>::getInstanceWithoutCreating()->getLock();
}

std::recursive_mutex& mapLock()
{
    return gControlMapMutex;
}

void PrintTo(const HeldLock& row, std::ostream* out)
{
    *out << row.name;
}

const HeldLock kHeldLocks[] = {
    {"ClientLock", clientLock},
    {"RepositoryCreationLock", repositoryCreationLock},
    {"RepositoryLock", repositoryLock},
    {"MapLock", mapLock},
};

/// Every file and folder under `root`, each with its inode, size and
/// modification time: a file written anew (a new inode) or in place shows.
std::map<std::string, std::string> folderState(const fs::path& root)
{
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        struct stat info = {};
        if (::lstat(entry.path().c_str(), &info) != 0)
            continue;
        state[fs::relative(entry.path(), root).string()] = std::to_string(info.st_ino) + " "
            + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "."
            + std::to_string(info.st_mtim.tv_nsec);
    }
    return state;
}

/// The names whose entry differs between two states.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string text;
    for (const auto& [name, value] : after)
    {
        const auto it = before.find(name);
        if (it == before.end())
            text += " added " + name + ";";
        else if (it->second != value)
            text += " changed " + name + ";";
    }
    for (const auto& entry : before)
        if (after.count(entry.first) == 0)
            text += " removed " + entry.first + ";";
    return text;
}
}  // namespace

struct ForkedChild : ::testing::TestWithParam<HeldLock>
{};

TEST_P(ForkedChild, EndsThoughAParentThreadHeldAControllerMapLock)
{
    const auto parents = hostOpen();  // the fork handlers are in place
    // Before the lock is held: the plug-in's threads asleep (sanitizer build).
    vyrtest::settleAllocatorBeforeFork(0, kReadLimit);
    std::recursive_mutex& lock = GetParam().lock();
    std::atomic<bool> held{false};
    std::thread holder([&] {
        const std::lock_guard<std::recursive_mutex> guard(lock);
        held = true;
        std::this_thread::sleep_for(kHold);
    });
    while (!held)
        std::this_thread::yield();
    const pid_t child = fork();
    if (child == 0)
        ownInstanceAndExit();
    holder.join();
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitFor(child), kChildDone);
}

INSTANTIATE_TEST_SUITE_P(Locks, ForkedChild, ::testing::ValuesIn(kHeldLocks),
                         [](const ::testing::TestParamInfo<HeldLock>& row) { return std::string(row.param.name); });

/// An instance made without its GUI side: no editor object.
struct WithoutEditor : CVyr7391v
{
    WithoutEditor()
        : CVyr7391v(hostCallback)
    {}
};

// The parent holds a preference changed but not saved yet; the child closes
// the instance it inherited (one without an editor object), its last, and
// ends through exit(), at which the module's objects would go: the parent's
// pending preferences are still not the child's to write.
TEST(ForkedChildClosingInheritedInstances, ExitWritesNotTheParentsPreferences)
{
    const fs::path data = CVyr7391v::getPluginDataDirectory();
    HostHeld<WithoutEditor> parent = hostOpen<WithoutEditor>();
    waitForPresetsRead(*parent);
    ASSERT_TRUE(flushPreferences());
    const auto before = folderState(data);
    setPrefValue("forkedchildtest", "changed in the parent");

    const pid_t child = fork();
    if (child == 0)
    {
        gChildExits = true;
        parent.reset();
        std::exit(kChildDone);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitFor(child), kChildDone);
    EXPECT_EQ(changes(before, folderState(data)), "");
}

// The parent holds a saved configuration and one made since (its last close
// writes it); the child closes both instances it inherited and ends.
TEST(ForkedChildClosingInheritedInstances, WritesNothingInTheDataFolder)
{
    const fs::path data = CVyr7391v::getPluginDataDirectory();
    fs::create_directories(data / "control");
    {
        const auto first = hostOpen();
        first->fControlManager.client.create("saved");
    }
    HostHeld<TestPlugin> parents[] = {hostOpen(), hostOpen()};
    parents[0]->fControlManager.client.create("unsaved");
    parents[1]->fControlManager.client.load("saved");
    ASSERT_TRUE(fs::exists(data / "control" / "saved.xml"));
    // The parent's own writes are done before the first look: its presets
    // read, its pending preference changes written.
    waitForPresetsRead(*parents[0]);
    ASSERT_TRUE(flushPreferences());
    const auto before = folderState(data);

    const pid_t child = fork();
    if (child == 0)
    {
        for (auto& inherited : parents)
            inherited.reset();
        _exit(kChildDone);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitFor(child), kChildDone);
    EXPECT_EQ(changes(before, folderState(data)), "");

    // The parent's last close writes what it made.
    for (auto& parent : parents)
        parent.reset();
    EXPECT_TRUE(fs::exists(data / "control" / "unsaved.xml"));
}
}  // namespace hostplay
