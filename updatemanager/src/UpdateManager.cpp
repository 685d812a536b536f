/*
 * Drives each tracked product from its installed version and the resources server's description
 * through download, verification and install. The Update overloads build or refresh one
 * ProductModel per SKU and set its Installer status. ProcessState then moves each model one step
 * per call, reading its downloader's state and starting installs. ProcessCompletedInstallers takes
 * the installs the install thread has finished and rescans their SKU. Every path that writes,
 * deletes or installs a package first goes through ClaimPackage, whose claims stay in mClaims for
 * the manager's life. Listeners learn of changes through ProductChangedEvent,
 * ProductListChangedEvent and DownloadProgressEvent.
 */
#include "UpdateManager.h"

#include "DownloadConfirmation.h"
#include "HttpClient.h"
#include "InstallThread.h"
#include "Locations.h"
#include "Log.h"
#include "PackageName.h"
#include "ProductResources.h"
#include "Timing.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>

#include <stdexcept>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;
// Local version given to an additional product that the scanner does not find installed.
const char* const kNotInstalled = "not_installed";
// Platform and release parts of every resources path that ProcessProductInfo asks for.
const char* const kPlatform = "mac";
const char* const kLatest = "latest";
// Progress sent with the finished event once a download is verified.
constexpr double kVerifiedProgress = 100.0;
/// A version text longer than this is shown by its start and its length.
constexpr std::size_t kShownVersionLength = 32;

// Why a package failed after its download, as the updater's window shows it.
const char* const kReasonPackageGone = "The downloaded package disappeared before it could be installed.";
const char* const kReasonPackageChanged = "The downloaded package changed before it could be installed.";
const char* const kReasonNotRecorded = "The downloaded package could not be recorded.";

// A version text as a log line shows it: whole when short, else its start
// and its length, so that no answer fills the log through one field.
std::string shownVersion(const std::string& version)
{
    // Example: a 40-character version shows its first 32 characters, then "..." and "(40
    // characters)".
    if (version.size() <= kShownVersionLength)
        return "\"" + LogField(version) + "\"";
    return "\"" + LogField(version.substr(0, kShownVersionLength)) + "...\" (" + std::to_string(version.size())
        + " characters)";
}

// Logs why a product cannot be updated, for the statuses that end a run.
void logUnusable(const ProductModel& model, const std::string& sku)
{
    // Only OsNotSupported and Unknown are logged; any other status returns without a line.
    const ProductDescription& d = model.mDescription;
    const std::string product = LogField(d.mName) + " (" + LogField(sku) + ")";
    const UpdateStatus status = model.mInstaller.GetStatus();
    if (status == OsNotSupported)
    {
        BOOST_LOG_SEV(resources::get(), trivial::warning)
            << product << " does not support this system (from " << shownVersion(d.mPlatformMinVersion) << " to "
            << shownVersion(d.mPlatformMaxVersion) << ")";
    }
    else if (status != Unknown)
    {
        return;
    }
    else if (d.mVersion.empty())
    {
        // For Unknown, the cause is sought in order: no latest version, then an unreadable latest
        // version, then the installed version.
        BOOST_LOG_SEV(resources::get(), trivial::warning) << "No latest version is known for " << LogField(sku);
    }
    else if (ProductDescription::StringVersionToInt(d.mVersion) == 0)
    {
        // StringVersionToInt giving 0 is taken to mean the latest version text cannot be read.
        BOOST_LOG_SEV(resources::get(), trivial::warning)
            << "The latest version of " << product << " is not a usable version: " << shownVersion(d.mVersion);
    }
    else
    {
        // Reached when the latest version is known and reads as a number, so the installed version
        // is what is left to blame.
        BOOST_LOG_SEV(resources::get(), trivial::warning)
            << "The installed version of " << product << " is not a usable version: " << shownVersion(d.mLocalVersion);
    }
}

