// Reading of installed versions from the paths of a definition file.
#pragma once

#include <string>

namespace Tembrix
{
namespace UpdateManager
{
class FileVersionFinder
{
public:
    /// `path` with a leading known-location tag ("<pf86>", "<pf64>", "<data>",
    /// "<user>", exact case) replaced by the location's folder; the rest of
    /// the path follows unchanged. Any other path is returned as it is.
    /// Any thread.
    static std::string ReplaceKnownLocation(std::string path);
};
} // namespace UpdateManager
} // namespace Tembrix
