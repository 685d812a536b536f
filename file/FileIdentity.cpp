/*
 * Compares open descriptors with the names that lead to them, and snapshots file and folder
 * identity with stat, fstat and statx. readWholeFile snapshots the file at open and again after
 * reading. It reports a change when the size, times or inode differ, or when the path now names
 * another file, so bytes come back only from a file that held still.
 */
#include "FileIdentity.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {
namespace {
constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::int64_t kNsPerMs = 1000000;
/// Bytes asked of the system per read.
constexpr std::size_t kReadBlock = 65536;

// Times become signed nanoseconds since 1970: 2 s and 5 ns give 2000000005.
FileVersion versionOfStat(const struct stat& info)
{
    FileVersion version;
    version.device = static_cast<std::uint64_t>(info.st_dev);
    version.inode = static_cast<std::uint64_t>(info.st_ino);
    version.size = static_cast<std::int64_t>(info.st_size);
    version.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNsPerSecond + info.st_mtim.tv_nsec;
    version.changedNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNsPerSecond + info.st_ctim.tv_nsec;
    return version;
}
}  // namespace

bool namesOpenFile(int descriptor, const char* path)
{
    return namesOpenFileAt(descriptor, AT_FDCWD, path);
}

bool namesOpenFileAt(int descriptor, int folder, const char* name)
{
    struct stat opened = {};
    struct stat named = {};
    // With AT_SYMLINK_NOFOLLOW a link at the name is compared by its own inode, which is never the
    // open file's.
    return ::fstat(descriptor, &opened) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::int64_t FileVersion::modifiedMs() const
{
    // Rounded down, also before 1970.
    return modifiedNs >= 0 ? modifiedNs / kNsPerMs : -((-modifiedNs + kNsPerMs - 1) / kNsPerMs);
}

bool FileVersion::operator==(const FileVersion& other) const
{
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
        && changedNs == other.changedNs;
}

bool regularFileVersion(const char* path, FileVersion& version)
{
    struct stat info = {};
    // A folder, FIFO or device at the path answers false and leaves version as it was.
    if (path == nullptr || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    version = versionOfStat(info);
    return true;
}

bool folderIdentity(const char* path, FolderIdentity& identity)
{
    identity = FolderIdentity{};
    struct statx info = {};
    if (path == nullptr || ::statx(AT_FDCWD, path, 0, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0
        || !S_ISDIR(info.stx_mode))
        return false;
    // The major number fills the high 32 bits and the minor number the low ones.
    identity.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    identity.inode = info.stx_ino;
    // Without a birth time bornNs stays 0, leaving device and inode alone to tell folders apart.
    if ((info.stx_mask & STATX_BTIME) != 0)
        identity.bornNs = static_cast<std::int64_t>(info.stx_btime.tv_sec) * kNsPerSecond + info.stx_btime.tv_nsec;
    return true;
}

WholeRead readWholeFile(const char* path, std::size_t maxBytes, std::string& bytes, FileVersion& version)
{
    bytes.clear();
    if (path == nullptr)
        return WholeRead::unreadable;
    // O_NONBLOCK keeps open from waiting on a FIFO without a writer; the type check below then
    // refuses it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return WholeRead::unreadable;
    struct stat before = {};
    WholeRead result = WholeRead::read;
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
        result = WholeRead::unreadable;
    else if (static_cast<std::uint64_t>(before.st_size) > maxBytes)
        result = WholeRead::tooLarge;
    else
    {
        bytes.reserve(static_cast<std::size_t>(before.st_size));
        char block[kReadBlock];
        for (;;)
        {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result = WholeRead::unreadable;
                break;
            }
            if (n == 0)
                break;
            bytes.append(block, static_cast<std::size_t>(n));
            if (bytes.size() > maxBytes)
            {
                result = WholeRead::changed;  // it grew past what it was when opened
                break;
            }
        }
        // A name that leads to another file now (the file or a link on the
        // way replaced) counts as a change too: what was read is not there.
        struct stat after = {};
        struct stat named = {};
        // Besides the name check, the descriptor's version after the read must equal the one at
        // open, and the byte count must equal its final size, which catches a write or truncation
        // during the read.
        if (result == WholeRead::read
            && (::fstat(fd, &after) != 0 || versionOfStat(after) != versionOfStat(before)
                || bytes.size() != static_cast<std::size_t>(after.st_size) || ::stat(path, &named) != 0
                || named.st_dev != after.st_dev || named.st_ino != after.st_ino))
            result = WholeRead::changed;
    }
    // version is the snapshot from open, set on every outcome past a successful open, tooLarge and
    // changed included.
    version = versionOfStat(before);
    ::close(fd);
    // Every outcome but read leaves bytes empty.
    if (result != WholeRead::read)
        bytes.clear();
    return result;
}
}  // namespace vyr
