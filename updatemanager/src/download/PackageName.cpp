#include "PackageName.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <cctype>

namespace Tembrix {
namespace UpdateManager {
bool PackageFileName(const std::string& address, std::string& name)
{
    name.clear();
    std::string text = address;
    // An address without scheme is an HTTP address, as the downloader reads it.
    if (text.find("://") == std::string::npos)
        text = "http://" + text;
    std::string path;
    try
    {
        path = Poco::URI(text).getPath();
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
    const std::string segment = path.substr(path.rfind('/') + 1);
    if (segment.empty() || segment == "." || segment == ".."
        || segment.find_first_of(std::string("\\\0", 2)) != std::string::npos)
        return false;
    name = segment;
    return true;
}
}  // namespace UpdateManager
}  // namespace Tembrix
