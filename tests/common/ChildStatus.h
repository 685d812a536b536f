// How a test's child process ended: a bounded wait for it and its wait
// status in words.
#pragma once

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>

namespace vyrtest {
/// Waits for the child until `limit`, looking every `poll`: its wait status,
/// or -1 when it hung (it is then killed) or cannot be waited for.
inline int waitForChild(pid_t pid, std::chrono::steady_clock::duration limit, std::chrono::steady_clock::duration poll)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;)
    {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return status;
        if (got < 0)
            return -1;
        if (std::chrono::steady_clock::now() > until)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(poll);
    }
}

/// A wait status in words; "hung" for waitForChild's -1.
inline std::string describeStatus(int status)
{
    if (status == -1)
        return "hung";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}
}  // namespace vyrtest
