// The download confirmation file: the package path followed by ".confirm",
// a JSON object {"size": "<bytes>", "checksum": "<md5>"} written after a
// verified download. Its "size" tells a complete package from a partial one.
#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tembrix {
namespace UpdateManager {
namespace DownloadConfirmation {
constexpr const char* kConfirmExtension = ".confirm";
/// The confirmation is written under its own name followed by this (six
/// random characters take the place of the X's), then renamed.
constexpr const char* kTemporarySuffix = ".tmp.XXXXXX";
/// The largest confirmation file read; one takes about a hundred bytes.
constexpr std::size_t kMaxFileBytes = 4096;

/// The package path followed by ".confirm".
boost::filesystem::path PathFor(const boost::filesystem::path& package);

/// Writes the confirmation of `package` ("size" then "checksum", pretty
/// printed) into a new temporary file beside it, created under an
/// unpredictable name that no existing file or link can take, and renames
/// it over any earlier one, so a failure never leaves a half-written file
/// and nothing planted beside the package is written through. Returns false and
/// logs the reason on the install channel when it fails; never throws.
bool Write(const boost::filesystem::path& package, std::uint64_t size, const std::string& checksum);

/// Reads "size" of a confirmation file; false when the file cannot be read
/// or parsed or "size" is missing or not a number. Reads only a regular file
/// of at most kMaxFileBytes, never through a link, and parses it through
/// ParseJsonAnswer (bounded nesting). Never blocks on a pipe; never throws.
bool ReadSize(const boost::filesystem::path& confirmFile, std::uint64_t& size);

/// Reads "size" and "checksum" of a confirmation file as ReadSize reads
/// "size"; false also when "checksum" is missing or empty.
bool Read(const boost::filesystem::path& confirmFile, std::uint64_t& size, std::string& checksum);
}  // namespace DownloadConfirmation
}  // namespace UpdateManager
}  // namespace Tembrix
