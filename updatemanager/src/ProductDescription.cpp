/*
 * Turns version texts into comparable numbers and a server resource into a ProductDescription.
 * StringVersionToInt packs up to four dotted parts into one 64-bit value. IsOsSupported uses that
 * value to compare the running system's version, read through the provider of SystemVersion.h,
 * with the record's bounds. Create fills a record from a property tree after checking its SKU.
 */
#include "ProductDescription.h"

#include "SystemVersion.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>

#include <iostream>
#include <vector>

namespace Tembrix {
namespace UpdateManager {
namespace {
// A part of a version text: decimal digits with an optional leading "+",
// at most 65535. A sign "-" is refused: a negative part is no version.
bool readVersionPart(const std::string& text, std::uint64_t& part)
{
    // boost::lexical_cast to an unsigned type takes a leading "-" and wraps the value, so "-1"
    // would read as 65535; the sign is refused before the cast.
    if (text.empty() || text.front() == '-')
        return false;
    try
    {
        // Casting to 16 bits throws for anything above 65535 or with any other character, such as
        // "65536" or "1a", and the catch turns that into false.
        part = boost::lexical_cast<std::uint16_t>(text);
        return true;
    }
    catch (const boost::bad_lexical_cast&)
    {
        return false;
    }
}

// A whole number of decimal digits that fits 64 bits; anything else is 0.
std::uint64_t readSize(const std::string& text)
{
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests whether value * 10 + digit would exceed UINT64_MAX without overflowing: for
        // "18446744073709551616" the last digit finds 1844674407370955161 > (UINT64_MAX - 6) / 10
        // = 1844674407370955160, so the size is 0.
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}
}  // namespace

std::uint64_t ProductDescription::StringVersionToInt(const std::string& version)
{
    std::vector<std::string> parts;
    boost::algorithm::split(parts, version, [](char c) { return c == '.'; });
    // A single part is refused, so "7" and an empty text give 0, the same value as an unreadable
    // text.
    if (parts.size() < 2)
        return 0;
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        std::uint64_t part = 0;
        // Parts past the end read as 0 and parts past the fourth are never read, so "1.2" gives 1
        // << 48 | 2 << 32.
        if (i < parts.size() && !readVersionPart(parts[i], part))
            return 0;
        result = (result << 16) | part;
    }
    return result;
}

bool ProductDescription::IsOsSupported() const
{
    int major = 0, minor = 0, fix = 0;
    GetSystemVersionProvider().GetSystemVersion(major, minor, fix);
    const std::uint64_t system =
        StringVersionToInt(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(fix));
    // A uname failure leaves 0.0.0, which packs to 0, as does a part above 65535; either one
    // passes every bound.
    if (system == 0)
        return true;
    bool supported = true;
    // An unreadable minimum packs to 0 and so sets no lower bound.
    if (!mPlatformMinVersion.empty())
        supported = system >= StringVersionToInt(mPlatformMinVersion);
    if (!mPlatformMaxVersion.empty())
        supported = supported && StringVersionToInt(mPlatformMaxVersion + "." + "65535") >= system;
    return supported;
}

bool ProductDescriptionFactory::Create(const std::string& sku, std::string localVersion,
                                       const boost::property_tree::ptree& resource, ProductDescription& output)
{
    try
    {
        // A get without a default throws when the key is missing, which lands in the catch below;
        // a different SKU returns false before output is touched.
        if (resource.get<std::string>("product_sku") != sku)
            return false;
        output.mSku = sku;
        output.mLocalVersion = std::move(localVersion);
        output.mName = resource.get<std::string>("name");
        output.mPermalink = resource.get<std::string>("permalink");
        output.mVersion = resource.get<std::string>("version");
        const auto page = resource.get_optional<std::string>("links.product_page.href");
        // An absent or empty product page link falls back to "resources_site_link", which is then
        // required.
        output.mProductPage = page && !page->empty() ? *page : resource.get<std::string>("resources_site_link");
        output.mPlatformMinVersion = resource.get<std::string>("platform_min_version", "");
        output.mPlatformMaxVersion = resource.get<std::string>("platform_max_version", "");
        output.mPlatformDisplayVersion = resource.get<std::string>("platform_display_version", "");
        // An absent, non-numeric or oversized size becomes 0, the unknown size.
        output.mSize = readSize(resource.get<std::string>("size", ""));
        output.mChecksum = resource.get<std::string>("checksum", "");
        return true;
    }
    catch (const std::exception& e)
    {
        std::cout << e.what() << std::endl;
        return false;
    }
}
}  // namespace UpdateManager
}  // namespace Tembrix
