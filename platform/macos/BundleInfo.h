// Stand-in for reading a bundle's information dictionary (Core Foundation
// bundles on macOS): the text value of a key in "Contents/Info.plist" of
// the bundle folder, an XML property list.
#pragma once

#include <string>

namespace vyr {
namespace macos {
/// Sets `value` to the string value of `key` in the bundle's
/// "Contents/Info.plist" and returns true; false when the bundle or its
/// property list is missing or the key has no string value. Any thread.
bool ReadBundleString(const std::string& bundlePath, const std::string& key, std::string& value);
}  // namespace macos
}  // namespace vyr
