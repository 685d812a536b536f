#include "TemporaryFiles.h"

#include "FileFaults.h"
#include "FileIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vyr {
namespace {
// Texts without a destructor: a write at the process's end (a last close
// from a host's exit handler) comes after the static objects are destroyed.
constexpr std::string_view kHead = ".";
constexpr std::string_view kTail = ".part";
/// Names tried for a claim: another writer may take a free name first, or a
/// sweep remove the new temporary before it was locked.
constexpr int kClaimAttempts = 8;
constexpr mode_t kFileMode = 0644;
/// Bytes a TemporaryStream gathers before it hands them to the system.
constexpr size_t kStreamBuffer = 16 * 1024;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

juce::File temporarySiblingOf(const juce::File& target)
{
    return target
        .getSiblingFile(juce::String(kHead.data(), kHead.size()) + target.getFileName()
                        + juce::String(kTail.data(), kTail.size()))
        .getNonexistentSibling(false);
}

bool isTemporaryOf(const std::string& name, const std::function<bool(const std::string&)>& isTarget)
{
    if (name.size() <= kHead.size() + kTail.size() || name.compare(0, kHead.size(), kHead) != 0
        || name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
        return false;
    const std::string middle = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    if (isTarget(middle))
        return true;
    // The number a taken name got: digits, after an underscore when the
    // target's own name ends in a digit.
    std::size_t digits = middle.size();
    while (digits > 0 && isDigit(middle[digits - 1]))
        --digits;
    if (digits == middle.size() || digits == 0)
        return false;
    if (middle[digits - 1] == '_' && digits >= 2 && isDigit(middle[digits - 2])
        && isTarget(middle.substr(0, digits - 1)))
        return true;
    return isTarget(middle.substr(0, digits));
}

TemporaryClaim::TemporaryClaim(const juce::File& target)
{
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt)
    {
        const juce::File candidate = temporarySiblingOf(target);
        const juce::String fullPath = candidate.getFullPathName();
        const char* path = fullPath.toRawUTF8();
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd < 0)
        {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return;
        }
        // A sweep may have removed the file between its creation and the
        // lock: then the name is free again and another one is made.
        if (::flock(fd, LOCK_EX) == 0 && namesOpenFile(fd, path))
        {
            descriptor = fd;
            temporary = candidate;
            return;
        }
        ::close(fd);
    }
}

TemporaryClaim::~TemporaryClaim()
{
    release();
}

TemporaryClaim::TemporaryClaim(TemporaryClaim&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , temporary(std::exchange(other.temporary, juce::File()))
{}

TemporaryClaim& TemporaryClaim::operator=(TemporaryClaim&& other) noexcept
{
    if (this != &other)
    {
        release();
        descriptor = std::exchange(other.descriptor, -1);
        temporary = std::exchange(other.temporary, juce::File());
    }
    return *this;
}

void TemporaryClaim::release()
{
    if (descriptor >= 0)
        ::close(descriptor);  // drops the lock
    descriptor = -1;
    temporary = juce::File();
}

TemporaryStream::TemporaryStream(const TemporaryClaim& claim)
    : buffer(kStreamBuffer)
{
    if (claim.isHeld())
        descriptor = ::fcntl(claim.fd(), F_DUPFD_CLOEXEC, 0);
    broken = descriptor < 0;
}

TemporaryStream::~TemporaryStream()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

// Every byte or a failure: the system may take part of a write (then the
// rest is tried again, which a full disk refuses) or be interrupted.
bool writeWhole(int descriptor, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(descriptor, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TemporaryStream::writeOut(const char* data, size_t size)
{
    if (!broken && !writeWhole(descriptor, data, size))
        broken = true;
    return !broken;
}

bool TemporaryStream::write(const void* data, size_t size)
{
    if (broken || descriptor < 0)
        return false;
    if (size == 0)
        return true;
    if (held + size > kStreamBuffer)
    {
        flush();
        if (size >= kStreamBuffer)
        {
            position += static_cast<juce::int64>(size);
            return writeOut(static_cast<const char*>(data), size);
        }
    }
    std::memcpy(buffer.get() + held, data, size);
    held += size;
    position += static_cast<juce::int64>(size);
    return !broken;
}

void TemporaryStream::flush()
{
    if (held > 0 && descriptor >= 0)
        writeOut(buffer.get(), held);
    held = 0;
}

bool TemporaryStream::finish()
{
    flush();
    if (descriptor < 0)
        return false;
    if (::fsync(descriptor) != 0)
        broken = true;
    if (::close(descriptor) != 0)
        broken = true;
    descriptor = -1;
    const bool whole = !broken;
    broken = true;
    return whole;
}

bool removeUnlessInUse(const juce::File& file)
{
    const int folder =
        ::open(file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT;
    const bool gone = removeUnlessInUseAt(folder, file.getFileName().toRawUTF8());
    ::close(folder);
    return gone;
}

bool removeUnlessInUseAt(int folder, const char* name)
{
    struct stat named = {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISREG(named.st_mode))
        return ::unlinkat(folder, name, 0) == 0;  // no writer of ours holds anything else
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    bool gone = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        // The name may have gone meanwhile, or name a file a writer just made.
        if (vyr::namesOpenFileAt(fd, folder, name))
            gone = ::unlinkat(folder, name, 0) == 0;
        else
            gone = ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    }
    ::close(fd);
    return gone;
}

bool publishTemporary(const juce::File& temporary, const juce::File& target)
{
    // One rename, never the GUI framework's fallback to a copy when the
    // rename fails: that deletes the target first and does not notice a copy
    // a full disk cut short.
    if (FileFaultAt(FileOp::publish, target.getFullPathName().toRawUTF8())
        || std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    syncToDisk(target.getParentDirectory(), true);
    return true;
}

bool writeThroughTemporary(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                           const std::function<bool(const juce::File&, const juce::File&)>& publish)
{
    const TemporaryClaim claim(target);
    if (!claim.isHeld())
        return false;
    const juce::File& temporary = claim.file();
    bool written = false;
    {
        TemporaryStream out(claim);
        written = !out.failed() && write(out);
        written = out.finish() && written;
    }
    if (written && publish(temporary, target))
        return true;
    temporary.deleteFile();
    return false;
}

bool syncToDisk(const juce::File& file, bool folder)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | (folder ? O_DIRECTORY : 0) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool diskNearlyFull(const juce::File& path)
{
    struct statvfs disk = {};
    if (::statvfs(path.getFullPathName().toRawUTF8(), &disk) != 0)
        return false;
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kNearlyFullBytes;
}

bool isRegularFile(const juce::File& file)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(file.getFullPathName().toStdString()), ec);
}
}  // namespace vyr
