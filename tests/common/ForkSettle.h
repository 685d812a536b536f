// Before a test forks in the AddressSanitizer build: a wait for the
// process's other threads to sleep. That allocator (as the system's compiler
// ships it) takes none of its locks at a fork, so a child that allocates
// after a fork of a process whose other threads allocate may wait forever on
// a lock it inherited held. The release build's allocator takes them.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

namespace vyrtest {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAllocatorLocksInheritedHeld = true;
#else
inline constexpr bool kAllocatorLocksInheritedHeld = false;
#endif

/// Looks in a row that must find the other threads asleep, and their pace.
inline constexpr int kAsleepLooks = 5;
inline constexpr auto kAsleepPoll = std::chrono::milliseconds(1);

/// The ids of this process's threads, as /proc names them.
inline std::vector<std::string> threadIds()
{
    std::vector<std::string> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return ids;
    while (const dirent* task = readdir(tasks))
        if (task->d_name[0] != '.')
            ids.emplace_back(task->d_name);
    closedir(tasks);
    return ids;
}

/// Whether every thread of this process but the caller and `except` sleeps
/// (none runs, none waits on the disk).
inline bool othersAsleep(pid_t except)
{
    const std::string self = std::to_string(gettid());
    const std::string skipped = std::to_string(except);
    const std::vector<std::string> ids = threadIds();
    if (ids.empty())  // no /proc: nothing seen asleep
        return false;
    for (const std::string& tid : ids)
    {
        if (tid == self || tid == skipped)
            continue;
        std::string stat;
        std::getline(std::ifstream("/proc/self/task/" + tid + "/stat"), stat);
        // "tid (name) state ...": the name may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'S')
            return false;
    }
    return true;
}

/// In the sanitizer build, waits (at most `limit`, then goes on) until every
/// thread but the caller and `except` (a thread that must keep running, or
/// 0) is seen asleep kAsleepLooks looks in a row; elsewhere returns at once.
inline void settleAllocatorBeforeFork(pid_t except, std::chrono::steady_clock::duration limit)
{
    if (!kAllocatorLocksInheritedHeld)
        return;
    const auto until = std::chrono::steady_clock::now() + limit;
    int looks = 0;
    while (looks < kAsleepLooks && std::chrono::steady_clock::now() < until)
    {
        looks = othersAsleep(except) ? looks + 1 : 0;
        std::this_thread::sleep_for(kAsleepPoll);
    }
}
}  // namespace vyrtest
