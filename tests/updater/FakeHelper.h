// Test tool: runs the fake helper program as a separate process for the
// life of the object and waits until its service answers connections.
#pragma once

#include "Eventually.h"
#include "ServiceConnection.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class FakeHelper
{
public:
    static constexpr const char* kService = "com.Tembrix.UpdaterHelper";

    explicit FakeHelper(std::vector<std::string> args)
    {
        args.insert(args.begin(), {FAKE_UPDATER_HELPER, "--service", kService});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::unlink(vyr::macos::ServiceSocketPath(kService).c_str());
        if (posix_spawn(&mPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        mReady = WaitForService();
    }
    ~FakeHelper() { Stop(); }

    bool Ready() const { return mReady; }
    /// Ends the helper; the service is gone afterwards.
    void Stop()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        int status = 0;
        ::waitpid(mPid, &status, 0);
        mPid = -1;
        ::unlink(vyr::macos::ServiceSocketPath(kService).c_str());
    }
    /// Whether the helper process has ended by itself.
    bool Exited()
    {
        int status = 0;
        if (mPid > 0 && ::waitpid(mPid, &status, WNOHANG) == mPid)
        {
            mPid = -1;
            return true;
        }
        return mPid <= 0;
    }

private:
    bool WaitForService()
    {
        const std::string path = vyr::macos::ServiceSocketPath(kService);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
        if (mPid <= 0)
            return false;
        // Until the service answers, or the helper has ended.
        bool connected = false;
        eventually([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected)
                return true;
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) != mPid)
                return false;
            mPid = -1;
            return true;
        });
        return connected;
    }

    pid_t mPid = -1;
    bool mReady = false;
};
