/*
 * Holds a re-entrant flock on one file and a decimal stamp kept in it. open makes or opens the
 * file, refuses links, hard links and non-regular files, and logs each new refusal. acquire
 * retries flock with growing pauses, and re-opens when the path now names another file. renew
 * writes the next stamp at offset 0 and truncates after it; stamp reads it back.
 */
#include "FolderLock.h"

#include "FileIdentity.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {
namespace {
constexpr mode_t kFileMode = 0644;
/// Pauses between tries while another holder keeps the lock: short at
/// first (an edit takes milliseconds), longer after a while.
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(20);
/// Bytes of a stamp as text: twenty digits and a line feed.
constexpr std::size_t kStampBytes = 24;

const char* const kSymbolicLinkText = "is a symbolic link";
const char* const kHardLinkText = "has another name as well (a hard link to a file elsewhere)";
const char* const kNotAFileText = "is not a regular file";

uint64_t randomStamp()
{
    std::random_device device;
    const uint64_t high = device();
    const uint64_t low = device();
    // Two draws make the high and low halves and the process id is mixed in; 0 becomes 1 because 0
    // means no stamp.
    const uint64_t stamp = (high << 32 | low) ^ static_cast<uint64_t>(::getpid());
    return stamp != 0 ? stamp : 1;
}
}  // namespace

FolderLock::FolderLock(std::string path)
    : path_(std::move(path))
{}

FolderLock::~FolderLock()
{
    close();
}

bool FolderLock::open()
{
    if (descriptor_ >= 0)
        return true;
    // Not blocking: a FIFO or device put at the name must not hold the
    // caller before it is refused.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode);
    if (fd < 0)
    {
        const int error = errno;
        // ELOOP from O_NOFOLLOW means the last part of the path is a symbolic link; EISDIR means a
        // folder is there.
        refuse(error == ELOOP        ? kSymbolicLinkText
                   : error == EISDIR ? kNotAFileText
                                     : std::string("cannot be made (") + std::strerror(error) + ")");
        return false;
    }
    struct stat opened = {};
    // A file with more than one link could be locked through another name, so it is refused.
    const char* problem = nullptr;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        problem = kNotAFileText;
    else if (opened.st_nlink > 1)
        problem = kHardLinkText;
    if (problem != nullptr)
    {
        ::close(fd);
        refuse(problem);
        return false;
    }
    descriptor_ = fd;
    refusal_.clear();
    return true;
}

void FolderLock::refuse(const std::string& why)
{
    refusal_ = "The lock file \"" + path_ + "\" " + why + "; it is not used.";
    // A refusal identical to the last one logged is not written again, so a retry loop does not
    // flood the log.
    if (refusal_ == logged_)
        return;
    logged_ = refusal_;
    juce::Logger::writeToLog(juce::String::fromUTF8(refusal_.c_str()));
}

void FolderLock::close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);  // lets a lock still held go
    descriptor_ = -1;
    depth_ = 0;
}

bool FolderLock::acquire(std::chrono::milliseconds wait)
{
    if (depth_ > 0)
    {
        ++depth_;
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    auto pause = kFirstPause;
    busy_ = false;
    for (;;)
    {
        if (!open())
            return false;
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0)
        {
            if (namesOpenFile(descriptor_, path_.c_str()))
            {
                depth_ = 1;
                renewed_ = false;
                return true;
            }
            close();  // the file was removed or replaced: lock the one there now
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        busy_ = true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(pause);
        // Pauses double from 1 ms: 1, 2, 4, 8, 16, then 20 ms for each further try.
        pause = std::min(pause * 2, kLongestPause);
    }
}

void FolderLock::release()
{
    if (depth_ == 0)
        return;
    // The flock is let go only when the outermost level ends; the descriptor stays open for the
    // next acquire.
    if (--depth_ == 0)
        ::flock(descriptor_, LOCK_UN);
}

uint64_t FolderLock::stamp()
{
    // A file replaced since it was opened would show a stamp other holders no longer see, so it
    // reads as 0.
    if (descriptor_ < 0 || !namesOpenFile(descriptor_, path_.c_str()))
        return 0;
    char text[kStampBytes + 1] = {};
    const ssize_t n = ::pread(descriptor_, text, kStampBytes, 0);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The digits must be followed by a line feed: a stamp cut short by a writer, or an empty file,
    // reads as 0.
    if (errno != 0 || end == text || *end != '\n')
        return 0;
    return value;
}

uint64_t FolderLock::renew()
{
    renewed_ = false;
    if (descriptor_ < 0)
        return 0;
    const uint64_t old = stamp();
    // Example: a stamp of 41 is followed by 42, and an unreadable one starts a random series; a
    // wrap from the largest value to 0 is mapped to 1.
    uint64_t next = old != 0 ? old + 1 : randomStamp();
    if (next == 0)
        next = 1;
    char text[kStampBytes + 1] = {};
    const int size = std::snprintf(text, sizeof text, "%" PRIu64 "\n", next);
    if (::pwrite(descriptor_, text, static_cast<size_t>(size), 0) == size && ::ftruncate(descriptor_, size) == 0)
    {
        renewed_ = true;
        return next;
    }
    // No room for the new stamp: an empty file reads as a change as well.
    renewed_ = ::ftruncate(descriptor_, 0) == 0;
    return 0;
}
}  // namespace vyr