// A download is started only for a description that gives the package's size
// and checksum: without the size nothing caps what is written, and without
// either the package could never be verified. Logs the refusal.
bool describesPackage(const ProductModel& model, const std::string& sku)
{
    // A size of 0 counts as no size.
    if (model.mDescription.mSize != 0 && !model.mDescription.mChecksum.empty())
        return true;
    BOOST_LOG_SEV(download::get(), trivial::error)
        << "Refused to download " << LogField(model.mDescription.mName) << " (" << LogField(sku)
        << "): the product description gives no size or checksum";
    return false;
}
}  // namespace

// Each model gets its own downloader, named after the product; Update sets the installer
// afterwards.
ProductModel::ProductModel(const ProductDescription& description)
    : mDescription(description)
    , mDownloader(std::make_shared<DownloaderBackgrounder>(description.mName))
{}

UpdateManager::UpdateManager(const std::string& definition, const std::string& server)
    : mLogProblem(Log::InitLog())
    , mScanner(definition)
    , mServer(server)
{
    BOOST_LOG_SEV(app::get(), trivial::info) << "Initialize UpdateManager";
}

UpdateManager::~UpdateManager()
{
    BOOST_LOG_SEV(app::get(), trivial::info) << "Terminate UpdateManager";
    // Queued installs run to their end before the thread goes; the models
    // (whose installers the thread uses) go only after it.
    CSingleton<InstallThread>::releaseInstance();
}

// Example: an SKU that the scanner misses and that is not an additional product leaves `versions`
// empty. Nothing is described or added, and only the list event fires.
void UpdateManager::Update(const std::string& sku)
{
    std::map<std::string, std::string> versions;
    const auto scanned = mScanner.Scan(sku);
    if (!scanned.first.empty())
        versions[sku] = scanned.second;
    else if (mAdditionalProducts.count(sku) != 0)
        versions[sku] = kNotInstalled;
    Update(ProcessProductInfo(versions));
}

// Unlike Update(sku), this drops tracked products that are no longer described. ProcessProductInfo
// returns an entry for every SKU it is given, so a product is only dropped when it is neither
// scanned nor additional.
void UpdateManager::Update()
{
    BOOST_LOG_SEV(app::get(), trivial::info) << "Create update manager data";
    std::map<std::string, std::string> versions = mScanner.Scan();
    // emplace keeps the scanned version for an SKU that is both installed and additional.
    for (const std::string& sku : mAdditionalProducts)
        versions.emplace(sku, kNotInstalled);
    const auto descriptions = ProcessProductInfo(versions);
    for (auto it = mProducts.begin(); it != mProducts.end();)
    {
        const UpdateStatus status = it->second.mInstaller.GetStatus();
        // A product whose installer is queued or running stays: the install
        // thread holds a pointer to that installer.
        if (descriptions.count(it->first) == 0 && status != InstallerStart && status != InstallInProgress)
            it = mProducts.erase(it);
        else
            ++it;
    }
    Update(descriptions);
}

void UpdateManager::Create(const std::string& sku, const std::string& localVersion)
{
    // Skips the scanner: the caller's local version is used as it stands.
    Update(ProcessProductInfo({{sku, localVersion}}));
}

