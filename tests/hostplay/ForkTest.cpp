// A fork while another thread of the parent holds a controller-map lock, as
// an audio thread does while it maps a block: the child makes, renders and
// closes an instance of its own and ends with its status.
#include "ControlMap.h"
#include "ControlMapClient.h"
#include "HostPlayFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

namespace hostplay {
namespace {
/// How long the child may take on a busy machine.
constexpr auto kChildLimit = std::chrono::seconds(60);
/// How long the other thread holds the lock once the fork may have begun.
constexpr auto kHold = std::chrono::milliseconds(200);

/// The child's status, or -1 when it had to be killed.
int waitFor(pid_t child)
{
    const auto until = std::chrono::steady_clock::now() + kChildLimit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

/// The child's own instance, start to close.
[[noreturn]] void ownInstanceAndExit()
{
    {
        HostHeld<TestPlugin> plugin = hostOpen();
        plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        plugin->renderFrames(64);
        plugin->fControlManager.client.load(-1);  // a map of its own: its lock too
    }
    _exit(7);
}
}  // namespace

struct ForkedChild : ::testing::TestWithParam<std::recursive_mutex*>
{};

TEST_P(ForkedChild, EndsThoughAParentThreadHeldAControllerMapLock)
{
    const auto parents = hostOpen();  // the fork handlers are in place
    std::atomic<bool> held{false};
    std::thread holder([&] {
        const std::lock_guard<std::recursive_mutex> guard(*GetParam());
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
    EXPECT_EQ(waitFor(child), 7);
}

INSTANTIATE_TEST_SUITE_P(Locks, ForkedChild, ::testing::Values(&gControlMapClientMutex, &gControlMapMutex),
                         [](const ::testing::TestParamInfo<std::recursive_mutex*>& row) {
                             return row.index == 0 ? std::string("ClientLock") : std::string("MapLock");
                         });
}  // namespace hostplay
