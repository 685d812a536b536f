/*
 * Gives a test a small disk of its own. InChild forks; the child enters a new mount namespace (and
 * a user namespace when not root), mounts a tmpfs of the asked size on the folder and runs the
 * body there, so the mount ends with the child. FreePages reads the room left on a disk in whole
 * 4096-byte pages, and LeaveFree fills that disk with one file, page by page, until the asked
 * number of pages remain.
 */
#include "FullDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace fulldisk {
namespace {
bool WriteText(const char* path, const std::string& text)
{
    // No O_CREAT: only files that already exist, such as the /proc maps, can be written; a short
    // write counts as failure.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}
}  // namespace

int InChild(const std::filesystem::path& folder, std::size_t size, const std::function<int()>& body)
{
    // Read in the parent: once the child unshares its user namespace, its ids stay unmapped until
    // the maps below are written.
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
        // The kernel requires setgroups to be denied before an unprivileged process writes
        // gid_map; the maps make the caller root inside, which the mounts need.
        if (uid != 0
            && !(WriteText("/proc/self/setgroups", "deny")
                 && WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
                 && WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
            ::_exit(kNoDisk);
        const std::string options = "size=" + std::to_string(size);
        // Making every mount private first keeps the tmpfs from propagating to the parent's
        // namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit(kNoDisk);
        const int result = body();
        // _exit skips stdio's flush at exit, so the body's buffered output is flushed here.
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    // Retries a wait cut short by a signal.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal, like a failed wait, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long FreePages(const std::filesystem::path& folder)
{
    struct statvfs disk = {};
    if (::statvfs(folder.c_str(), &disk) != 0)
        return -1;
    // Bytes free to unprivileged writers, in whole pages rounded down: 10 blocks of 4096 bytes
    // give 10.
    return static_cast<long>(disk.f_bavail * disk.f_frsize / kPage);
}

bool LeaveFree(const std::filesystem::path& filler, long pages)
{
    // With 30 pages free and 5 wanted, 25 pages are appended; a failed FreePages makes take
    // negative.
    const long take = FreePages(filler.parent_path()) - pages;
    if (take < 0)
        return false;
    // O_APPEND lets another call extend the same filler file.
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> page(kPage, 'f');
    bool ok = true;
    for (long n = 0; n < take && ok; ++n)
        ok = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    // The final check is exact: any other change in the disk's free room while filling makes it
    // false.
    return ::close(fd) == 0 && ok && FreePages(filler.parent_path()) == pages;
}
}  // namespace fulldisk
