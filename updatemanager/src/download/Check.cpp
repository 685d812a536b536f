/*
 * Size and MD5 of a file on disk; a missing path gives 0 or "" instead of an error.
 */
#include "Check.h"

#include <Poco/DigestStream.h>
#include <Poco/MD5Engine.h>

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <vector>

namespace Tembrix {
namespace UpdateManager {
std::uint64_t Check::ComputeSize(const boost::filesystem::path& path)
{
    if (!boost::filesystem::exists(path))
        return 0;
    return static_cast<std::uint64_t>(boost::filesystem::file_size(path));
}

std::string Check::ComputeChecksum(const boost::filesystem::path& path)
{
    if (!boost::filesystem::exists(path))
        return {};
    Poco::MD5Engine engine;
    Poco::DigestOutputStream digest(engine);
    std::ifstream in(path.string(), std::ios::in | std::ios::binary);
    std::vector<char> buffer(kMD5BufferSize);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // gcount counts the bytes the last read got, so a short final block is still hashed before the
    // loop ends.
    while (in.gcount() > 0)
    {
        digest.write(buffer.data(), in.gcount());
        if (in.fail() || digest.fail())
            break;
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    }
    // Pushes any bytes still buffered in the stream into the engine before digest() finalizes it.
    digest.flush();
    return Poco::DigestEngine::digestToHex(engine.digest());
}
}  // namespace UpdateManager
}  // namespace Tembrix
