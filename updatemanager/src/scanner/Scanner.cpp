/*
 * Builds, from a JSON definition file, a map from each SKU to an ordered set of version finders,
 * and answers scans by asking those sets. Load parses the file and hands each product's rules to
 * AddProduct, which turns "file" and "regkey" rules into finders. The Scan overloads then query
 * one product or all of them, and report only products whose finders saw an installed object. The
 * constructor runs Load once and records its result.
 */
#include "Scanner.h"

#include "Log.h"
#include "Timing.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fstream>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;
namespace pt = boost::property_tree;

// Each byte becomes one wide character of the same value, so ASCII key paths come through
// unchanged.
std::wstring widen(const std::string& text)
{
    std::wstring wide;
    for (const char c : text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}
}  // namespace

Scanner::Scanner(boost::filesystem::path definition)
{
    mInitialized = Load(definition);
}

bool Scanner::Load(boost::filesystem::path definition)
{
    if (definition.empty())
    {
        // The updater's case: it updates the product it was started for.
        BOOST_LOG_SEV(local::get(), trivial::info)
            << "No scanner definition file: no product is looked for among the installed ones";
        return false;
    }
    boost::system::error_code ec;
    // With the error_code overload, an error while checking is treated like a missing file.
    if (!boost::filesystem::exists(definition, ec))
    {
        BOOST_LOG_SEV(local::get(), trivial::error)
            << "Could not find scanner definition file: " << definition.string();
        return false;
    }
    pt::ptree tree;
    try
    {
        std::ifstream in(definition.string());
        // A file that cannot be opened is thrown as a json_parser_error, so it reaches the same
        // handler as a parse error.
        if (!in)
            throw pt::json_parser_error("cannot open file", definition.string(), 0);
        pt::read_json(in, tree);
    }
    catch (const pt::ptree_error& e)
    {
        BOOST_LOG_SEV(local::get(), trivial::error)
            << " Caught exception while parsing json file " << definition.string() << " for the following reason:\n"
            << e.what();
        return false;
    }
    const auto products = tree.get_child_optional("scanner");
    if (!products)
    {
        BOOST_LOG_SEV(local::get(), trivial::error)
            << "'scanner' node not found in scanner definition file: No such node (scanner)";
        return true;
    }
    // Each product is read in its own try, so an entry missing "sku" or "rules" is skipped with a
    // warning while the others are still added; name is declared outside the try so that the
    // warning can name the product when only a later key fails.
    for (const auto& element : *products)
    {
        std::string name;
        try
        {
            name = element.second.get<std::string>("name");
            const std::string sku = element.second.get<std::string>("sku");
            const pt::ptree& rules = element.second.get_child("rules");
            AddProduct(sku, rules);
        }
        catch (const pt::ptree_error& e)
        {
            BOOST_LOG_SEV(local::get(), trivial::warning)
                << "Bad scanner definition for product '" << name << "': " << e.what();
        }
    }
    return true;
}

void Scanner::AddProduct(const std::string& sku, const pt::ptree& rules)
{
    // operator[] creates the set on first use, so a SKU listed twice has the second entry's
    // finders appended after the first's, and the count logged below includes both.
    VersionFinderSet& set = mProducts[sku];
    for (const auto& rule : rules)
    {
        // A rule is an object whose first child decides its kind; an empty rule has no child and
        // is skipped, and any children after the first are ignored.
        if (rule.second.empty())
            continue;
        const auto& first = *rule.second.begin();
        if (first.first == "file")
        {
            // A "file" rule's value is the bundle path, which may begin with a location tag.
            set.Add(std::make_unique<FileVersionFinder>(first.second.get_value<std::string>()));
        }
        else if (first.first == "regkey")
        {
            std::vector<std::string> texts;
            for (const auto& item : first.second)
                texts.push_back(item.second.get_value<std::string>());
            // Two or three strings are expected. With four or more, a finder is still built from
            // the first three after the warning; with fewer than two, the rule is dropped.
            if (texts.size() != 2 && texts.size() != 3)
                BOOST_LOG_SEV(local::get(), trivial::warning)
                    << "Missing a string in  RegkeyVersionFinder definition in json'" << first.first << "'";
            if (texts.size() < 2)
                continue;
            set.Add(std::make_unique<RegKeyVersionFinder>(widen(texts[0]), widen(texts[1]),
                                                          texts.size() == 3 ? widen(texts[2]) : std::wstring()));
        }
        else
        {
            BOOST_LOG_SEV(local::get(), trivial::warning) << "Could not add Unknown Rule '" << first.first << "'";
        }
    }
    BOOST_LOG_SEV(local::get(), trivial::info)
        << "Product " << sku << " has " << set.Count() << " rules to find the product";
}

std::pair<std::string, std::string> Scanner::Scan(const std::string& sku) const
{
    BOOST_LOG_SEV(local::get(), trivial::info) << "Searching for " << sku;
    std::pair<std::string, std::string> result;
    const auto found = mProducts.find(sku);
    if (found != mProducts.end())
    {
        std::string version;
        bool present = false;
        // Get's boolean result is not used: a product whose object is present counts as found even
        // when no version was read, and it is reported with the text Get left in version, which
        // starts as "unknown".
        found->second.Get(version, present);
        if (present)
            result = {sku, version};
    }
    BOOST_LOG_SEV(local::get(), trivial::info) << "Found " << result.first << "/" << result.second;
    return result;
}

std::map<std::string, std::string> Scanner::Scan() const
{
    CTiming timing("Complete Scan", true);
    BOOST_LOG_SEV(local::get(), trivial::info) << "FULL SCAN";
    std::map<std::string, std::string> result;
    // Applies the same rule as the single-product scan to every defined SKU, in key order.
    for (const auto& product : mProducts)
    {
        std::string version;
        bool present = false;
        product.second.Get(version, present);
        if (present)
            result[product.first] = version;
    }
    return result;
}
}  // namespace UpdateManager
}  // namespace Tembrix