std::map<std::string, ProductDescription>
UpdateManager::ProcessProductInfo(const std::map<std::string, std::string>& versions)
{
    CTiming timing("ProcessProductInfo", true);
    BOOST_LOG_SEV(resources::get(), trivial::info) << "Getting descriptions for all products";
    // Every SKU first gets a placeholder with only its SKU and local version. Offline mode and
    // server failures still return an entry per SKU, with no latest version.
    std::map<std::string, ProductDescription> result;
    for (const auto& entry : versions)
    {
        ProductDescription description;
        description.mSku = entry.first;
        description.mLocalVersion = entry.second;
        result[entry.first] = description;
    }
    // Offline: the placeholders are the whole answer.
    if (!mOnlineMode)
        return result;
    HttpResourceClient client;
    for (const auto& entry : versions)
    {
        const std::string& sku = entry.first;
        // The server host is joined directly with the resource path.
        const std::string address = mServer + ProductResources::CreatePath(sku, kPlatform, kLatest);
        boost::property_tree::ptree answer;
        if (client.Get(address, answer, {}))
        {
            ProductResources resources(answer);
            if (resources.IsValidResources())
            {
                ProductDescription description;
                ProductDescriptionFactory factory;
                // When the factory fails, the placeholder stays.
                if (factory.Create(sku, entry.second, resources.GetProductProperties(), description))
                    result[sku] = description;
                else
                    BOOST_LOG_SEV(resources::get(), trivial::warning)
                        << "Could not get product information for " << LogField(sku) << ": invalid description data";
            }
            else
            {
                BOOST_LOG_SEV(resources::get(), trivial::warning)
                    << "Could not get product information for " << LogField(sku) << ": invalid resource data";
            }
        }
        else if (client.GetResult() == HttpClient::kResultNoConnection)
        {
            // A lost connection ends the loop, so the remaining SKUs keep their placeholders.
            // Other failures skip only the SKU concerned.
            BOOST_LOG_SEV(resources::get(), trivial::error) << "Could not connect to resources server.";
            break;
        }
        else
        {
            BOOST_LOG_SEV(resources::get(), trivial::warning)
                << "Could not get product information for " << LogField(sku)
                << ": invalid response (no response or invalid json format)";
        }
    }
    return result;
}

void UpdateManager::ComputeStatus(ProductModel& model)
{
    // The OsNotSupported override applies only to UpdateNeeded, so an up-to-date product on an
    // unsupported system still shows as up to date.
    model.mInstaller.ComputeStatus(model.mDescription.mLocalVersion, model.mDescription.mVersion);
    if (model.mInstaller.GetStatus() == UpdateNeeded && !model.mDescription.IsOsSupported())
        model.mInstaller.SetStatus(OsNotSupported);
}

void UpdateManager::Update(std::map<std::string, ProductDescription> descriptions)
{
    // New SKUs get a model and a ProductChangedEvent. Known ones get the new description and a
    // recomputed status, and are announced only by the list event at the end.
    for (auto& entry : descriptions)
    {
        const std::string& sku = entry.first;
        const ProductDescription& description = entry.second;
        CTiming timing("Compute status " + sku, true);
        auto found = mProducts.find(sku);
        if (found == mProducts.end())
        {
            ProductModel model(description);
            model.mInstaller = Installer(description.mPermalink, GetOutputFileFromUrl(description.mPermalink), Unknown,
                                         description.mLocalVersion, description.mVersion);
            // The same override as ComputeStatus, for the newly built installer.
            if (model.mInstaller.GetStatus() == UpdateNeeded && !description.IsOsSupported())
                model.mInstaller.SetStatus(OsNotSupported);
            logUnusable(model, sku);
            // The map holds a copy; that copy shares the model's downloader.
            mProducts.emplace(sku, model);
            EventSource<ProductChangedEvent>::Fire(ProductChangedEvent{sku});
            continue;
        }
        ProductModel& model = found->second;
        model.mDescription = description;
        const UpdateStatus status = model.mInstaller.GetStatus();
        // The URL and file change only while no download or install uses the current file. A
        // download under way keeps writing its old file; ProcessState rescans once it is verified.
        if (model.mInstaller.GetDownloadURL() != description.mPermalink && status != DownloadInProgress
            && status != DownloadPaused && status != InstallerStart && status != InstallInProgress)
            model.mInstaller.SetURLAndFile(description.mPermalink, GetOutputFileFromUrl(description.mPermalink));
        ComputeStatus(model);
        logUnusable(model, sku);
    }
    LogData();
    // Fires even when no description came, so listeners also see an empty refresh.
    EventSource<ProductListChangedEvent>::Fire(ProductListChangedEvent{});
}

