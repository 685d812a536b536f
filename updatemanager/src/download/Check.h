// Size and MD5 checksum of a file, for the download check and the installer.
#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Tembrix {
namespace UpdateManager {
class Check
{
public:
    static constexpr std::size_t kMD5BufferSize = 8192;

    /// The file's size in bytes, 0 when the path does not exist; other
    /// file-system errors are thrown. Any thread.
    static std::uint64_t ComputeSize(const boost::filesystem::path& path);
    /// The MD5 of the file's content as 32 lowercase hexadecimal digits, ""
    /// when the path does not exist (the MD5 of no bytes when it cannot be
    /// opened). Reads in 8192-byte blocks. Any thread.
    static std::string ComputeChecksum(const boost::filesystem::path& path);
};
}  // namespace UpdateManager
}  // namespace Tembrix
