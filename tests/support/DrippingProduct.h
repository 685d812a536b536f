// A product on the scripted HTTP server whose package drips a byte at a
// time, so an updater started for it shows its window in a download that
// lasts: its description (size and MD5 of the package) and the package.
// Header only.
#pragma once

#include "TestHttpServer.h"

#include <Poco/MD5Engine.h>

#include <cstdlib>
#include <string>

namespace dripping {
/// The package's size; at kDripMs a byte it lasts over half an hour.
constexpr std::size_t kPackageBytes = 10000;
constexpr int kDripMs = 200;

/// Serves product `sku` on server and points the updater's resources
/// server (VYR7391_RESOURCES_SERVER) at it.
inline void serveProduct(TestHttpServer& server, const std::string& sku)
{
    std::string bytes(kPackageBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7919 % 251);
    Poco::MD5Engine md5;
    md5.update(bytes);
    TestHttpServer::Answer package;
    package.body = bytes;
    package.dripMs = kDripMs;
    server.set("/dl/Product.dmg", package);
    TestHttpServer::Answer description;
    description.body = R"({"total": 1, "resources": [{"product_sku": ")" + sku
        + R"(", "name": "Product", "permalink": ")" + server.url("/dl/Product.dmg")
        + R"(", "version": "2.1.0", "resources_site_link": "S", "size": )" + std::to_string(bytes.size())
        + R"(, "checksum": ")" + Poco::DigestEngine::digestToHex(md5.digest()) + R"("}]})";
    server.set("/api/resources/soft/" + sku + "/mac/latest", description);
    setenv("VYR7391_RESOURCES_SERVER", server.hostAndPort().c_str(), 1);
}
}  // namespace dripping
