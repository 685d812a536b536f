// libFuzzer target: any bytes as the resources server's answer. The answer
// goes the way the updater takes it: the size and nesting check, the JSON
// parser (only for an answer the check accepts), the resource count, the
// product description, its version and system bounds, the package file name
// and the address as the log shows it. Nothing may read or write outside
// its buffers, overflow the stack or throw out of these steps, and the
// logged address must never hold the password it was given.
#include "JsonAnswer.h"
#include "LogText.h"
#include "PackageName.h"
#include "ProductDescription.h"
#include "ProductResources.h"

#include <boost/log/core.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {
namespace um = Tembrix::UpdateManager;

const char* const kSeeds[] = {
    R"({"total": 1, "resources": [{"product_sku": "VYR-7391", "name": "Product", "permalink":
        "http://kim:S3cr3t@h/dl/Product.dmg?token=x", "version": "2.1.0.4", "links": {"product_page":
        {"href": "http://h/p"}}, "platform_min_version": "10.8", "platform_max_version": "10.10",
        "size": "307200", "checksum": "0123456789abcdef0123456789abcdef"}]})",
    R"({"total": "1", "resources": [{"product_sku": "VYR-7391", "name": "a\nb", "permalink": "kim:p%40ss@h/x.dmg",
        "version": "1.2", "resources_site_link": "S", "size": 12}]})",
    R"({"total": 2, "resources": [{"product_sku": "VYR-7391"}]})",
    R"([[[[[[[[[[[[[[[[["a"]]]]]]]]]]]]]]]]])",
};

// The user information of an address (from its "scheme://", or its start,
// to the last "@" before the first "/", "?" or "#") holds no ":", so no
// password.
bool userInfoHasNoPassword(const std::string& address)
{
    std::size_t start = 0;
    const std::size_t marker = address.find("://");
    if (marker != std::string::npos && marker > 0 && address.find_first_of("/?#") > marker)
    {
        bool scheme = true;
        for (std::size_t i = 0; i < marker; ++i)
            scheme = scheme
                && (std::isalnum(static_cast<unsigned char>(address[i])) || address[i] == '+' || address[i] == '-'
                    || address[i] == '.');
        if (scheme)
            start = marker + 3;
    }
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::size_t at = end > start ? address.rfind('@', end - 1) : std::string::npos;
    return at == std::string::npos || at < start || address.find(':', start) > at;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The records and the factory's messages are of no interest here.
    boost::log::core::get()->set_logging_enabled(false);
    std::cout.rdbuf(nullptr);
    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
    {
        int n = 0;
        for (const char* seed : kSeeds)
            std::ofstream(std::filesystem::path(dir) / ("seed-answer-" + std::to_string(n++)), std::ios::binary)
                << seed;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    boost::property_tree::ptree tree;
    const bool acceptable = um::CheckAnswerShape(text) == um::AnswerShape::Acceptable;
    if (!um::ParseJsonAnswer(text, tree))
        return 0;
    if (!acceptable)
    {
        std::fprintf(stderr, "product description fuzz: a refused answer was parsed\n");
        std::abort();
    }
    um::ProductResources resources(tree);
    if (!resources.IsValidResources())
        return 0;
    const boost::property_tree::ptree& properties = resources.GetProductProperties();
    um::ProductDescription description;
    um::ProductDescriptionFactory factory;
    if (!factory.Create(properties.get<std::string>("product_sku", ""), "not_installed", properties, description))
        return 0;
    (void)um::ProductDescription::StringVersionToInt(description.mVersion);
    (void)description.IsOsSupported();
    std::string name;
    (void)um::PackageFileName(description.mPermalink, name);
    const std::string shown = Tembrix::stlutils::hide_url_credentials(description.mPermalink);
    if (!userInfoHasNoPassword(shown) || Tembrix::stlutils::hide_url_credentials(shown) != shown)
    {
        std::fprintf(stderr, "product description fuzz: the shown address keeps a password\n");
        std::abort();
    }
    return 0;
}
