// Test tool: a child process that may not write a folder, whoever runs the
// tests. Root writes anywhere, so when the tests run as root the child runs
// as "nobody" (setpriv) and reaches the folder through the test's root,
// which is opened for passing through; otherwise it runs as the test's own
// user. Either way the folder is made read-only for everyone.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace unprivileged {
/// The words to put before a program so that it runs without root's rights.
inline std::vector<std::string> Prefix()
{
    if (::geteuid() != 0)
        return {};
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

/// Lets the unprivileged user pass through the test's root (and read what
/// the tests make inside it, made with the usual mask) when that is "nobody".
inline void OpenTheTestRoot()
{
    if (::geteuid() == 0)
        std::filesystem::permissions(std::getenv("VYR7391_ROOT"), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
}

/// Makes `folder` read-only (it may still be listed and passed through).
inline void MakeReadOnly(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    fs::permissions(folder,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
                        | fs::perms::others_read | fs::perms::others_exec);
}

/// Gives the test's user back the right to write every folder under
/// `folder`, so that the test root can be removed.
inline void MakeWritableAgain(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec)))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}
}  // namespace unprivileged
