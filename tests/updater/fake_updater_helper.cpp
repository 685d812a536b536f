// Test tool: stands in for the privileged helper tool. Listens on the
// socket of a service (under the fixed root, see ServiceSocketPath) and
// answers requests as the real helper does, or misbehaves on demand.
//
//   fake_updater_helper --service NAME [--mode MODE] [--record FILE]
//                       [--lose N] [--seconds S]
//
// MODE: "run" (default) runs the command after "run " by argument vector (the
// command line split at blanks, never through a shell) and answers "ok" when
// it exited with 0, "failed" otherwise; "ok" answers "ok" without running
// anything; "reply:TEXT" answers TEXT; "nomessage" answers a dictionary
// without "message"; "silent" never answers; "die" exits at the first
// request. --record appends "SOURCE<TAB>MESSAGE" per request to FILE.
// --lose N handles the first N requests that want a reply but closes the
// connection instead of sending the answer (a lost reply). A request that
// repeats the "request" identifier of one already handled gets the same
// answer without running anything again. The helper ends when the process
// that started it has ended, or after S seconds (default 600).
#include "ServiceConnection.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {
using vyr::macos::FrameKind;
using vyr::macos::MessageDictionary;

struct Options
{
    std::string service;
    std::string mode = "run";
    std::string record;
    int lose = 0;
    int seconds = 600;
};

int runCommand(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::istringstream in(commandLine);
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return -1;
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Serves one connection until it ends; false when the helper must exit.
bool serve(int fd, const Options& options, int& lost, std::map<std::string, std::string>& answered)
{
    for (;;)
    {
        FrameKind kind;
        std::string payload;
        if (!vyr::macos::ReadFrame(fd, kind, payload))
            return true;
        MessageDictionary request;
        if (!MessageDictionary::Decode(payload, request))
            return true;
        std::string source, message;
        request.GetString("source", source);
        request.GetData("message", message);
        if (!options.record.empty())
            std::ofstream(options.record, std::ios::app) << source << '\t' << message << '\n';
        if (options.mode == "die")
            return false;
        if (kind != vyr::macos::kFrameMessageWithReply || options.mode == "silent")
            continue;
        std::string identifier;
        request.GetString("request", identifier);
        MessageDictionary reply;
        const auto earlier = identifier.empty() ? answered.end() : answered.find(identifier);
        if (earlier != answered.end())
            reply.SetData("message", earlier->second);
        else if (options.mode == "ok")
            reply.SetData("message", "ok");
        else if (options.mode.rfind("reply:", 0) == 0)
            reply.SetData("message", options.mode.substr(6));
        else if (options.mode == "run")
        {
            const bool ran = message.rfind("run ", 0) == 0 && runCommand(message.substr(4)) == 0;
            reply.SetData("message", ran ? "ok" : "failed");
        }
        std::string text;
        if (!identifier.empty() && reply.GetData("message", text))
            answered[identifier] = text;
        reply.SetString("source", "UpdaterHelper");
        if (lost < options.lose)
        {
            ++lost;
            return true;
        }
        if (!vyr::macos::WriteAll(fd, vyr::macos::EncodeFrame(vyr::macos::kFrameReply, reply.Encode())))
            return true;
    }
}
}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--service")
            options.service = value;
        else if (key == "--mode")
            options.mode = value;
        else if (key == "--record")
            options.record = value;
        else if (key == "--lose")
            options.lose = std::atoi(value.c_str());
        else if (key == "--seconds")
            options.seconds = std::atoi(value.c_str());
        else
            return 2;
    }
    if (options.service.empty())
        return 2;

    const std::string path = vyr::macos::ServiceSocketPath(options.service);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ::unlink(path.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 3;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0)
        return 3;

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    const pid_t parent = ::getppid();
    int lost = 0;
    std::map<std::string, std::string> answered;
    bool running = true;
    while (running && std::chrono::steady_clock::now() < end && ::getppid() == parent)
    {
        pollfd fds{listener, POLLIN, 0};
        if (::poll(&fds, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        running = serve(fd, options, lost, answered);
        ::close(fd);
    }
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}
