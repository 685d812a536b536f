// The file name under which a package address is stored.
#pragma once

#include <string>

namespace Tembrix {
namespace UpdateManager {
/// Sets `name` to the last segment of the address's path (decoded; the
/// query, fragment and user information play no part) and returns true. An
/// address that does not parse, or whose last segment is "", "." or ".." or
/// holds a "/", a backslash or a zero byte, gives false and leaves `name`
/// empty: the server's address never names a folder or a file outside the
/// downloads folder. Any thread.
bool PackageFileName(const std::string& address, std::string& name);
}  // namespace UpdateManager
}  // namespace Tembrix