boost::filesystem::path UpdateManager::GetOutputFileFromUrl(const std::string& url) const
{
    std::string name;
    // An empty path makes LaunchDownload refuse, and makes ClaimPackage see nothing to claim.
    if (!PackageFileName(url, name))
        return {};
    std::string folder;
    GetLocation(Downloads, folder);
    return boost::filesystem::path(folder) / name;
}

// Steps: find, claim, clear a failed or restarted download, check status, check file, check
// description, start. Claiming comes first, so a package held by another run is never cancelled or
// deleted here.
bool UpdateManager::LaunchDownload(const std::string& sku, bool restart)
{
    auto found = mProducts.find(sku);
    if (found == mProducts.end())
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Could not find product info for " << LogField(sku) << " while launching download";
        return false;
    }
    ProductModel& model = found->second;
    if (!ClaimPackage(model, sku))
        return false;
    UpdateStatus status = model.mInstaller.GetStatus();
    // Example: a DownloadFailed product has its package and confirmation removed and its status
    // recomputed. It can then start again without `restart`.
    if (status == DownloadFailed || restart)
    {
        CancelDownload(sku);
        status = model.mInstaller.GetStatus();
    }
    // With `restart` the status check is skipped, so even a download in progress or an available
    // installer is begun anew.
    if (!restart && status != UpdateNeeded && status != DownloadPaused && status != DownloadFailed)
    {
        BOOST_LOG_SEV(download::get(), trivial::warning)
            << "Attempt to launch download for " << LogField(model.mDescription.mName) << " (" << LogField(sku)
            << ") but status is " << ToString(status);
        return false;
    }
    if (model.mInstaller.GetFile().empty())
    {
        // The address names no file (a folder, "..", nothing): nothing is written.
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "No package file name in " << LogAddress(model.mInstaller.GetDownloadURL()) << " for " << LogField(sku);
        return false;
    }
    if (!describesPackage(model, sku))
        return false;
    BOOST_LOG_SEV(download::get(), trivial::info)
        << "Launch download for " << LogField(model.mDescription.mName) << " (" << LogField(sku) << ")";
    StartDownload(model);
    return true;
}

void UpdateManager::StartDownload(ProductModel& model)
{
    DownloaderBackgrounder::Data data;
    data.url = model.mInstaller.GetDownloadURL();
    data.outputFile = model.mInstaller.GetFile().string();
    data.expectedChecksum = model.mDescription.mChecksum;
    // The size is passed as std::int64_t; a size beyond that type's range does not survive the
    // cast.
    data.expectedSize = static_cast<std::int64_t>(model.mDescription.mSize);
    // A paused download resumes from the installer's starting position instead of from zero.
    data.resumeOffset = model.mInstaller.GetStartingPosition();
    model.mFailureReason.clear();
    model.mDownloader->StartDownload(data);
    // The status is set only after the downloader has been started; ProcessState follows its state
    // from the next pass on.
    model.mInstaller.SetStatus(DownloadInProgress);
}

// Bulk form: starts every pending or paused download and queues every available installer. Failed
// downloads are not retried here. The checks short-circuit, so a product without a file or a full
// description never takes a claim.
void UpdateManager::LaunchDownload()
{
    for (auto& entry : mProducts)
    {
        ProductModel& model = entry.second;
        const UpdateStatus status = model.mInstaller.GetStatus();
        if ((status == UpdateNeeded || status == DownloadPaused) && !model.mInstaller.GetFile().empty()
            && describesPackage(model, entry.first) && ClaimPackage(model, entry.first))
        {
            StartDownload(model);
        }
        else if (status == InstallerAvailable && ClaimPackage(model, entry.first))
        {
            // Queued with whatever silent setting the installer already has; the install starts at
            // the next ProcessState.
            model.mInstaller.SetStatus(InstallerStart);
        }
    }
}

