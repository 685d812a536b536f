// Version finders: each looks for one installed object of a product and
// reads its version.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tembrix {
namespace UpdateManager {
class VersionFinder
{
public:
    virtual ~VersionFinder() = default;
    /// `found` tells whether the finder's object is present; the result
    /// whether a version was read into `version`. Any thread.
    virtual bool Get(std::string& version, bool& found) const = 0;
};

/// An installed bundle, whose version comes from its information dictionary.
class FileVersionFinder : public VersionFinder
{
public:
    /// `path` may begin with a known-location tag.
    explicit FileVersionFinder(const std::string& path);
    bool Get(std::string& version, bool& found) const override;
    const std::string& GetPath() const { return mPath; }

    /// `path` with a leading known-location tag ("<pf86>", "<pf64>", "<data>",
    /// "<user>", exact case) replaced by the location's folder; the rest of
    /// the path follows unchanged. Any other path is returned as it is.
    /// Any thread.
    static std::string ReplaceKnownLocation(std::string path);

private:
    std::string mPath;
};

/// A registry value; there is no registry on this platform, so it never
/// finds anything.
class RegKeyVersionFinder : public VersionFinder
{
public:
    RegKeyVersionFinder(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& third);
    bool Get(std::string& version, bool& found) const override;

private:
    std::wstring mKeyFolder;
    std::wstring mKeyName;
    std::wstring mValueName;
    std::wstring mThird;
};

/// The finders of one product, asked in order.
class VersionFinderSet : public VersionFinder
{
public:
    void Add(std::unique_ptr<VersionFinder> finder) { mFinders.push_back(std::move(finder)); }
    std::size_t Count() const { return mFinders.size(); }
    /// "unknown" and not found at first; found as soon as one finder finds
    /// its object; true with the version of the first finder that reads one.
    bool Get(std::string& version, bool& found) const override;

private:
    std::vector<std::unique_ptr<VersionFinder>> mFinders;
};
}  // namespace UpdateManager

namespace SharedObject {
/// Reads a bundle's "CFBundleVersion" and normalises it to three or four
/// decimal parts ("01.2.03" gives "1.2.3"); false when it is missing, longer
/// than 29 bytes, has fewer than three parts or a part without leading
/// digits (`version` keeps three parts when only the fourth fails).
bool GetBundleVersionMac(const std::string& bundlePath, std::string& version);
}  // namespace SharedObject
}  // namespace Tembrix
