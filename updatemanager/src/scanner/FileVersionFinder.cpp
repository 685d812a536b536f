/*
 * Finds where an installed product lives and reads its bundle version. FileVersionFinder expands a
 * leading location tag once, at construction, and reads the bundle's CFBundleVersion on each Get.
 * RegKeyVersionFinder only splits its key path and reports nothing. VersionFinderSet asks its
 * finders in order until one of them reads a version.
 */
#include "FileVersionFinder.h"

#include "BundleInfo.h"
#include "Locations.h"
#include "Log.h"
#include "StlUtils.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdlib>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;
const char* const kUnknownVersion = "unknown";
}  // namespace

std::string FileVersionFinder::ReplaceKnownLocation(std::string path)
{
    // Only a path that starts with '<' and contains a '>' is examined; "<pf64" without a closing
    // bracket comes back unchanged.
    if (path.empty() || path.front() != '<')
        return path;
    const std::string::size_type close = path.find('>');
    if (close == std::string::npos)
        return path;
    // The tag keeps both brackets, so "<data>/x/y" yields the tag "<data>", and "/x/y" stays after
    // the folder that replaces it.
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
    // When GetLocation fails, the path keeps its tag, and the existence check later runs on that
    // unreplaced text.
    if (GetLocation(location, folder))
        path.replace(0, tag.size(), folder);
    return path;
}

FileVersionFinder::FileVersionFinder(const std::string& path)
    : mPath(ReplaceKnownLocation(path))
{}

bool FileVersionFinder::Get(std::string& version, bool& found) const
{
    boost::system::error_code ec;
    // The error_code overload keeps exists from throwing; an error reads as not found.
    found = boost::filesystem::exists(mPath, ec);
    if (!found || !SharedObject::GetBundleVersionMac(mPath, version))
        return false;
    BOOST_LOG_SEV(local::get(), trivial::info) << "FileVersion: Found version " << version << " for item " << mPath;
    return true;
}

RegKeyVersionFinder::RegKeyVersionFinder(const std::wstring& keyPath, const std::wstring& valueName,
                                         const std::wstring& third)
    : mValueName(valueName)
    , mThird(third)
{
    // Splits at the last slash or backslash: "A\B\C" gives folder "A\B" and name "C"; with no
    // separator, both hold the whole path.
    const std::size_t separator = keyPath.find_last_of(L"/\\");
    mKeyFolder = separator == std::wstring::npos ? keyPath : keyPath.substr(0, separator);
    mKeyName = separator == std::wstring::npos ? keyPath : keyPath.substr(separator + 1);
}

bool RegKeyVersionFinder::Get(std::string&, bool& found) const
{
    found = false;
    return false;
}

bool VersionFinderSet::Get(std::string& version, bool& found) const
{
    found = false;
    // Preset so that a caller still gets a text when no finder reads a version.
    version = kUnknownVersion;
    for (const auto& finder : mFinders)
    {
        bool present = false;
        const bool read = finder->Get(version, present);
        // Presence builds up across every finder tried, including finders whose version read
        // failed.
        found = found || present;
        if (read)
            return true;
    }
    BOOST_LOG_SEV(local::get(), trivial::info) << "VersionFinderSet: Didn't find any version number.";
    return false;
}
}  // namespace UpdateManager

namespace SharedObject {
namespace {
// Bytes of the version buffer, its terminator included.
constexpr std::size_t kVersionBufferSize = 30;

bool toNumber(const std::string& part, unsigned long& value)
{
    // errno is cleared first because strtoul sets ERANGE on overflow but never resets it.
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(part.c_str(), &end, 10);
    // False when no digit was read ("x1") or the value overflowed; characters after the digits are
    // accepted, so "3b" reads as 3.
    return end != part.c_str() && errno != ERANGE;
}
}  // namespace

bool GetBundleVersionMac(const std::string& bundlePath, std::string& version)
{
    std::string text;
    // Text of kVersionBufferSize bytes or more is refused, so at most 29 characters are parsed.
    if (!vyr::macos::ReadBundleString(bundlePath, "CFBundleVersion", text) || text.size() >= kVersionBufferSize)
        return false;
    std::vector<std::string> parts;
    stlutils::tokenize(text, parts, ".");
    if (parts.size() < 3)
        return false;
    unsigned long numbers[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!toNumber(parts[static_cast<std::size_t>(i)], numbers[i]))
            return false;
    // Printing the parsed numbers again drops leading zeros and any trailing text in each part.
    version = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
    if (parts.size() > 3)
    {
        unsigned long fourth = 0;
        if (!toNumber(parts[3], fourth))
            return false;
        version += "." + std::to_string(fourth);
    }
    return true;
}
}  // namespace SharedObject
}  // namespace Tembrix