bool UpdateManager::ClaimPackage(ProductModel& model, const std::string& sku)
{
    const boost::filesystem::path& file = model.mInstaller.GetFile();
    // A claim already held is reused, so repeated calls cost no new lock.
    if (file.empty() || mClaims.count(file) != 0)
        return true;
    // A claim that is not held is never stored, so each later call tries again from the start.
    auto claim = std::make_unique<PackageClaim>(file);
    if (!claim->IsHeld())
    {
        if (claim->IsHeldElsewhere())
        {
            BOOST_LOG_SEV(download::get(), trivial::error)
                << "The package " << LogPath(file) << " is in use by another update of "
                << LogField(model.mDescription.mName) << " (" << LogField(sku) << "): its files are left alone";
            // Only a fully downloaded package marks the product as installed by the other run. A
            // package still downloading elsewhere only logs.
            if (model.mInstaller.GetStatus() == InstallerAvailable)
            {
                // The user learns why nothing happens, also when the run
                // that installs shows no window any more.
                model.mInstalledByAnotherRun = true;
                model.mFailureReason = "An update of " + model.mDescription.mName
                    + " is being installed. Start the update again once it has ended.";
            }
            return false;
        }
        // Such a file blocks every later update too: the user learns which
        // it is and why.
        const boost::filesystem::path lock = PackageClaim::LockFileOf(file);
        const bool blocked = claim->IsBlockedByAFile();
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Could not claim the package " << LogPath(file) << ": its lock file " << LogPath(lock) << " "
            << claim->WhyNotMade() << (blocked ? ": remove it to update" : "");
        model.mFailureReason = "The lock file " + lock.filename().string() + " in the downloads folder "
            + claim->WhyNotMade() + (blocked ? ": remove it." : ".");
        return false;
    }
    // A claim that is held but not guarded by a lock file is still kept; only a warning is logged.
    if (!claim->Unguarded().empty())
        BOOST_LOG_SEV(download::get(), trivial::warning)
            << "The package " << LogPath(file) << " is claimed without a lock: its lock file "
            << LogPath(PackageClaim::LockFileOf(file)) << " " << claim->Unguarded()
            << ", so another update run at the same time is not kept away";
    // Kept until the manager goes; no path here lets a claim go earlier.
    mClaims.emplace(file, std::move(claim));
    return true;
}

void UpdateManager::FinishInstalls()
{
    // Queued installs run to their end before the thread goes.
    CSingleton<InstallThread>::releaseInstance();
}

bool UpdateManager::StopDownload(const std::string& sku, bool wait)
{
    auto found = mProducts.find(sku);
    if (found == mProducts.end())
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Could not find product info for " << LogField(sku) << " while stopping download";
        return false;
    }
    BOOST_LOG_SEV(download::get(), trivial::info)
        << "Stop download for " << LogField(found->second.mDescription.mName) << " (" << LogField(sku) << ")";
    // The status stays as it is here; ProcessState sees the Stopped state later and moves the
    // product to DownloadPaused.
    found->second.mDownloader->StopDownload(wait);
    return true;
}

bool UpdateManager::CancelDownload(const std::string& sku)
{
    // Waits for the downloader to stop, so the file is not being written while it is removed.
    if (!StopDownload(sku, true))
        return false;
    ProductModel& model = mProducts.at(sku);
    const boost::filesystem::path file = model.mInstaller.GetFile();
    if (!file.empty())
    {
        // Deletion needs the claim, so another run's package is left on disk.
        if (!ClaimPackage(model, sku))
            return false;
        boost::system::error_code first, second;
        // boost::filesystem::remove is not an error for a missing file. Only a failed removal
        // returns false, and the status is then left as it was.
        boost::filesystem::remove(file, first);
        boost::filesystem::remove(model.mInstaller.GetConfirmFile(), second);
        if (first || second)
            return false;
    }
    ComputeStatus(model);
    return true;
}

bool UpdateManager::IsDownloading(const std::string& sku) const
{
    const auto found = mProducts.find(sku);
    // An SKU that is not tracked reads as not downloading.
    return found != mProducts.end() && found->second.mDownloader->GetState() == Downloading;
}

