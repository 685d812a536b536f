// Test tool: a child process whose folder lies on a small disk of its own.
// The child runs in a mount namespace of its own (unshare; a user namespace
// too when the tests do not run as root), where a tmpfs of the given size,
// filled to the given bytes, is mounted on the folder; the disk goes with
// the child, and the folder seen from outside stays as it was.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace fulldisk {
/// The words to put before a program so that it runs with `folder` (which
/// must exist) on a disk of `size` bytes of which `filled` are taken.
inline std::vector<std::string> Prefix(const std::filesystem::path& folder, std::size_t size, std::size_t filled)
{
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(size) + " tmpfs \"$0\" && head -c "
        + std::to_string(filled) + " /dev/zero > \"$0/.filler\" && exec \"$@\"";
    return {"/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c", script, folder.string()};
}
}  // namespace fulldisk
