// A program run as a child process with a pipe to its standard input and one
// from its standard output, so a test sends it commands one line at a time
// and reads its answers with deadlines. Header only; test thread.
#pragma once

#include <chrono>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vyrtest {
/// Waits (polling every 20 ms) until done holds, at most ms milliseconds.
inline bool eventually(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class PipedProcess
{
public:
    /// Starts args[0] with the arguments that follow, in this process's
    /// environment; running() tells whether it started.
    explicit PipedProcess(std::vector<std::string> args)
    {
        signal(SIGPIPE, SIG_IGN);  // a child that went answers writes with an error instead
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A process group of its own, ended with it: what the child forked
        // and left (a helper process of the framework that never reached its
        // program, holding the test's output) goes too.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, args.front().c_str(), &actions, &attributes, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    virtual ~PipedProcess() { finish(); }
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    /// Sends one line.
    bool send(const std::string& line)
    {
        const std::string text = line + "\n";
        return toChild_ >= 0 && write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    /// The next line of the child's output, empty after ms without one.
    std::string readLine(int ms = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            const std::size_t newline = buffer_.find('\n');
            if (newline != std::string::npos)
            {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0 || fromChild_ < 0)
                return {};
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[1024];
            const ssize_t n = read(fromChild_, chunk, sizeof chunk);
            if (n <= 0)
            {
                outputEnded_ = true;
                return {};
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    /// Sends a command and answers the first output line that starts with
    /// `prefix`, without the prefix (empty when none came within ms).
    std::string ask(const std::string& command, const std::string& prefix, int ms = 10000)
    {
        if (!send(command))
            return {};
        for (;;)
        {
            const std::string line = readLine(ms);
            if (line.empty() || line.compare(0, prefix.size(), prefix) == 0)
                return line.empty() ? line : line.substr(prefix.size());
        }
    }

    /// Reads the output until a line that starts with prefix arrives (rest
    /// gets the line without the prefix); false when none came within ms.
    bool waitForLine(const std::string& prefix, int ms, std::string* rest = nullptr)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            const std::string line = readLine(static_cast<int>(left));
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                if (rest != nullptr)
                    *rest = line.substr(prefix.size());
                return true;
            }
            if (line.empty() && outputEnded_)
                return false;
        }
    }

    /// Waits for the child to end by itself (at most ms, then kills it);
    /// answers its exit status, -1 when it did not exit by itself.
    int waitForExit(int ms)
    {
        if (pid_ <= 0)
            return status_;
        // Seen ended but not reaped yet: its id, which names its group too,
        // stays taken until the group is killed below.
        const bool exited = eventually(
            [&] {
                siginfo_t info{};
                return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0
                    && info.si_pid == pid_;
            },
            ms);
        if (!exited)
            kill(pid_, SIGKILL);
        kill(-pid_, SIGKILL);  // what is left of its group
        int status = 0;
        waitpid(pid_, &status, 0);
        close(toChild_);
        toChild_ = -1;
        close(fromChild_);
        fromChild_ = -1;
        pid_ = -1;
        status_ = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    /// Sends "quit", closes the child's input and waits for it (at most ten
    /// seconds, then kills it); answers the exit status, -1 when it did not
    /// exit by itself.
    int finish()
    {
        if (pid_ <= 0)
            return status_;
        send("quit");
        close(toChild_);
        toChild_ = -1;
        return waitForExit(10000);
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
    bool outputEnded_ = false;
    int status_ = -1;
};
}  // namespace vyrtest
