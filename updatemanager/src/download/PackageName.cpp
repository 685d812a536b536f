/*
 * Turns a download address into the file name its package is stored under: the path's last
 * segment, taken after Poco decodes the URL, and refused when it could name a folder or step
 * outside the downloads folder. A segment longer than kLongestPackageName goes through shortened,
 * which keeps its start and extension and inserts a hash mark so that long names sharing a start
 * still differ.
 */
#include "PackageName.h"

#include "DownloadConfirmation.h"

#include <Poco/Exception.h>
#include <Poco/MD5Engine.h>
#include <Poco/URI.h>

#include <climits>
#include <string>

namespace Tembrix {
namespace UpdateManager {
namespace {
// Ties the package-name limit to NAME_MAX less the confirmation's extension and temporary suffix,
// so changing either constant breaks the build instead of letting a confirmation's temporary name
// exceed NAME_MAX.
static_assert(kLongestPackageName
                  == NAME_MAX - std::char_traits<char>::length(DownloadConfirmation::kConfirmExtension)
                      - std::char_traits<char>::length(DownloadConfirmation::kTemporarySuffix),
              "a package's confirmation must fit beside it");
constexpr std::size_t kLongestKeptExtension = 16;
constexpr std::size_t kMarkDigits = 8;
const char* const kMarkHead = "~";

bool continuesACharacter(char byte)
{
    // The second and later bytes of a UTF-8 character: 10xxxxxx.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Called only for names longer than kLongestPackageName, so name[kept] below is always inside the
// string.
std::string shortened(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // Example: a 300-byte name ending in ".pkg" keeps ".pkg" (4 bytes, within 16); a last dot 20
    // bytes from the end keeps no extension at all.
    const std::string extension =
        dot != std::string::npos && name.size() - dot <= kLongestKeptExtension ? name.substr(dot) : std::string();
    Poco::MD5Engine md5;
    md5.update(name);
    const std::string mark = kMarkHead + Poco::DigestEngine::digestToHex(md5.digest()).substr(0, kMarkDigits);
    // With ".pkg", kept = 236 - 9 ("~" plus 8 hex digits) - 4 = 223, giving a result of exactly
    // 236 bytes, or fewer after the step below.
    std::size_t kept = kLongestPackageName - mark.size() - extension.size();
    // Moves the cut back while it would fall on a continuation byte, so the kept start ends on a
    // whole UTF-8 character.
    while (kept > 0 && continuesACharacter(name[kept]))
        --kept;
    return name.substr(0, kept) + mark + extension;
}
}  // namespace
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
    // With no "/" in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // taken.
    const std::string segment = path.substr(path.rfind('/') + 1);
    if (segment.empty() || segment == "." || segment == ".."
        || segment.find_first_of(std::string("\\\0", 2)) != std::string::npos)
        return false;
    name = segment.size() > kLongestPackageName ? shortened(segment) : segment;
    return true;
}
}  // namespace UpdateManager
}  // namespace Tembrix
