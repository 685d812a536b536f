// A product's installer: where its package comes from and lies on disk, the
// product's update status derived from versions and files, the download
// confirmation, and the install step (mount the disk image, find the
// package, install it silently through the privileged helper or open it in
// the system installer, unmount). Logs on the install channel.
//
// The message thread builds installers, computes statuses, confirms
// downloads and queues installs (StartInstall); the install thread runs them
// (Run). While an installer runs, the message thread reads only its status
// and progress (atomic).
#pragma once

#include "UpdateStatus.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace boost {
namespace filesystem {
class directory_entry;
}
}  // namespace boost

namespace Tembrix {
namespace UpdateManager {
class Installer
{
public:
    /// What the install step found of its package, checked against the
    /// confirmation's size and MD5 before it mounts or opens anything and
    /// again after the mount.
    enum class PackageCheck
    {
        Intact,  ///< as confirmed after its download
        Gone,    ///< no package any more
        Changed  ///< another size or content, something else in its place, or no confirmation to check it by
    };

    static constexpr const char* kConfirmExtension = ".confirm";
    /// Machine path of the first mount point; "-1", "-2" ... follow.
    static constexpr const char* kMountPointBase = "/Volumes/updatemanager";
    static constexpr int kHelperAttempts = 5;

    Installer();
    Installer(const std::string& address, const boost::filesystem::path& file, UpdateStatus status,
              const std::string& installedVersion, const std::string& latestVersion);
    Installer(const std::string& address, const boost::filesystem::path& file, UpdateStatus status);
    Installer(const Installer& other);
    Installer& operator=(const Installer& other);
    virtual ~Installer();

    /// Sets the status and the resume offset from the versions and the files
    /// on disk. A download or install under way keeps its status.
    void ComputeStatus(const std::string& installedVersion, const std::string& latestVersion);
    /// Writes the confirmation file (the package's size and `checksum`, the
    /// package's MD5 when empty); false when it could not be written.
    bool ConfirmDownload(const std::string& checksum);
    /// Queues this installer on the install thread; dropped when its ring is full.
    void StartInstall();
    /// The install step, its result published as the status; install thread.
    void Run();
    /// The install step; returns its result (InstallComplete, Error, or
    /// UpdateNeeded when the package is gone or changed before it could be
    /// mounted or opened, or while it was mounted: nothing of it is opened
    /// then) without publishing it as the status, so that the install thread
    /// can hand the installer back first. Install thread.
    UpdateStatus Install();
    /// The result of the last install step, kept when the status is
    /// recomputed afterwards.
    UpdateStatus GetInstallResult() const { return mInstallResult.load(); }
    /// What the last install step found of its package.
    PackageCheck GetPackageCheck() const { return mPackageCheck.load(); }
    void ExitInstall();

    const boost::filesystem::path& GetFile() const { return mFile; }
    const std::string& GetDownloadURL() const { return mAddress; }
    boost::filesystem::path GetConfirmFile() const;
    std::int64_t GetStartingPosition() const { return mResumeOffset; }
    UpdateStatus GetStatus() const { return mStatus.load(); }
    double GetProgress() const { return mProgress.load(); }
    bool IsSilent() const { return mSilent; }
    void SetSilent(bool silent) { mSilent = silent; }
    void SetStatus(UpdateStatus status) { mStatus.store(status); }
    void SetURLAndFile(const std::string& address, const boost::filesystem::path& file);

    bool MountVolume(const boost::filesystem::path& image, const boost::filesystem::path& mountPoint);
    void UnmountVolume(const boost::filesystem::path& mountPoint);
    bool OpenInstaller(const std::string& file, bool silent);
    bool ExecuteWithPriviledges(const std::string& command);
    static boost::filesystem::path FindAvailableVolume(const boost::filesystem::path& base);
    static boost::filesystem::path FindFileWithExtension(const boost::filesystem::path& folder,
                                                         const std::string& extension);
    /// True when `path` holds only A-Z, a-z, 0-9 and / . _ - +: the only paths
    /// sent to the privileged helper.
    static bool IsSafePackagePath(const std::string& path);

private:
    UpdateStatus RunSteps();
    /// Compares the package with its confirmation file; logs a difference.
    PackageCheck CheckPackage() const;

    std::string mAddress;
    boost::filesystem::path mFile;
    std::int64_t mResumeOffset = 0;
    std::atomic<UpdateStatus> mStatus{Error};
    bool mSilent = false;
    std::atomic<double> mProgress{-1.0};
    std::atomic<UpdateStatus> mInstallResult{Error};
    std::atomic<PackageCheck> mPackageCheck{PackageCheck::Intact};
};

/// Accepts regular files whose extension (the text after the last "." of
/// the path) is exactly the held one.
struct HasExtensionPredicate
{
    std::string extension;
    bool operator()(const boost::filesystem::directory_entry& entry) const;
};
}  // namespace UpdateManager
}  // namespace Tembrix
