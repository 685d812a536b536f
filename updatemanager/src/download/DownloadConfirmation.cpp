#include "DownloadConfirmation.h"

#include "Log.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fstream>

namespace Tembrix {
namespace UpdateManager {
namespace DownloadConfirmation {
namespace {
const char* const kTemporarySuffix = ".tmp";
}  // namespace

boost::filesystem::path PathFor(const boost::filesystem::path& package)
{
    return boost::filesystem::path(package.string() + kConfirmExtension);
}

bool Write(const boost::filesystem::path& package, std::uint64_t size, const std::string& checksum)
{
    const boost::filesystem::path target = PathFor(package);
    const boost::filesystem::path temporary(target.string() + kTemporarySuffix);
    try
    {
        boost::property_tree::ptree tree;
        tree.put("size", std::to_string(size));
        tree.put("checksum", checksum);
        {
            std::ofstream out(temporary.string(), std::ios::out | std::ios::trunc | std::ios::binary);
            if (!out)
                throw std::runtime_error("cannot create " + temporary.string());
            boost::property_tree::write_json(out, tree, true);
            out.flush();
            if (!out)
                throw std::runtime_error("cannot write " + temporary.string());
        }
        boost::filesystem::rename(temporary, target);
        return true;
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(install::get(), boost::log::trivial::error)
            << "Could not write the confirmation file " << target << " (" << e.what() << ")";
        boost::system::error_code ignored;
        boost::filesystem::remove(temporary, ignored);
        return false;
    }
}

bool ReadSize(const boost::filesystem::path& confirmFile, std::uint64_t& size)
{
    try
    {
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(confirmFile.string(), tree);
        const auto value = tree.get_optional<std::uint64_t>("size");
        if (!value)
            return false;
        size = *value;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
}  // namespace DownloadConfirmation
}  // namespace UpdateManager
}  // namespace Tembrix
