/*
 * Checks a resources answer by matching its "total" field against the number of entries under
 * "resources", and keeps a copy of the first entry only when they agree. CreatePath builds the
 * request path, and Show prints the kept tree recursively with one space of indent per level.
 */
#include "ProductResources.h"

#include "Log.h"

#include <boost/property_tree/exceptions.hpp>

#include <iostream>

namespace Tembrix {
namespace UpdateManager {
namespace trivial = boost::log::trivial;

ProductResources::ProductResources(boost::property_tree::ptree& answer)
{
    Init(answer);
}

void ProductResources::Init(boost::property_tree::ptree& answer)
{
    try
    {
        // A missing key throws ptree_bad_path and a non-integer total throws ptree_bad_data; the
        // handlers below only log these, so mValidResources stays false.
        const int total = answer.get<int>("total");
        const boost::property_tree::ptree& list = answer.get_child("resources");
        const std::size_t count = list.size();
        // An empty list only logs a warning, whatever total says: total 0 with no entries still
        // leaves the resources invalid.
        if (count == 0)
        {
            BOOST_LOG_SEV(resources::get(), trivial::warning) << "Resource is empty";
        }
        else if (total >= 0 && count == static_cast<std::size_t>(total))
        {
            // Reached only when total is non-negative and equals the entry count, e.g. total 2
            // with two entries; total 3 with two entries, or a negative total, goes to the error
            // branch instead.
            mValidResources = true;
            BOOST_LOG_SEV(resources::get(), trivial::debug) << "Parsing " << total << " resources";
            // front() has an element here because count is non-zero; only that element's value is
            // copied, and its key is dropped.
            mProductProperties = list.front().second;
        }
        else
        {
            BOOST_LOG_SEV(resources::get(), trivial::error) << "Invalid resources: "
                                                            << "got " << count << " while "
                                                            << "total indicates " << total;
        }
    }
    catch (const boost::property_tree::ptree_bad_path& e)
    {
        BOOST_LOG_SEV(resources::get(), trivial::error) << "Ptree bad path exception: " << e.what();
    }
    catch (const boost::property_tree::ptree_bad_data& e)
    {
        BOOST_LOG_SEV(resources::get(), trivial::error) << "Ptree bad data exception: " << e.what();
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(resources::get(), trivial::error) << "STD exception " << e.what();
    }
    catch (...)
    {
        BOOST_LOG_SEV(resources::get(), trivial::error) << "unknown exception";
    }
}

std::string ProductResources::CreatePath(std::string sku, std::string platform, std::string version)
{
    return "/api/resources/soft/" + sku + "/" + platform + "/" + version;
}

void ProductResources::Show() const
{
    Show("", mProductProperties, 0);
}

void ProductResources::Show(const std::string& key, const boost::property_tree::ptree& tree, int depth)
{
    // Each node prints its key and data, then its children one level deeper, then a closing brace
    // at its own indent.
    const std::string indent(static_cast<std::size_t>(depth), ' ');
    std::cout << indent << "+" << key << " : " << tree.data() << " {" << std::endl;
    for (const auto& child : tree)
        Show(child.first, child.second, depth + 1);
    std::cout << indent << "}" << std::endl;
}
}  // namespace UpdateManager
}  // namespace Tembrix
