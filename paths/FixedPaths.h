// Fixed machine folders of the system, moved under one root on Linux.
//
// The product names its folders as absolute machine paths ("/Library/...").
// On this platform every such path is placed under a root folder:
//   - $VYR7391_ROOT when that variable is set (tests always set it);
//   - otherwise $XDG_DATA_HOME/vyr7391v (default ~/.local/share/vyr7391v).
// So "/Library/Preferences/vyr7391v2/autoload/" becomes
// "<root>/Library/Preferences/vyr7391v2/autoload/".
//
// Thread-safety: reads the environment on every call; any thread.
#pragma once

#include <string>

namespace vyr {
/// The root under which every fixed folder lies, without a trailing slash.
std::string fixedRoot();

/// Maps an absolute machine path to its place under fixedRoot(). A trailing
/// slash is kept. A relative path is returned unchanged.
std::string fixedPath(const std::string& machinePath);
}  // namespace vyr
