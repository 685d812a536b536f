// The slow disk (see SlowFiles.h): open() and opendir() defined by the test
// program, passing the call on to the next definition (the sanitizer's
// interceptor, or the C library's).
#include "SlowFiles.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

/// A stalled call goes on by itself after this long, as a disk does: an
/// exit that waits for it (one outside the host's calls stops the clock in
/// order) still ends, and so does a host that failed before it let go.
constexpr auto kStallLimit = std::chrono::seconds(10);
constexpr auto kStallPoll = std::chrono::milliseconds(1);
/// Thread names as the system keeps them: 15 characters and the end.
constexpr std::size_t kThreadNameBytes = 16;
constexpr std::size_t kFileNameBytes = 64;

thread_local std::chrono::microseconds tPause{0};
std::atomic<int> gSlowed{0};

std::atomic<bool> gStallArmed{false};
char gStallThread[kThreadNameBytes] = {};
char gStallFile[kFileNameBytes] = {};
std::atomic<bool> gStalled{false};
std::atomic<bool> gLetGo{false};
std::atomic<pid_t> gStalledThread{0};
std::atomic<bool> gCounting{false};
std::atomic<int> gCounted{0};

bool endsWith(const char* text, const char* end)
{
    const std::size_t n = std::strlen(text);
    const std::size_t m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

/// Before every open of a file or folder.
void beforeOpen(const char* path, bool file)
{
    if (tPause.count() > 0)
    {
        ++gSlowed;
        std::this_thread::sleep_for(tPause);
    }
    if (gCounting.load() && gettid() == gStalledThread.load())
        ++gCounted;
    if (!file || path == nullptr || !gStallArmed.load() || !endsWith(path, gStallFile))
        return;
    char name[kThreadNameBytes] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || std::strcmp(name, gStallThread) != 0)
        return;
    bool armed = true;
    if (!gStallArmed.compare_exchange_strong(armed, false))
        return;
    gStalledThread = gettid();
    gStalled = true;
    const auto until = Clock::now() + kStallLimit;
    while (!gLetGo.load() && Clock::now() < until)
        std::this_thread::sleep_for(kStallPoll);
    gStalled = false;
}

template<typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    beforeOpen(path, true);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

extern "C" DIR* opendir(const char* path)
{
    beforeOpen(path, false);
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    return real(path);
}

void slowfiles::slowThisThread(std::chrono::microseconds pause)
{
    tPause = pause;
}

int slowfiles::slowedCalls()
{
    return gSlowed.load();
}

void slowfiles::stallNextOpen(const char* thread, const char* fileName)
{
    std::strncpy(gStallThread, thread, sizeof gStallThread - 1);
    std::strncpy(gStallFile, fileName, sizeof gStallFile - 1);
    gLetGo = false;
    gStallArmed = true;
}

bool slowfiles::stalled()
{
    return gStalled.load();
}

void slowfiles::letGo()
{
    gLetGo = true;
}

void slowfiles::startCounting()
{
    gCounting = true;
}

int slowfiles::counted()
{
    return gCounted.load();
}
