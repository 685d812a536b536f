#include "EntryRemoval.h"

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr {
namespace {
/// A folder's own entry, opened only when it is a real folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
/// A folder on the way, opened only to reach what lies below it: no right
/// to read it is needed (only to pass through it), as for a path.
constexpr int kWayFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

bool gone(int folder, const char* name)
{
    struct stat entry = {};
    return ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

/// The names in the open folder (without "." and "..").
bool listNames(int folder, std::vector<std::string>& names)
{
    // A descriptor of its own: the listing's position is not the caller's.
    const int listing = ::openat(folder, ".", kFolderFlags);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr)
    {
        ::close(listing);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    return whole;
}
}  // namespace

int openFolderBelow(const std::string& base, const std::string& relative, std::size_t standing, FolderWalk& how)
{
    int folder = ::open(base.c_str(), kWayFlags);
    if (folder < 0)
    {
        how = errno == ENOENT || errno == ENOTDIR ? FolderWalk::missing : FolderWalk::refused;
        return -1;
    }
    std::size_t at = 0;
    std::size_t parts = 0;
    while (at <= relative.size())
    {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        const bool asItStands = parts++ < standing;
        const int next =
            part == ".." ? -1 : ::openat(folder, part.c_str(), asItStands ? kWayFlags : kWayFlags | O_NOFOLLOW);
        if (next < 0)
        {
            // A file in the way (or nothing): nothing lies below it. A link
            // where none is followed, or a folder the system would not
            // open: refused.
            struct stat entry = {};
            if (part == "..")
                how = FolderWalk::refused;
            else if (asItStands || ::fstatat(folder, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
                how = errno == ENOENT || errno == ENOTDIR ? FolderWalk::missing : FolderWalk::refused;
            else
                how = S_ISLNK(entry.st_mode) || S_ISDIR(entry.st_mode) ? FolderWalk::refused : FolderWalk::missing;
            ::close(folder);
            return -1;
        }
        ::close(folder);
        folder = next;
    }
    how = FolderWalk::opened;
    return folder;
}

bool removeEntryAt(int folder, const char* name)
{
    struct stat entry = {};
    if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(entry.st_mode))
    {
        const int inner = ::openat(folder, name, kFolderFlags);
        if (inner >= 0)
        {
            removeFolderContentAt(inner);
            ::close(inner);
            return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || gone(folder, name);
        }
        if (errno != ELOOP && errno != ENOTDIR)
            return gone(folder, name);
        // Replaced by a link or a file since it was looked at: that goes as it is.
    }
    return ::unlinkat(folder, name, 0) == 0 || gone(folder, name);
}

bool removeEmptyEntryAt(int folder, const char* name)
{
    struct stat entry = {};
    const int flags =
        ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(entry.st_mode) ? AT_REMOVEDIR : 0;
    return ::unlinkat(folder, name, flags) == 0 || gone(folder, name);
}

bool removeFolderContentAt(int folder)
{
    std::vector<std::string> names;
    bool empty = listNames(folder, names);
    for (const std::string& name : names)
        empty = removeEntryAt(folder, name.c_str()) && empty;
    return empty;
}
}  // namespace vyr
