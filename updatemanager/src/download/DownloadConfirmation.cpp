#include "DownloadConfirmation.h"

#include "JsonAnswer.h"
#include "Log.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace Tembrix {
namespace UpdateManager {
namespace DownloadConfirmation {
namespace {
// Creates a new file beside `target` under an unpredictable name (never one
// that exists, never through a link) and writes `text` into it; returns its
// path. Throws when it cannot.
boost::filesystem::path writeTemporary(const boost::filesystem::path& target, const std::string& text)
{
    std::string name = target.string() + kTemporarySuffix;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot create a file beside it: " + std::string(std::strerror(errno)));
    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            const std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(name.c_str());
            throw std::runtime_error("cannot write " + name + ": " + error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
    {
        ::unlink(name.c_str());
        throw std::runtime_error("cannot write " + name);
    }
    return name;
}
}  // namespace

boost::filesystem::path PathFor(const boost::filesystem::path& package)
{
    return boost::filesystem::path(package.string() + kConfirmExtension);
}

bool Write(const boost::filesystem::path& package, std::uint64_t size, const std::string& checksum)
{
    const boost::filesystem::path target = PathFor(package);
    boost::filesystem::path temporary;
    try
    {
        boost::property_tree::ptree tree;
        tree.put("size", std::to_string(size));
        tree.put("checksum", checksum);
        std::ostringstream text;
        boost::property_tree::write_json(text, tree, true);
        temporary = writeTemporary(target, text.str());
        // The rename replaces a file or a link at the target; it never
        // writes through one.
        boost::filesystem::rename(temporary, target);
        return true;
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(install::get(), boost::log::trivial::error)
            << "Could not write the confirmation file " << LogPath(target) << " (" << LogField(e.what()) << ")";
        if (!temporary.empty())
        {
            boost::system::error_code ignored;
            boost::filesystem::remove(temporary, ignored);
        }
        return false;
    }
}

namespace {
// The confirmation file's JSON. Anyone can plant a file under its name: a
// link is not followed, a pipe or a device is not waited on, and only a
// small file is read.
bool readTree(const boost::filesystem::path& confirmFile, boost::property_tree::ptree& tree)
{
    const int fd = ::open(confirmFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    std::string text;
    bool readable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && static_cast<std::uint64_t>(status.st_size) <= kMaxFileBytes;
    while (readable)
    {
        char block[512];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            readable = n == 0;
            break;
        }
        text.append(block, static_cast<std::size_t>(n));
        // A file that grew after the check is refused all the same.
        readable = text.size() <= kMaxFileBytes;
    }
    ::close(fd);
    return readable && ParseJsonAnswer(text, tree);
}

// The "size" member as a number of bytes.
bool sizeIn(const boost::property_tree::ptree& tree, std::uint64_t& size)
{
    try
    {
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
}  // namespace

bool ReadSize(const boost::filesystem::path& confirmFile, std::uint64_t& size)
{
    boost::property_tree::ptree tree;
    return readTree(confirmFile, tree) && sizeIn(tree, size);
}

bool Read(const boost::filesystem::path& confirmFile, std::uint64_t& size, std::string& checksum)
{
    boost::property_tree::ptree tree;
    if (!readTree(confirmFile, tree) || !sizeIn(tree, size))
        return false;
    const auto value = tree.get_optional<std::string>("checksum");
    if (!value || value->empty())
        return false;
    checksum = *value;
    return true;
}
}  // namespace DownloadConfirmation
}  // namespace UpdateManager
}  // namespace Tembrix
