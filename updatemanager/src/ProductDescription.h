// One product as known locally and as offered by the resources server.
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <string>

namespace Tembrix {
namespace UpdateManager {
/// Plain record copied by value; a default record has every text empty and
/// a size of 0.
struct ProductDescription
{
    std::string mLocalVersion;            ///< installed version, or "not_installed"
    std::string mName;                    ///< product name ("name")
    std::string mSku;                     ///< product identifier, key of every product map
    std::string mVersion;                 ///< latest version ("version")
    std::string mPermalink;               ///< address of the installer package ("permalink")
    std::string mProductPage;             ///< product page link; stored only
    std::string mPlatformMinVersion;      ///< lowest supported system version, empty: no bound
    std::string mPlatformMaxVersion;      ///< highest supported system version, empty: no bound
    std::string mPlatformDisplayVersion;  ///< supported systems as shown to users; stored only
    std::uint64_t mSize = 0;              ///< expected package size in bytes, 0: unknown
    std::string mChecksum;                ///< expected MD5 digest as hexadecimal text, empty: unknown

    /// Version number of a version text: four 16-bit parts from the top
    /// (1.2 is 1.2.0.0; parts after the fourth are ignored); 0 when the text
    /// holds fewer than two parts or a part that is empty, not a decimal
    /// number of 0..65535 (an optional leading "+" is accepted) . Any thread.
    static std::uint64_t StringVersionToInt(const std::string& version);

    /// True when the running system's version (see SystemVersion.h) lies
    /// within the bounds; an unreadable system version passes. Any thread.
    bool IsOsSupported() const;
};

/// Turns the first resource of the server's answer into a description.
class ProductDescriptionFactory
{
public:
    virtual ~ProductDescriptionFactory() = default;

    /// Fills `output` from `resource` when its "product_sku" equals `sku`
    /// exactly and every required key is there; returns false otherwise
    /// (then `output` may be partly filled and is to be discarded). A failure
    /// writes its reason to standard output. Any thread.
    virtual bool Create(const std::string& sku, std::string localVersion, const boost::property_tree::ptree& resource,
                        ProductDescription& output);
};
}  // namespace UpdateManager
}  // namespace Tembrix
