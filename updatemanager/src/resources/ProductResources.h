// The resources server's answer for one product, and the request path.
//
// Request: GET <host> + CreatePath(sku, "mac", "latest"). Answer: a JSON
// object whose "total" gives the number of elements of "resources"; only
// the first resource is read (see ProductDescriptionFactory).
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace Tembrix {
namespace UpdateManager {
class ProductResources
{
public:
    /// Reads `answer`; never throws, logs why an answer is not valid on the
    /// resources channel. Any thread.
    explicit ProductResources(boost::property_tree::ptree& answer);

    bool IsValidResources() const { return mValidResources; }
    /// The first resource; empty unless the answer is valid.
    const boost::property_tree::ptree& GetProductProperties() const { return mProductProperties; }

    /// "/api/resources/soft/" + sku + "/" + platform + "/" + version.
    static std::string CreatePath(std::string sku, std::string platform, std::string version);

    /// Prints the first resource's tree to standard output (debugging aid).
    void Show() const;

private:
    void Init(boost::property_tree::ptree& answer);
    static void Show(const std::string& key, const boost::property_tree::ptree& tree, int depth);

    bool mValidResources = false;
    boost::property_tree::ptree mProductProperties;
};
}  // namespace UpdateManager
}  // namespace Tembrix
