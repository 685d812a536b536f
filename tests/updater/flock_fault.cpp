// Test tool, preloaded into a program (LD_PRELOAD): a lock request (flock)
// on a file whose path holds FLOCK_FAULT_PATH fails with the error number
// FLOCK_FAULT_ERRNO (ENOLCK: a network home without its lock service;
// EWOULDBLOCK: another run holds the lock and never lets it go), except
// for the first FLOCK_FAULT_AFTER such requests (0 when unset). Every other
// file locks as usual. Built without the sanitizers, so that it can be
// preloaded into any program.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The lock requests on the files at fault so far.
std::atomic<long> sRequests{0};

// Whether the open file `fd` is one whose lock requests fail.
bool atFault(int fd)
{
    const char* part = std::getenv("FLOCK_FAULT_PATH");
    if (std::getenv("FLOCK_FAULT_ERRNO") == nullptr || part == nullptr || *part == '\0')
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return std::strstr(target, part) != nullptr;
}
}  // namespace

extern "C" int flock(int fd, int operation)
{
    if ((operation & (LOCK_EX | LOCK_SH)) != 0 && atFault(fd))
    {
        const char* after = std::getenv("FLOCK_FAULT_AFTER");
        if (sRequests++ >= (after != nullptr ? std::atol(after) : 0))
        {
            errno = std::atoi(std::getenv("FLOCK_FAULT_ERRNO"));
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}
