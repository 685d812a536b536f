// Known folders of the machine and of the user, named by symbol.
//
// On this platform the machine folders ("/Library/", "/") lie under the
// fixed root of vyr::fixedPath(); the user's folders ("~/...") follow the
// environment variable "HOME", read at every call.
// Thread-safety: reads the environment; any thread.
#pragma once

#include <string>

namespace Tembrix {
enum Location
{
    DataFolder = 0,      ///< "/Library/", tag "<data>"
    ProgramFiles86 = 1,  ///< no folder on this platform, tag "<pf86>"
    ProgramFiles64 = 2,  ///< no folder on this platform, tag "<pf64>"
    Desktop = 3,         ///< "~/Desktop/"
    Downloads = 4,       ///< "~/Downloads/", created when missing
    UserHome = 5,        ///< "~/", tag "<user>"
    Root = 6             ///< "/"
};

/// Sets `folder` to the location's folder text (ending in "/" unless empty)
/// and returns true; a value outside the table returns false and leaves
/// `folder` untouched. A leading "~" becomes the value of "HOME"; when "HOME"
/// is not set the text keeps its "~". The downloads folder is created when it
/// does not exist yet.
bool GetLocation(Location location, std::string& folder);

/// `path` with a leading "~" replaced by the value of "HOME" when that is
/// set; any other text is returned unchanged.
std::string ExpandHome(const std::string& path);
}  // namespace Tembrix
