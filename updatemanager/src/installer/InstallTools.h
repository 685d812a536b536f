// The system tools and services the install step uses, each a configured
// program run by argument vector (never through a shell).
//
// On macOS they are /usr/bin/hdiutil, umount, /usr/sbin/installer,
// /usr/bin/open and the package-signature check. On this platform each path
// may be given by an environment variable (tests point them at small
// scripts):
//   VYR7391_TOOL_HDIUTIL    disk-image tool: "attach -verbose IMAGE -mountpoint MP"
//   VYR7391_TOOL_UMOUNT     unmount tool: "-f MP"
//   VYR7391_TOOL_INSTALLER  package installer: "-verboseR -target / -pkg PKG" (run by the helper)
//   VYR7391_TOOL_OPEN       opener: "-W FILE"
//   VYR7391_TOOL_PKGCHECK   signature check: "PKG IDENTITY", exit 0 when PKG is signed by IDENTITY
// The authorization and the helper installation sit behind IPrivilegedSetup.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tembrix {
namespace UpdateManager {
/// Obtains the right to install the privileged helper and installs it.
class IPrivilegedSetup
{
public:
    virtual ~IPrivilegedSetup() = default;
    /// Creates the authorization and asks for the helper-installation right.
    virtual bool Authorize() = 0;
    /// Installs the helper tool under `label` in the system domain.
    virtual bool InstallHelper(const std::string& label) = 0;
};

struct InstallTools
{
    std::string diskImageTool;
    std::string unmountTool;
    std::string installerTool;
    std::string openTool;
    std::string signatureCheckTool;
    /// The developer identity a silently installed package must be signed by.
    std::string expectedSigner;
    /// Longest wait for the helper's reply, in milliseconds (never 0: a
    /// helper that never answers must not hold the install thread for good).
    unsigned helperReplyTimeoutMs;
    std::shared_ptr<IPrivilegedSetup> privilegedSetup;

    /// The tools of this process: macOS paths unless the environment names
    /// others; a privileged setup that succeeds (on this platform the helper
    /// runs as a service of its own).
    static InstallTools& Get();
};

/// Runs `argv[0]` with `argv` (no shell), standard output into
/// `stdoutFile` when not empty (never through a link planted there), and no
/// descriptor of this process but the three standard ones; returns the wait
/// status (0: exited with 0), or -1 when the program could not be started.
/// Any thread.
int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutFile = std::string());
}  // namespace UpdateManager
}  // namespace Tembrix
