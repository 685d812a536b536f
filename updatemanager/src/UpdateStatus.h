// Status of a product's update, shared by the update manager, the installer
// and the updater window.
#pragma once

namespace Tembrix {
namespace UpdateManager {
enum UpdateStatus
{
    Unknown = 0,             ///< latest or installed version not usable
    UpToDate = 1,            ///< installed version at least the latest one
    UpdateNeeded = 2,        ///< a newer version exists, no package on disk
    DownloadInProgress = 3,  ///< a download was launched
    DownloadPaused = 4,      ///< a partial package is on disk, or the download stopped
    DownloadFailed = 5,      ///< the download ended in failure
    InstallerAvailable = 6,  ///< package and matching confirmation file on disk
    InstallerStart = 7,      ///< an install was requested
    InstallInProgress = 8,   ///< the install is queued on the install thread
    InstallComplete = 9,     ///< the install thread handed the package over
    OsNotSupported = 10,     ///< the running system is outside the supported range
    Error = 11               ///< status of a new installer; the install failed
};

/// Static display text of a status; 5, 10 and any value above 11 give
/// "<error>". Any thread.
const char* ToString(UpdateStatus status);
}  // namespace UpdateManager
}  // namespace Tembrix
