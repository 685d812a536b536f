/*
 * Maps each Location symbol to its folder text. Machine folders come from vyr::fixedPath, and user
 * folders from ExpandHome, which reads HOME at each call and expands only a leading "~".
 */
#include "Locations.h"

#include "FixedPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Tembrix {
std::string ExpandHome(const std::string& path)
{
    if (path.empty() || path.front() != '~')
        return path;
    const char* home = std::getenv("HOME");
    if (home == nullptr)
        return path;
    // Example: "~/Desktop/" with HOME "/h" drops the "~" and gives "/h/Desktop/".
    return std::string(home) + path.substr(1);
}

bool GetLocation(Location location, std::string& folder)
{
    switch (location)
    {
    case DataFolder:
        folder = vyr::fixedPath("/Library/");
        return true;
    case ProgramFiles86:
    case ProgramFiles64:
        folder.clear();
        return true;
    case Desktop:
        folder = ExpandHome("~/Desktop/");
        return true;
    case Downloads:
    {
        folder = ExpandHome("~/Downloads/");
        // A "~" still in front means HOME is unset, so nothing is created. A failed creation is
        // caught in ec, and the folder text is returned anyway.
        if (folder.front() != '~')
        {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
        }
        return true;
    }
    case UserHome:
        folder = ExpandHome("~/");
        return true;
    case Root:
        folder = vyr::fixedPath("/");
        return true;
    }
    return false;
}
}  // namespace Tembrix
