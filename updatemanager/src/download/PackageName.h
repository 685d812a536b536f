// The file name under which a package address is stored.
#pragma once

#include <cstddef>
#include <string>

namespace Tembrix {
namespace UpdateManager {
/// The longest package file name: the longest file name less what the
/// package's own files beside it add (its confirmation's temporary file,
/// "NAME.confirm.tmp.XXXXXX"; the lock file ".NAME.lock" adds less).
constexpr std::size_t kLongestPackageName = 236;

/// Sets `name` to the last segment of the address's path (decoded; the
/// query, fragment and user information play no part) and returns true. An
/// address that does not parse, or whose last segment is "", "." or ".." or
/// holds a "/", a backslash or a zero byte, gives false and leaves `name`
/// empty: the server's address never names a folder or a file outside the
/// downloads folder. A segment longer than kLongestPackageName is shortened
/// to it: its start (never cut inside a UTF-8 character), "~", the first 8
/// digits of its MD5 (so that names of one start stay apart) and its
/// extension (the text from its last "." when that is at most 16 bytes).
/// Any thread.
bool PackageFileName(const std::string& address, std::string& name);
}  // namespace UpdateManager
}  // namespace Tembrix
