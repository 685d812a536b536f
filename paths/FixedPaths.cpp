/*
 * Builds per-user paths from the environment on each call. The root is VYR7391_ROOT when it is
 * non-empty, else XDG_DATA_HOME plus vyr7391v when that is absolute, else HOME (or /tmp) plus
 * .local/share/vyr7391v.
 */
#include "FixedPaths.h"

#include <cstdlib>

namespace vyr {
std::string fixedRoot()
{
    auto stripSlash = [](std::string s) {
        // Stops at one character, so "/" stays "/" while "/data//" becomes "/data".
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    };
    if (const char* root = std::getenv("VYR7391_ROOT"); root != nullptr && *root != '\0')
        return stripSlash(root);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return stripSlash(std::string(xdg) + "/vyr7391v");
    const char* home = std::getenv("HOME");
    return stripSlash(std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.local/share/vyr7391v");
}

std::string fixedPath(const std::string& machinePath)
{
    if (machinePath.empty() || machinePath.front() != '/')
        return machinePath;
    return fixedRoot() + machinePath;
}
}  // namespace vyr
