// Test tool: a child process whose folder lies on a small disk of its own.
// The child runs in a mount namespace of its own (a user namespace too when
// the tests do not run as root), where a tmpfs of the given size is mounted
// on the folder; the disk goes with the child, and the folder seen from
// outside stays as it was. Either a program is started that way (Prefix),
// or the test's own process forks and runs a function there (InChild).
#pragma once

#include <unistd.h>

#include <cstddef>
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

/// Runs `body` in a child process in which `folder` (which must exist) lies
/// on an empty disk of `size` bytes; the child's exit status is what `body`
/// returns (kNoDisk when there was no disk), -1 when it did not exit.
int InChild(const std::filesystem::path& folder, std::size_t size, const std::function<int()>& body);

/// The free pages of the disk that holds `folder`.
long FreePages(const std::filesystem::path& folder);

/// Takes room on the disk of `folder` with the file `filler` until `pages`
/// pages are free; false when it could not.
bool LeaveFree(const std::filesystem::path& filler, long pages);
}  // namespace fulldisk
