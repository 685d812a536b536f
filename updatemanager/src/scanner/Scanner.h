// The installed-product scanner: a definition file lists the known products
// with rules that say where to look for each; scanning asks a product's
// finders for its installed version. Logs on the local channel; never throws.
#pragma once

#include "FileVersionFinder.h"

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

#include <map>
#include <string>
#include <utility>

namespace Tembrix {
namespace UpdateManager {
class Scanner
{
public:
    explicit Scanner(boost::filesystem::path definition);

    /// Reads the definition file ({"scanner": [{"name", "sku", "rules"}...]})
    /// and adds its products; false when it is missing or unreadable, or
    /// when no path is given (an empty one, logged as information).
    bool Load(boost::filesystem::path definition);
    bool IsInitialized() const { return mInitialized; }
    bool HasDefinition(const std::string& sku) const { return mProducts.count(sku) != 0; }
    /// Turns `rules` ("file" or "regkey" rule objects) into finders of `sku`.
    void AddProduct(const std::string& sku, const boost::property_tree::ptree& rules);
    /// (SKU, installed version) when found, two empty texts otherwise.
    std::pair<std::string, std::string> Scan(const std::string& sku) const;
    /// SKU to installed version of every product found.
    std::map<std::string, std::string> Scan() const;

private:
    std::map<std::string, VersionFinderSet> mProducts;
    bool mInitialized = false;
};
}  // namespace UpdateManager
}  // namespace Tembrix
