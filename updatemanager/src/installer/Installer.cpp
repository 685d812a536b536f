/*
 * Tracks one update package from download to install. ComputeStatus derives a status from the
 * installed and latest versions and from the package and its confirmation file on disk, giving
 * UpToDate, UpdateNeeded, DownloadPaused (with a resume offset) or InstallerAvailable.
 * ConfirmDownload records the finished package's size and checksum; StartInstall hands the object
 * to the shared install thread, which calls Install. RunSteps checks the package against its
 * confirmation, mounts a disk image and checks again, then opens the package either through the
 * privileged helper after a signature check or with the system opener, and unmounts afterwards.
 * Status fields are atomics because the install thread and the message thread both use them.
 */
#include "Installer.h"

#include "Check.h"
#include "DownloadConfirmation.h"
#include "FixedPaths.h"
#include "InstallThread.h"
#include "InstallTools.h"
#include "Log.h"
#include "MessageClient.h"
#include "PackageClaim.h"
#include "ProductDescription.h"

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace Tembrix {
namespace UpdateManager {
namespace fs = boost::filesystem;
namespace {
namespace trivial = boost::log::trivial;

// With this installed version, a version that converts to 0 still gives a status based on the
// download rather than Unknown.
const char* const kNotInstalled = "not_installed";
const char* const kHelperName = "UpdaterHelper";
const char* const kHelperClientName = "updater";
// Only this exact reply from the helper counts as success.
const char* const kHelperOk = "ok";
constexpr auto kHelperRetryPause = std::chrono::milliseconds(100);

// An identifier for one privileged request, the same on every retry, so the
// helper can answer a repeat without running the command again.
std::string NewRequestIdentifier()
{
    std::random_device device;
    std::ostringstream id;
    // Four random_device draws printed in hex with no separator, so the identifier's length varies
    // with the values drawn.
    id << std::hex << device() << device() << device() << device();
    return id.str();
}
}  // namespace

Installer::Installer() = default;

Installer::Installer(const std::string& address, const fs::path& file, UpdateStatus status,
                     const std::string& installedVersion, const std::string& latestVersion)
    : mAddress(address)
    , mFile(file)
    , mStatus(status)
{
    ComputeStatus(installedVersion, latestVersion);
}

Installer::Installer(const std::string& address, const fs::path& file, UpdateStatus status)
    : Installer(address, file, status, std::string(), std::string())
{}

// Written out because the atomic members cannot be copied: each is loaded from the other object
// and stored again.
Installer::Installer(const Installer& other)
    : mAddress(other.mAddress)
    , mFile(other.mFile)
    , mResumeOffset(other.mResumeOffset)
    , mStatus(other.mStatus.load())
    , mSilent(other.mSilent)
    , mProgress(other.mProgress.load())
    , mInstallResult(other.mInstallResult.load())
    , mPackageCheck(other.mPackageCheck.load())
{}

Installer& Installer::operator=(const Installer& other)
{
    mAddress = other.mAddress;
    mFile = other.mFile;
    mResumeOffset = other.mResumeOffset;
    mStatus.store(other.mStatus.load());
    mSilent = other.mSilent;
    mProgress.store(other.mProgress.load());
    mInstallResult.store(other.mInstallResult.load());
    mPackageCheck.store(other.mPackageCheck.load());
    return *this;
}

Installer::~Installer() = default;

fs::path Installer::GetConfirmFile() const
{
    return fs::path(mFile.string() + kConfirmExtension);
}

void Installer::SetURLAndFile(const std::string& address, const fs::path& file)
{
    mAddress = address;
    mFile = file;
}

void Installer::ComputeStatus(const std::string& installedVersion, const std::string& latestVersion)
{
    // Cleared first, so every early return below leaves no resume offset.
    mResumeOffset = 0;
    const UpdateStatus current = mStatus.load();
    // A download or an install under way keeps its status.
    if (current == DownloadInProgress || current == InstallerStart || current == InstallInProgress)
        return;
    const std::uint64_t installed = ProductDescription::StringVersionToInt(installedVersion);
    const std::uint64_t latest = ProductDescription::StringVersionToInt(latestVersion);
    // A latest version that converts to 0 cannot be compared, so the status is Unknown whatever is
    // on disk.
    if (latest == 0)
    {
        mStatus.store(Unknown);
        return;
    }
    // For example, equal versions on both sides give UpToDate without any look at the files.
    if (installed >= latest)
    {
        mStatus.store(UpToDate);
        return;
    }

    const fs::path confirm = GetConfirmFile();
    bool packageExists = false;
    bool confirmExists = false;
    boost::system::error_code ec;
    packageExists = fs::exists(mFile, ec);
    const bool packageChecked = !ec;
    if (!ec)
        confirmExists = fs::exists(confirm, ec);
    if (ec)
    {
        BOOST_LOG_SEV(install::get(), trivial::warning) << "Failed to check file existance. "
                                                        << "(" << ec.message() << ")";
        confirmExists = false;
        // If the package check failed, both stay false; if only the confirmation check failed, the
        // package counts as present without a confirmation and is resumed.
        packageExists = packageExists && packageChecked;
    }

    enum
    {
        None,
        Partial,
        Confirmed
    } download = None;
    try
    {
        if (packageExists && confirmExists)
        {
            std::uint64_t confirmed = 0;
            // When the size cannot be read it stays 0, which never matches a real package, so the
            // download is treated as partial.
            if (!DownloadConfirmation::ReadSize(confirm, confirmed))
                BOOST_LOG_SEV(install::get(), trivial::info)
                    << "Error reading confirm file " << LogField(confirm.string());
            const std::uint64_t size = fs::file_size(mFile);
            // Example: a 1000-byte package with a confirmation of 1000 is Confirmed; with a
            // confirmation of 900 it is Partial and resumes at byte 1000.
            if (size != 0 && size == confirmed)
            {
                download = Confirmed;
            }
            else
            {
                // Only while no run (this one included) holds the package: a
                // run that writes it writes its confirmation afterwards.
                const PackageClaim claim(mFile);
                boost::system::error_code removeError;
                // When another run holds the claim the confirmation is kept, but the package still
                // counts as partial here; the claim is let go at the end of this block.
                if (claim.IsHeld())
                    fs::remove(confirm, removeError);
                if (removeError)
                    BOOST_LOG_SEV(install::get(), trivial::info)
                        << "Failed to remove the file " << LogField(confirm.string()) << "(" << removeError.message()
                        << ")";
                mResumeOffset = static_cast<std::int64_t>(size);
                download = Partial;
            }
        }
        else if (packageExists)
        {
            mResumeOffset = static_cast<std::int64_t>(fs::file_size(mFile));
            download = Partial;
        }
    }
    catch (const fs::filesystem_error& e)
    {
        // A package path that is not a file cannot be resumed: start afresh.
        BOOST_LOG_SEV(install::get(), trivial::warning) << "Failed to check file existance. "
                                                        << "(" << LogField(e.what()) << ")";
        mResumeOffset = 0;
        download = None;
    }

    // Download state is used only when the product is known to be absent or its installed version
    // converts to a nonzero number; otherwise the status is Unknown.
    if (installedVersion == kNotInstalled || installed != 0)
        mStatus.store(download == Partial ? DownloadPaused : download == Confirmed ? InstallerAvailable : UpdateNeeded);
    else
        mStatus.store(Unknown);
}

bool Installer::ConfirmDownload(const std::string& checksum)
{
    std::uint64_t size = 0;
    std::string sum = checksum;
    try
    {
        size = Check::ComputeSize(mFile);
        // A checksum supplied by the caller is written unchecked; only an empty one is computed
        // from the file.
        if (sum.empty())
            sum = Check::ComputeChecksum(mFile);
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "Could not measure " << LogPath(mFile) << " (" << LogField(e.what()) << ")";
        return false;
    }
    if (size == 0)
    {
        // Nothing (or nothing any more) to confirm: a confirmation of no
        // bytes never makes a package available.
        BOOST_LOG_SEV(install::get(), trivial::error) << LogPath(mFile) << " is empty or gone: it is not confirmed";
        return false;
    }
    // Reached only with a nonzero size, so a written confirmation always names some bytes.
    return DownloadConfirmation::Write(mFile, size, sum);
}

void Installer::StartInstall()
{
    // Only the pointer is queued, so this object must remain in place until it is taken back from
    // the output ring.
    CSingleton<InstallThread>::getInstance()->ScheduleInstall(this);
}

void Installer::ExitInstall()
{
    // Stops the one process-wide install thread, not just this installer's work.
    CSingleton<InstallThread>::getInstance()->ExitAndJoin();
}

void Installer::Run()
{
    // Sets the status directly; on the install thread, Install alone is called and the thread
    // stores the status itself after queuing the result.
    mStatus.store(Install());
}

UpdateStatus Installer::Install()
{
    const UpdateStatus result = RunSteps();
    // Kept apart from mStatus so the outcome of the last install survives later status changes.
    mInstallResult.store(result);
    return result;
}

Installer::PackageCheck Installer::CheckPackage() const
{
    boost::system::error_code ec;
    // symlink_status looks at the link itself, so a link at the package path counts as no regular
    // file and gives Changed.
    const fs::file_status found = fs::symlink_status(mFile, ec);
    if (!fs::exists(found))
    {
        BOOST_LOG_SEV(install::get(), trivial::error) << LogPath(mFile) << " does not exist";
        return PackageCheck::Gone;
    }
    if (!fs::is_regular_file(found))
    {
        BOOST_LOG_SEV(install::get(), trivial::error) << LogPath(mFile) << " is no file any more";
        return PackageCheck::Changed;
    }
    std::uint64_t confirmedSize = 0;
    std::string confirmedChecksum;
    // A missing or unreadable confirmation gives Changed rather than Gone, since the package file
    // itself is there.
    if (!DownloadConfirmation::Read(GetConfirmFile(), confirmedSize, confirmedChecksum))
    {
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "The confirmation of " << LogPath(mFile) << " cannot be read: the package cannot be checked";
        return PackageCheck::Changed;
    }
    const std::uint64_t size = Check::ComputeSize(mFile);
    // The checksum of a package of another size tells nothing more.
    const std::string checksum = size == confirmedSize ? Check::ComputeChecksum(mFile) : std::string();
    if (size != confirmedSize || checksum != confirmedChecksum)
    {
        BOOST_LOG_SEV(install::get(), trivial::error)
            << LogPath(mFile) << " changed since its download: " << size << " bytes"
            << (checksum.empty() ? "" : " with MD5 " + checksum) << " while its confirmation gives " << confirmedSize
            << " bytes with MD5 " << LogField(confirmedChecksum);
        return PackageCheck::Changed;
    }
    return PackageCheck::Intact;
}

UpdateStatus Installer::RunSteps()
{
    BOOST_LOG_SEV(install::get(), trivial::info) << "Install " << LogField(mFile.string());
    mProgress.store(-1.0);
    // Reset on each run so the check result of an earlier install does not linger.
    mPackageCheck.store(PackageCheck::Intact);
    try
    {
        // Nothing but the package that was downloaded and verified is
        // mounted or opened: one that went or changed since is downloaded
        // again.
        const PackageCheck before = CheckPackage();
        if (before != PackageCheck::Intact)
        {
            mPackageCheck.store(before);
            return UpdateNeeded;
        }
        fs::path toOpen = mFile;
        fs::path mountPoint;
        bool mounted = false;
        // Compared exactly, so only a lower-case ".dmg" is mounted; any other package is opened as
        // it is.
        const bool image = mFile.extension().string() == ".dmg";
        if (image)
        {
            // The mount point is chosen fresh each time, so an earlier mount still present does
            // not block this one.
            mountPoint = FindAvailableVolume(vyr::fixedPath(kMountPointBase));
            mounted = MountVolume(mFile, mountPoint);
            if (mounted)
                toOpen = FindFileWithExtension(mountPoint, "pkg");
            else
                BOOST_LOG_SEV(install::get(), trivial::error)
                    << "Could not run install because " << LogPath(mountPoint) << "has not been mounted";
            // What was mounted (or is opened instead) is the image as it is
            // now: it must still be the one checked.
            const PackageCheck after = CheckPackage();
            if (after != PackageCheck::Intact)
            {
                mPackageCheck.store(after);
                if (mounted && fs::exists(mountPoint))
                    UnmountVolume(mountPoint);
                return UpdateNeeded;
            }
        }
        UpdateStatus result = Error;
        // Ends in Error when there is nothing to open, when the path has gone, or when the opener
        // or helper reports failure.
        if (!toOpen.empty() && fs::exists(toOpen) && OpenInstaller(toOpen.string(), mSilent))
            result = InstallComplete;
        else
            BOOST_LOG_SEV(install::get(), trivial::error) << "Could not find .pkg in " << LogField(mFile.string());
        // Unmounts on success and on failure alike, but only what this run mounted.
        if (mounted && fs::exists(mountPoint))
            UnmountVolume(mountPoint);
        return result;
    }
    catch (const std::exception& e)
    {
        // A refused file-system query must not end the install thread.
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "Install of " << LogPath(mFile) << " failed: " << LogField(e.what());
        // Any volume mounted before the exception stays mounted.
        return Error;
    }
}

// Tries base, then base-1, base-2 and so on; for example, when base and base-1 exist, base-2 is
// returned.
fs::path Installer::FindAvailableVolume(const fs::path& base)
{
    if (!fs::exists(base))
        return base;
    for (int n = 1;; ++n)
    {
        const fs::path candidate(base.string() + "-" + std::to_string(n));
        if (!fs::exists(candidate))
            return candidate;
    }
}

// Returns the first regular file that matches in directory order, which the file system sets, or
// an empty path when none matches.
fs::path Installer::FindFileWithExtension(const fs::path& folder, const std::string& extension)
{
    if (!fs::exists(folder))
        return {};
    const HasExtensionPredicate accepts{extension};
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (accepts(entry))
            return entry.path();
    return {};
}

bool HasExtensionPredicate::operator()(const fs::directory_entry& entry) const
{
    boost::system::error_code ec;
    // Folders, links to nothing and entries whose status cannot be read never match.
    if (!fs::is_regular_file(entry.status(ec)) || ec)
        return false;
    const std::string path = entry.path().string();
    const std::size_t dot = path.rfind('.');
    // Compared without the dot and case-sensitively: "Setup.pkg" gives "pkg", while "Setup.PKG"
    // does not match "pkg".
    const std::string found = dot == std::string::npos ? path : path.substr(dot + 1);
    const bool accepted = found == extension;
    BOOST_LOG_SEV(install::get(), trivial::info)
        << "the file " << LogField(path) << (accepted ? " has " : " does not have ") << " the extension "
        << LogField(extension);
    return accepted;
}

bool Installer::MountVolume(const fs::path& image, const fs::path& mountPoint)
{
    if (!fs::is_regular_file(image))
    {
        BOOST_LOG_SEV(install::get(), trivial::error) << LogPath(image) << " is not a valid file and cannot be mounted";
        return false;
    }
    BOOST_LOG_SEV(install::get(), trivial::info)
        << "The installer file " << LogField(image.string()) << " exists and is a file";
    // Refused rather than mounted on top of an existing folder.
    if (fs::exists(mountPoint))
    {
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "The target directory " << LogPath(mountPoint) << " already exists ";
        return false;
    }
    BOOST_LOG_SEV(install::get(), trivial::info)
        << "The mounted directory " << LogField(mountPoint.string()) << " does not exists (ok)";
    const fs::path toolLog = Log::GetLogDir() / "hdiutil.log";
    boost::system::error_code ignored;
    // Removed first so the log shows only this attach's output; failures to remove or create are
    // ignored, and the tool then runs without its output captured.
    fs::remove(toolLog, ignored);
    fs::create_directories(toolLog.parent_path(), ignored);
    const std::vector<std::string> argv = {
        InstallTools::Get().diskImageTool, "attach", "-verbose", image.string(), "-mountpoint", mountPoint.string()};
    std::string shown;
    // Joined with spaces for the log only; the program is run from argv.
    for (const std::string& a : argv)
        shown += (shown.empty() ? "" : " ") + a;
    BOOST_LOG_SEV(install::get(), trivial::info) << "Run the command: " << LogField(shown);
    const int result = RunProgram(argv, toolLog.string());
    BOOST_LOG_SEV(install::get(), trivial::info) << "Returned " << result;
    std::ifstream in(toolLog.string(), std::ios::binary);
    std::ostringstream output;
    output << in.rdbuf();
    BOOST_LOG_SEV(install::get(), trivial::info) << "Output: " << LogField(output.str());
    // Success needs both a zero wait status and the mount point present afterwards.
    if (result == 0 && fs::exists(mountPoint))
    {
        BOOST_LOG_SEV(install::get(), trivial::info) << LogPath(mountPoint) << " has been succesfully mounted.";
        return true;
    }
    BOOST_LOG_SEV(install::get(), trivial::error)
        << "Failed to mount " << LogPath(mountPoint) << " (returned " << result << ")";
    return false;
}

void Installer::UnmountVolume(const fs::path& mountPoint)
{
    if (!fs::exists(mountPoint))
    {
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "Cannot unmount " << LogPath(mountPoint) << " because the directory does not exist";
        return;
    }
    // By argument vector: the path never passes through a shell.
    const int result = RunProgram({InstallTools::Get().unmountTool, "-f", mountPoint.string()});
    // A zero status with the mount point still present is also logged as a failure.
    if (result != 0 || fs::exists(mountPoint))
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "Could not unmount " << LogPath(mountPoint) << " (returned " << result << ")";
    else
        BOOST_LOG_SEV(install::get(), trivial::info) << LogPath(mountPoint) << " unmounted succesfully";
}

bool Installer::IsSafePackagePath(const std::string& path)
{
    if (path.empty())
        return false;
    for (const char c : path)
    {
        // Only letters, digits and "/._-+" pass; for example, "/Volumes/My App/x.pkg" is refused
        // for its space. The silent install joins the path into one command text.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/'
            || c == '.' || c == '_' || c == '-' || c == '+';
        if (!allowed)
            return false;
    }
    return true;
}

bool Installer::OpenInstaller(const std::string& file, bool silent)
{
    BOOST_LOG_SEV(install::get(), trivial::info) << "Open installer " << LogField(file);
    const InstallTools& tools = InstallTools::Get();
    if (silent)
    {
        // The signature is checked first, so an unsigned package is refused whatever its path.
        if (RunProgram({tools.signatureCheckTool, file, tools.expectedSigner}) != 0)
        {
            BOOST_LOG_SEV(install::get(), trivial::error)
                << "The package " << LogField(file) << " has no valid signature";
            return false;
        }
        if (!IsSafePackagePath(file))
        {
            BOOST_LOG_SEV(install::get(), trivial::error)
                << "The package path " << LogField(file) << " is not accepted";
            return false;
        }
        return ExecuteWithPriviledges(tools.installerTool + " -verboseR -target / -pkg " + file);
    }
    // The install counts as done once the opened installer has quit with
    // success; a tool that does not start or fails is a failure.
    const int result = RunProgram({tools.openTool, "-W", file});
    if (result != 0)
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "Opening " << LogField(file) << " failed (returned " << result << ")";
    return result == 0;
}

bool Installer::ExecuteWithPriviledges(const std::string& command)
{
    const InstallTools& tools = InstallTools::Get();
    // A missing privileged setup is treated as a refused authorization.
    if (!tools.privilegedSetup || !tools.privilegedSetup->Authorize())
    {
        BOOST_LOG_SEV(install::get(), trivial::error) << "Authorization refused";
        return false;
    }
    if (!tools.privilegedSetup->InstallHelper(IPC::kMacDomainName + kHelperName))
    {
        BOOST_LOG_SEV(install::get(), trivial::error) << "The helper tool could not be installed";
        return false;
    }
    IPC::IPCClient client(kHelperClientName, kHelperName, tools.helperReplyTimeoutMs, true);
    // Set once before the loop, so every retry carries the same identifier.
    client.SetRequestIdentifier(NewRequestIdentifier());
    // Starts as an error so that the loop runs at least once; a code that tests true means the
    // send failed.
    IPC::IPCErrorCode code(IPC::UnknownError, std::string());
    std::string reply;
    // Retries only while sends fail, up to kHelperAttempts times.
    for (int attempt = 0; attempt < kHelperAttempts && code; ++attempt)
    {
        code = client.SyncSendWithReply("run " + command, reply);
        std::this_thread::sleep_for(kHelperRetryPause);
    }
    if (code)
        BOOST_LOG_SEV(install::get(), trivial::error) << "The helper tool failed: " << LogField(code.GetErrorMessage());
    else if (reply != kHelperOk)
        BOOST_LOG_SEV(install::get(), trivial::error) << "The helper tool answered " << LogField(reply);
    // A delivered reply other than "ok" is a failure too.
    return !code && reply == kHelperOk;
}
}  // namespace UpdateManager
}  // namespace Tembrix
