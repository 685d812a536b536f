// The lock the processes sharing a folder hold, and its change stamp: two
// holders exclude each other (as two processes do), a holder that dies lets
// go, a wait ends when the holder lets go or its time is up, a lock file
// removed meanwhile never splits the holders in two, and every renewal
// leaves a stamp that differs.
#include "FolderLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

/// A wait far longer than any test step; a waiter must end well before it.
constexpr auto kLongWait = std::chrono::seconds(30);
/// How long the holder keeps the lock once the waiter's thread has started,
/// so that the waiter has tried and is waiting when it is let go.
constexpr auto kHoldAfterWaiterStarts = std::chrono::milliseconds(100);
constexpr int kWaitAttempts = 20;

class FolderLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::path(std::getenv("VYR7391_ROOT")) / "folder-lock";
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "tree.lock").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    std::string path;
};

TEST_F(FolderLockTest, TwoHoldersExcludeEachOtherAndOneHolderMayNest)
{
    vyr::FolderLock a(path), b(path);
    ASSERT_TRUE(a.acquire(std::chrono::milliseconds(0)));
    ASSERT_TRUE(a.acquire(std::chrono::milliseconds(0)));
    EXPECT_EQ(a.depth(), 2);
    EXPECT_FALSE(b.acquire(std::chrono::milliseconds(0)));
    EXPECT_TRUE(b.busy());
    a.release();
    EXPECT_FALSE(b.acquire(std::chrono::milliseconds(0))) << "the outer level still holds it";
    a.release();
    EXPECT_EQ(a.depth(), 0);
    EXPECT_TRUE(b.acquire(std::chrono::milliseconds(0)));
    EXPECT_FALSE(a.acquire(std::chrono::milliseconds(0)));
}

TEST_F(FolderLockTest, AWaitEndsWhenTheHolderLetsGoOrItsTimeIsUp)
{
    vyr::FolderLock a(path), b(path);
    ASSERT_TRUE(a.acquire(std::chrono::milliseconds(0)));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(b.acquire(std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));

    // The holder lets go while the waiter is inside its wait (it found the
    // lock taken, so busy() stays set): the waiter gets the lock then, long
    // before its own time is up. A waiter that the machine's load kept from
    // trying before the release did not wait: the case is run again.
    using Clock = std::chrono::steady_clock;
    bool waited = false;
    for (int attempt = 0; attempt < kWaitAttempts && !waited; ++attempt)
    {
        if (attempt > 0)
        {
            ASSERT_TRUE(a.acquire(std::chrono::milliseconds(0)));
        }
        std::atomic<bool> started{false};
        Clock::time_point returned;
        bool got = false;
        std::thread waiter([&] {
            started = true;
            got = b.acquire(kLongWait);
            returned = Clock::now();
        });
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(kHoldAfterWaiterStarts);
        const Clock::time_point released = Clock::now();
        a.release();
        waiter.join();
        ASSERT_TRUE(got);
        waited = b.busy();
        if (waited)
        {
            const std::chrono::duration<double> late = returned - released;
            EXPECT_LT(late.count(), std::chrono::duration<double>(kLongWait / 3).count())
                << "the wait did not end when the holder let go";
        }
        b.release();
    }
    EXPECT_TRUE(waited) << "the waiter never found the lock taken";
}

// The system lets a dead holder's lock go: a killed process never keeps the
// others out.
TEST_F(FolderLockTest, AHolderThatDiesLetsGo)
{
    int ready[2] = {-1, -1};
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only system calls here: the lock as another process takes it.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "h", 1) != 1)
            _exit(1);
        for (;;)
            ::pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    vyr::FolderLock b(path);
    EXPECT_FALSE(b.acquire(std::chrono::milliseconds(0)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(b.acquire(std::chrono::milliseconds(0)));
    close(ready[0]);
    close(ready[1]);
}

// A lock file removed while not held is made again; a holder that still
// has the old one open locks the new one, so two holders never hold two
// different files at once.
TEST_F(FolderLockTest, ALockFileRemovedMeanwhileNeverSplitsTheHolders)
{
    vyr::FolderLock a(path), b(path);
    ASSERT_TRUE(a.acquire(std::chrono::milliseconds(0)));
    a.release();
    fs::remove(path);
    ASSERT_TRUE(b.acquire(std::chrono::milliseconds(0)));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(a.acquire(std::chrono::milliseconds(0)));
    b.release();
    EXPECT_TRUE(a.acquire(std::chrono::milliseconds(0)));
}

// Every renewal leaves a stamp that differs from the one before, which the
// next holder reads; a stamp that cannot be read reads as 0, a change.
TEST_F(FolderLockTest, EveryRenewalLeavesAStampThatDiffers)
{
    vyr::FolderLock a(path), b(path);
    ASSERT_TRUE(a.acquire(std::chrono::milliseconds(0)));
    EXPECT_EQ(a.stamp(), 0u) << "a new lock file holds no stamp";
    const uint64_t first = a.renew();
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(a.renewed());
    EXPECT_EQ(a.stamp(), first);
    const uint64_t second = a.renew();
    EXPECT_NE(second, first);
    a.release();
    ASSERT_TRUE(b.acquire(std::chrono::milliseconds(0)));
    EXPECT_FALSE(b.renewed());
    EXPECT_EQ(b.stamp(), second);
    b.release();

    for (const char* damaged : {"", "12", "x\n", "99999999999999999999999\n"})
    {
        SCOPED_TRACE(std::string("stamp file \"") + damaged + "\"");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        ASSERT_TRUE(a.acquire(std::chrono::milliseconds(0)));
        EXPECT_EQ(a.stamp(), 0u);
        const uint64_t renewed = a.renew();
        EXPECT_NE(renewed, 0u);
        EXPECT_EQ(a.stamp(), renewed);
        a.release();
    }
}
}  // namespace
