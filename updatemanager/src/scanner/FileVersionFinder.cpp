#include "FileVersionFinder.h"

#include "Locations.h"

namespace Tembrix
{
namespace UpdateManager
{
std::string FileVersionFinder::ReplaceKnownLocation(std::string path)
{
    if (path.empty() || path.front() != '<')
        return path;
    const std::string::size_type close = path.find('>');
    if (close == std::string::npos)
        return path;
    const std::string tag = path.substr(0, close + 1);
    Location location;
    if (tag == "<pf86>")
        location = ProgramFiles86;
    else if (tag == "<pf64>")
        location = ProgramFiles64;
    else if (tag == "<data>")
        location = DataFolder;
    else if (tag == "<user>")
        location = UserHome;
    else
        return path;
    std::string folder;
    if (GetLocation(location, folder))
        path.replace(0, tag.size(), folder);
    return path;
}
} // namespace UpdateManager
} // namespace Tembrix
