// The command-line host (tools/vsthost) run as a child process with its
// editor open and its script read from a pipe, so a test sends commands one
// at a time and reads the answers, and an xdotool helper to find windows by
// name on the private display of tools/with-display.sh. Header only; test
// thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <poll.h>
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

/// Output of a shell command (stderr dropped).
inline std::string shellOutput(const std::string& command)
{
    std::string out;
    if (FILE* f = popen((command + " 2>/dev/null").c_str(), "r"))
    {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        pclose(f);
    }
    return out;
}

/// The first mapped top-level window whose whole name is `name`, 0 when none.
inline unsigned long visibleWindow(const std::string& name)
{
    const std::string ids = shellOutput("xdotool search --onlyvisible --name '^" + name + "$'");
    return ids.empty() ? 0ul : std::strtoul(ids.c_str(), nullptr, 10);
}

/// `vsthost PLUGIN --editor SECONDS --script -` with pipes to its standard
/// input and from its standard output. The host ends when the pipe closes.
class ScriptedHost
{
public:
    ScriptedHost(const std::string& vsthost, const std::string& plugin, double seconds)
    {
        signal(SIGPIPE, SIG_IGN);  // a host that went answers writes with an error instead
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        const std::string secondsText = std::to_string(seconds);
        std::vector<std::string> args{vsthost, plugin, "--editor", secondsText, "--script", "-"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, vsthost.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toHost_ = in[1];
        fromHost_ = out[0];
    }
    ~ScriptedHost() { finish(); }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    bool running() const { return pid_ > 0; }

    /// Sends one script line.
    bool send(const std::string& line)
    {
        const std::string text = line + "\n";
        return toHost_ >= 0 && write(toHost_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    /// The next line of the host's output, empty after ms without one.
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
            if (left <= 0 || fromHost_ < 0)
                return {};
            pollfd p{fromHost_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[1024];
            const ssize_t n = read(fromHost_, chunk, sizeof chunk);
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

    /// Waits for the host to end by itself (at most ms, then kills it);
    /// answers its exit status, -1 when it did not exit by itself.
    int waitForExit(int ms)
    {
        if (pid_ <= 0)
            return status_;
        int status = 0;
        const bool exited = vyrtest::eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
        if (!exited)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        close(toHost_);
        toHost_ = -1;
        close(fromHost_);
        fromHost_ = -1;
        pid_ = -1;
        status_ = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    /// Parameter `index` as the plug-in reports it (NaN when no answer
    /// within ms).
    float get(int index, int ms = 10000)
    {
        const std::string value = ask("get " + std::to_string(index), "param " + std::to_string(index) + ": ", ms);
        return value.empty() ? std::numeric_limits<float>::quiet_NaN() : std::strtof(value.c_str(), nullptr);
    }

    /// Ends the script and waits for the host (at most ten seconds, then
    /// kills it); answers the exit status, -1 when it did not exit by itself.
    int finish()
    {
        if (pid_ <= 0)
            return status_;
        send("quit");
        close(toHost_);
        toHost_ = -1;
        int status = 0;
        bool exited = false;
        for (int k = 0; k < 500 && !exited; ++k)
        {
            exited = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!exited)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!exited)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        close(fromHost_);
        fromHost_ = -1;
        pid_ = -1;
        status_ = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int toHost_ = -1;
    int fromHost_ = -1;
    std::string buffer_;
    bool outputEnded_ = false;
    int status_ = -1;
};
}  // namespace vyrtest
