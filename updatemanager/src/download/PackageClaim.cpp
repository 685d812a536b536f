#include "PackageClaim.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tembrix {
namespace UpdateManager {
namespace {
const char* const kLockHead = ".";
const char* const kLockTail = ".lock";
/// A claim that lets go removes its lock file: a lock taken meanwhile on the
/// removed file is worth nothing, and the claim is tried on a new one.
constexpr int kClaimAttempts = 8;
constexpr mode_t kLockFileMode = 0600;

/// Why the lock file at `path` could not be opened (`error`), and whether
/// a file is in its place.
std::string obstacle(const char* path, int error, bool& blockedByAFile)
{
    struct stat found = {};
    blockedByAFile = ::lstat(path, &found) == 0;
    if (blockedByAFile && S_ISLNK(found.st_mode))
        return "is a link";
    if (blockedByAFile && S_ISDIR(found.st_mode))
        return "is a folder";
    if (blockedByAFile && found.st_uid != ::geteuid())
        return "belongs to another user";
    return std::string("cannot be made (") + std::strerror(error) + ")";
}

/// Whether a lock request failed with `error` because the file system takes
/// no locks at all (a network home without its lock service), not because
/// another claim holds it.
bool locksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

/// Whether the open file is the one the path names now.
bool namesOpenFile(int descriptor, const char* path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path, &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}
}  // namespace

boost::filesystem::path PackageClaim::LockFileOf(const boost::filesystem::path& package)
{
    return package.parent_path() / (kLockHead + package.filename().string() + kLockTail);
}

PackageClaim::PackageClaim(const boost::filesystem::path& package)
    : mLockFile(LockFileOf(package))
{
    const char* path = mLockFile.c_str();
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt)
    {
        // Never through a link planted under the lock file's name.
        const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
        if (fd < 0)
        {
            const int error = errno;
            if (error == EINTR)
                continue;
            mWhyNotMade = obstacle(path, error, mBlockedByAFile);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            if (error == EINTR)
            {
                ::close(fd);
                continue;
            }
            if (locksUnsupported(error))
            {
                // No run can lock here, so no run is kept away by a lock:
                // refusing would leave such a home without any update.
                mDescriptor = fd;
                mUnguarded = std::string("cannot be locked (") + std::strerror(error) + ")";
                return;
            }
            ::close(fd);
            mHeldElsewhere = error == EWOULDBLOCK;
            if (!mHeldElsewhere)
                mWhyNotMade = std::string("cannot be locked (") + std::strerror(error) + ")";
            return;
        }
        if (namesOpenFile(fd, path))
        {
            mDescriptor = fd;
            return;
        }
        ::close(fd);
    }
    mWhyNotMade = "cannot be made (it was replaced at every attempt)";
}

PackageClaim::~PackageClaim()
{
    if (mDescriptor < 0)
        return;
    // Removed while still locked: a run that opened it meanwhile finds, once
    // it has the lock, that the name no longer leads to its file.
    ::unlink(mLockFile.c_str());
    ::close(mDescriptor);
}
}  // namespace UpdateManager
}  // namespace Tembrix
