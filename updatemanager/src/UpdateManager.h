// The updater's model: one product model per tracked SKU, fed by the
// installed-product scanner and the resources server, advanced one step of
// its state machine at every ProcessState, with downloads on the products'
// own threads and installs on the install thread. All operations run on the
// owner's thread (the message thread); events reach listeners synchronously
// from inside the manager's calls. Only GetProduct throws.
#pragma once

#include "Downloader.h"
#include "Events.h"
#include "Installer.h"
#include "PackageClaim.h"
#include "ProductDescription.h"
#include "Scanner.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Tembrix {
namespace UpdateManager {
struct ProductListChangedEvent
{};
struct ProductChangedEvent
{
    std::string mSku;
};
struct DownloadProgressEvent
{
    std::string mSku;
    double mProgress = 0.0;
    bool mFinished = false;
};

/// One tracked product. Copies share one downloader, which is stopped and
/// joined when the last copy goes.
struct ProductModel
{
    explicit ProductModel(const ProductDescription& description);

    ProductDescription mDescription;
    Installer mInstaller;
    std::shared_ptr<DownloaderBackgrounder> mDownloader;
    /// Why the product's download or its package failed, in a short sentence
    /// for the user; empty until a failure, cleared when a download starts.
    std::string mFailureReason;
    /// Set when another run holds the package once it is downloaded whole:
    /// that run installs it (also one whose window was closed meanwhile).
    bool mInstalledByAnotherRun = false;
};

class UpdateManager : public EventSource<ProductListChangedEvent>,
                      public EventSource<ProductChangedEvent>,
                      public EventSource<DownloadProgressEvent>
{
public:
    /// `definition`: the scanner definition file (empty: no product is
    /// found installed); `server`: the resources server's host.
    UpdateManager(const std::string& definition, const std::string& server);
    /// Ends the install thread (after its queued installs) and every
    /// product's downloader.
    virtual ~UpdateManager();

    /// Why the update log cannot be written to its folder, for the user (its
    /// records then go to standard error); empty when it can.
    const std::string& GetLogProblem() const { return mLogProblem; }

    void SetAdditionalProducts(const std::set<std::string>& skus) { mAdditionalProducts = skus; }
    void SetOnlineMode(bool online) { mOnlineMode = online; }

    void Update(const std::string& sku);
    void Update();
    void Update(std::map<std::string, ProductDescription> descriptions);
    std::map<std::string, ProductDescription> ProcessProductInfo(const std::map<std::string, std::string>& versions);
    void Create(const std::string& sku, const std::string& localVersion);
    void Create() { Update(); }

    void ProcessState();
    void ProcessCompletedInstallers();

    /// Starts the product's download (false, with the reason logged, when
    /// it cannot). Every operation that writes, deletes or installs a
    /// package claims it first (PackageClaim.h) and refuses when another
    /// run holds it, leaving that run's files alone; when the claim's lock
    /// file cannot be made, the product's failure reason says why.
    bool LaunchDownload(const std::string& sku, bool restart);
    void LaunchDownload();
    bool StopDownload(const std::string& sku, bool wait);
    bool CancelDownload(const std::string& sku);
    bool IsDownloading(const std::string& sku) const;
    bool LaunchInstall(const std::string& sku, bool silent);
    /// Waits until the queued and running installs have ended, and ends
    /// the install thread.
    void FinishInstalls();

    /// Throws std::out_of_range ("map::at:  key not found") for an SKU not tracked.
    const ProductModel& GetProduct(const std::string& sku) const;
    const ProductModel& Product(int index) const;
    int Count() const { return static_cast<int>(mProducts.size()); }
    const std::map<std::string, ProductModel>& Products() const { return mProducts; }

    /// The downloads folder joined with the package file name of `url`
    /// (the last segment of its path); empty when the address names no file.
    boost::filesystem::path GetOutputFileFromUrl(const std::string& url) const;
    void LogData() const;

private:
    void ChangeStatus(ProductModel& model, const std::string& sku, UpdateStatus old);
    void ComputeStatus(ProductModel& model);
    /// True when this manager holds the claim on the model's package (taken
    /// now when it is free) or the model has no package path; false, with
    /// the reason logged, when another run holds it or its lock file cannot
    /// be made (the model's failure reason then says why).
    bool ClaimPackage(ProductModel& model, const std::string& sku);
    void StartDownload(ProductModel& model);

    /// Set up first, so that the scanner's records reach the update log.
    std::string mLogProblem;
    Scanner mScanner;
    std::string mServer;
    /// The packages this manager may download, delete and install, kept
    /// until it goes; declared before the products, whose downloaders stop
    /// before the claims are let go.
    std::map<boost::filesystem::path, std::unique_ptr<PackageClaim>> mClaims;
    std::map<std::string, ProductModel> mProducts;
    std::set<std::string> mAdditionalProducts;
    bool mOnlineMode = true;
};
}  // namespace UpdateManager
}  // namespace Tembrix
