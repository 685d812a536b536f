// Test tool: a child process whose folder lies on a small disk of its own.
// The child runs in a mount namespace of its own (a user namespace too when
// the tests do not run as root), where a tmpfs of the given size is mounted
// on the folder; the disk goes with the child, and the folder seen from
// outside stays as it was. Either a program is started that way (Prefix),
// or the test's own process forks and runs a function there (InChild).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fulldisk {
/// The page a tmpfs counts its room in.
constexpr std::size_t kPage = 4096;

/// The words to put before a program so that it runs with `folder` (which
/// must exist) on a disk of `size` bytes of which `filled` are taken.
inline std::vector<std::string> Prefix(const std::filesystem::path& folder, std::size_t size, std::size_t filled)
{
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(size) + " tmpfs \"$0\" && head -c "
        + std::to_string(filled) + " /dev/zero > \"$0/.filler\" && exec \"$@\"";
    return {"/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c", script, folder.string()};
}

/// What InChild returns when the child could not get its disk.
constexpr int kNoDisk = 125;

namespace detail {
inline bool WriteText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}
}  // namespace detail

/// Runs `body` in a child process in which `folder` (which must exist) lies
/// on an empty disk of `size` bytes; the child's exit status is what `body`
/// returns (kNoDisk when there was no disk), -1 when it did not exit.
inline int InChild(const std::filesystem::path& folder, std::size_t size, const std::function<int()>& body)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        // One thread here: a user namespace may be made.
        if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
            ::_exit(kNoDisk);
        if (uid != 0
            && !(detail::WriteText("/proc/self/setgroups", "deny")
                 && detail::WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
                 && detail::WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
            ::_exit(kNoDisk);
        const std::string options = "size=" + std::to_string(size);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit(kNoDisk);
        const int result = body();
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The free pages of the disk that holds `folder`.
inline long FreePages(const std::filesystem::path& folder)
{
    struct statvfs disk = {};
    if (::statvfs(folder.c_str(), &disk) != 0)
        return -1;
    return static_cast<long>(disk.f_bavail * disk.f_frsize / kPage);
}

/// Takes room on the disk of `folder` with the file `filler` until `pages`
/// pages are free; false when it could not.
inline bool LeaveFree(const std::filesystem::path& filler, long pages)
{
    const long take = FreePages(filler.parent_path()) - pages;
    if (take < 0)
        return false;
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> page(kPage, 'f');
    bool ok = true;
    for (long n = 0; n < take && ok; ++n)
        ok = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    return ::close(fd) == 0 && ok && FreePages(filler.parent_path()) == pages;
}
}  // namespace fulldisk