bool UpdateManager::LaunchInstall(const std::string& sku, bool silent)
{
    auto found = mProducts.find(sku);
    if (found == mProducts.end())
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Could not find product info for " << LogField(sku) << " while launching install";
        return false;
    }
    ProductModel& model = found->second;
    // Only a verified, confirmed package can be queued for install.
    if (model.mInstaller.GetStatus() != InstallerAvailable)
    {
        BOOST_LOG_SEV(download::get(), trivial::warning)
            << "Attempt to launch installer for " << LogField(model.mDescription.mName) << " (" << LogField(sku)
            << ") but installer is not available.";
        return false;
    }
    if (!ClaimPackage(model, sku))
        return false;
    BOOST_LOG_SEV(download::get(), trivial::info)
        << "Launch installer for " << LogField(model.mDescription.mName) << " (" << LogField(sku) << ")";
    model.mInstaller.SetSilent(silent);
    // Marks the product only; ProcessState starts the install on its next pass.
    model.mInstaller.SetStatus(InstallerStart);
    return true;
}

void UpdateManager::ChangeStatus(ProductModel& model, const std::string& sku, UpdateStatus old)
{
    const UpdateStatus now = model.mInstaller.GetStatus();
    // Logs and fires only when the status really changed during this pass.
    if (now == old)
        return;
    BOOST_LOG_SEV(app::get(), trivial::info)
        << "State for product " << LogField(model.mDescription.mName) << " (sku=" << LogField(sku) << ")"
        << " switch from " << ToString(old) << " to " << ToString(now);
    EventSource<ProductChangedEvent>::Fire(ProductChangedEvent{sku});
}

// Advances each product by at most one step per call. A `continue` skips ChangeStatus, so no
// change event goes out for that product.
void UpdateManager::ProcessState()
{
    for (auto& entry : mProducts)
    {
        const std::string& sku = entry.first;
        ProductModel& model = entry.second;
        const UpdateStatus old = model.mInstaller.GetStatus();
        switch (old)
        {
        case DownloadInProgress:
        {
            if (!model.mDownloader)
                continue;
            const int state = model.mDownloader->GetState();
            // The downloader has not begun yet; the status stays DownloadInProgress.
            if (state == Idle)
                break;
            if (state == Downloading)
            {
                EventSource<DownloadProgressEvent>::Fire(
                    DownloadProgressEvent{sku, model.mDownloader->GetProgress(), false});
            }
            else if (state == Stopped || state == 3)
            {
                model.mInstaller.SetStatus(DownloadPaused);
            }
            else if (state == Verified)
            {
                // The checksum the downloader computed is handed to the installer to record.
                if (!model.mInstaller.ConfirmDownload(model.mDownloader->GetComputedChecksum()))
                {
                    // Without its confirmation the package would count as
                    // partial and be downloaded again for ever.
                    model.mFailureReason =
                        boost::filesystem::exists(model.mInstaller.GetFile()) ? kReasonNotRecorded : kReasonPackageGone;
                    model.mInstaller.SetStatus(DownloadFailed);
                    break;
                }
                model.mInstaller.SetStatus(InstallerAvailable);
                EventSource<DownloadProgressEvent>::Fire(DownloadProgressEvent{sku, kVerifiedProgress, true});
                // The description changed while the download ran, so this SKU is fetched again.
                // Its status is now InstallerAvailable, so Update moves its installer to the new
                // address.
                if (model.mDescription.mPermalink != model.mInstaller.GetDownloadURL())
                    Update(sku);
            }
            else if (state == Failed)
            {
                model.mFailureReason = model.mDownloader->GetFailureReason();
                model.mInstaller.SetStatus(DownloadFailed);
            }
            else
            {
                continue;
            }
            break;
        }
        case DownloadPaused:
        case InstallerAvailable:
            // Recomputed from the versions on every pass while the product waits here.
            ComputeStatus(model);
            break;
        case InstallerStart:
            // Set before StartInstall, so a second pass does not start the same install again.
            model.mInstaller.SetStatus(InstallInProgress);
            model.mInstaller.StartInstall();
            break;
        case InstallComplete:
            // Fires on every pass while the status stays here. ChangeStatus then adds nothing,
            // because the status is unchanged.
            EventSource<ProductChangedEvent>::Fire(ProductChangedEvent{sku});
            break;
        case OsNotSupported:
            // Skipped entirely: these products wait for a new description.
            continue;
        case Unknown:
        case UpToDate:
        case UpdateNeeded:
        case DownloadFailed:
        case InstallInProgress:
        case Error:
            break;
        default:
            continue;
        }
        ChangeStatus(model, sku, old);
    }
}

