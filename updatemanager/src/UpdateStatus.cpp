/*
 * Turns an UpdateStatus into the lowercase text that the manager's log lines show, such as
 * "download in progress".
 */
#include "UpdateStatus.h"

namespace Tembrix {
namespace UpdateManager {
const char* ToString(UpdateStatus status)
{
    switch (status)
    {
    case Unknown:
        return "unknown";
    case UpToDate:
        return "up-to-date";
    case UpdateNeeded:
        return "update needed";
    case DownloadInProgress:
        return "download in progress";
    case DownloadPaused:
        return "download paused";
    case InstallerAvailable:
        return "installer available";
    case InstallerStart:
        return "installer start";
    case InstallInProgress:
        return "install in progress";
    case InstallComplete:
        return "install complete";
    case Error:
        return "error";
    case DownloadFailed:
    case OsNotSupported:
        break;
    }
    // A status without its own text ends here and reads as "<error>".
    return "<error>";
}
}  // namespace UpdateManager
}  // namespace Tembrix