void UpdateManager::ProcessCompletedInstallers()
{
    // At most one finished install is handled per call; the others wait for later calls.
    Installer* finished = CSingleton<InstallThread>::getInstance()->PopOutputCommand();
    if (finished == nullptr)
        return;
    for (auto& entry : mProducts)
    {
        // Products are matched by package path, not by SKU.
        if (entry.second.mInstaller.GetFile() != finished->GetFile())
            continue;
        const std::string sku = entry.first;
        BOOST_LOG_SEV(install::get(), trivial::info)
            << "Installation of " << LogField(entry.second.mDescription.mName) << " (" << LogPath(finished->GetFile())
            << ")"
            << " complete with status " << ToString(finished->GetInstallResult());
        // The install finds no package, or another one, only when it went
        // or changed after its download.
        if (finished->GetInstallResult() == UpdateNeeded)
            entry.second.mFailureReason = finished->GetPackageCheck() == Installer::PackageCheck::Changed
                ? kReasonPackageChanged
                : kReasonPackageGone;
        EventSource<ProductChangedEvent>::Fire(ProductChangedEvent{sku});
        // Rescans this SKU, so the newly installed version sets the next status.
        Update(sku);
        return;
    }
    // A finished install whose package matches no product is only logged.
    BOOST_LOG_SEV(install::get(), trivial::error) << "Could not find product information for "
                                                  << LogPath(finished->GetFile()) << " to process completed installer";
}

const ProductModel& UpdateManager::GetProduct(const std::string& sku) const
{
    const auto found = mProducts.find(sku);
    // Throws the same message that std::map::at gives.
    if (found == mProducts.end())
        throw std::out_of_range("map::at:  key not found");
    return found->second;
}

const ProductModel& UpdateManager::Product(int index) const
{
    // Counts products in the map's SKU order.
    auto it = mProducts.begin();
    std::advance(it, index);
    return it->second;
}

// Dumps every model's description and installer state to the app log after each refresh.
void UpdateManager::LogData() const
{
    BOOST_LOG_SEV(app::get(), trivial::info) << "Local computed data:";
    for (const auto& entry : mProducts)
    {
        const ProductModel& m = entry.second;
        BOOST_LOG_SEV(app::get(), trivial::info) << "  " << LogField(m.mDescription.mName);
        BOOST_LOG_SEV(app::get(), trivial::info) << "\tURL:            " << LogAddress(m.mDescription.mPermalink);
        BOOST_LOG_SEV(app::get(), trivial::info) << "\tLatest Version: " << LogField(m.mDescription.mVersion);
        BOOST_LOG_SEV(app::get(), trivial::info) << "\tSKU:            " << LogField(entry.first);
        BOOST_LOG_SEV(app::get(), trivial::info)
            << "\tInstaller URL:           " << LogAddress(m.mInstaller.GetDownloadURL());
        BOOST_LOG_SEV(app::get(), trivial::info) << "\tInstaller file:          " << LogPath(m.mInstaller.GetFile());
        BOOST_LOG_SEV(app::get(), trivial::info) << "\tInstaller status:        " << ToString(m.mInstaller.GetStatus());
        BOOST_LOG_SEV(app::get(), trivial::info) << "\tLocal version: " << LogField(m.mDescription.mLocalVersion);
    }
}
}  // namespace UpdateManager
}  // namespace Tembrix
