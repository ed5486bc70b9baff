#pragma once

#include <boost/filesystem/path.hpp>
#include <map>
#include <string>
#include <vector>

#include "DownloadFlags.h"
#include "DownloadProgressEvent.h"
#include "EventSource.h"
#include "InstallFinishedEvent.h"
#include "ProductChangedEvent.h"
#include "ProductInfo.h"
#include "ProductKey.h"
#include "ProductListChangedEvent.h"
#include "ProductRecord.h"
#include "scanner/Scanner.h"
#include "web/HeaderMap.h"
#include "web/SSLContextInitializer.h"

namespace Veltrix::UpdateManager
{
/// The core of the updater: the product table, the scanner of installed versions, the
/// resources server settings, and the orchestration of checking, downloading and installing.
/// Observers listen on four event channels; events are raised synchronously, on the thread
/// that calls the manager (always one thread: every operation here belongs to it).
///
/// The TLS base is constructed before any member and destroyed after all of them, so every
/// request the manager makes runs on the process-wide client context it sets up. The set-up runs
/// in the background: a plain HTTP request does not wait for it, an HTTPS one does.
class UpdateManager : public EventSource<ProductListChangedEvent>,
                      public EventSource<ProductChangedEvent>,
                      public EventSource<DownloadProgressEvent>,
                      public EventSource<InstallFinishedEvent>,
                      public Poco::Veltrix::SSLContextInitializer
{
public:
    using ProductMap = std::map<ProductKey, ProductInfo>;
    /// Keys per product type, the shape of one pass of resources queries.
    using KeysByType = std::map<std::string, std::vector<std::string>>;

    using EventSource<ProductListChangedEvent>::AddListener;
    using EventSource<ProductChangedEvent>::AddListener;
    using EventSource<DownloadProgressEvent>::AddListener;
    using EventSource<InstallFinishedEvent>::AddListener;
    using EventSource<ProductListChangedEvent>::RemoveListener;
    using EventSource<ProductChangedEvent>::RemoveListener;
    using EventSource<DownloadProgressEvent>::RemoveListener;
    using EventSource<InstallFinishedEvent>::RemoveListener;

    /// Loads the scanner definition from `scannerPath` (falling back to scannerPath + "_backup"
    /// when that fails); an empty path means no definitions. Downloads go to the updater's own
    /// folder inside the user's Downloads folder (kDownloadFolderName; see UpdaterDownloadFolder).
    /// Without a Downloads folder (no HOME) there is no download folder and nothing downloads.
    UpdateManager(const std::string& scannerPath, const std::string& server);
    /// Ends the install thread first (waiting for a running installer), then stops every download.
    ~UpdateManager() override;

    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    /// The entry of `key`; throws std::out_of_range ("invalid map<K, T> key") when there is none.
    ProductInfo& GetProduct(const ProductKey& key);
    /// Whether the table holds `key`.
    bool HasProduct(const ProductKey& key) const { return products.count(key) != 0; }
    const ProductMap& Products() const { return products; }

    /// Extra headers sent with every resources query (the affinity header, for instance).
    HeaderMap& GetHeaders() { return headers; }
    const std::string& GetServer() const { return server; }
    const std::string& GetScannerPath() const { return scannerPath; }
    bool IsScannerLoaded() const { return scannerLoaded; }
    const std::string& GetDownloadFolder() const { return downloadFolder; }
    /// Moves the download folder (for front ends and tests that must not use the user's folder):
    /// files go straight into `folder`.
    void SetDownloadFolder(const std::string& folder) { downloadFolder = folder; }

    // --- Product information ---

    /// Merges `record` into the table, asks the server about it and evaluates it.
    void AddProduct(const ProductRecord& record);
    /// Rescans (or re-reads) the product, asks the server again and re-evaluates it.
    /// False, changing nothing, when the product is neither known to the scanner nor in the table.
    bool RefreshProduct(const ProductKey& key);
    /// Inserts missing entries, overwrites their local part, and asks the server about every
    /// record that wants it: one query per product type.
    void ProcessProductInfo(const std::vector<ProductRecord>& records);
    /// One resources query per type (in type order) over one connection; a connection failure
    /// ends the pass, any other failure skips its type.
    void FetchServerDescriptions(const KeysByType& keysByType);
    /// Evaluates [first, last): the first time sets the installer up and raises
    /// ProductChangedEvent; later times follow a new installer URL unless a download or install
    /// holds the old file. A product whose install is pending or running is left alone. Ends with
    /// DumpProducts and ProductListChangedEvent.
    void EvaluateProducts(ProductMap::iterator first, ProductMap::iterator last);
    /// Debug dump of the table (only when Debug is on for "update_manager").
    void DumpProducts();

    // --- Downloads and installs ---

    /// Where a download from `url` is stored: the download folder joined with the URL's file
    /// name, or with `fallbackName` (made safe) when the URL gives no usable one. Never outside
    /// the download folder; an empty path when there is no download folder.
    boost::filesystem::path DownloadPath(const std::string& url, const std::string& fallbackName) const;
    /// Starts (or with Restart: restarts from nothing) the product's download; true when started.
    /// Refused while an install of the product is pending or running.
    bool LaunchDownload(const ProductKey& key, DownloadFlags flags);
    /// Stops the product's download, waiting for its task; true when the product exists.
    bool StopDownload(const ProductKey& key);
    /// Stops the download, removes the downloaded files and confirm files, re-evaluates.
    bool CancelDownload(const ProductKey& key);
    /// Requests an installer run (queued by the next Update); true when the installer was available.
    /// Refused while a run of the product is pending or running. An empty `target` means the
    /// product's default target.
    bool LaunchInstaller(const ProductKey& key, bool silent, const std::string& arguments,
                         const std::string& target);
    /// The periodic step: reads the downloads' progress, confirms finished downloads, queues
    /// requested installer runs, moves statuses and raises the events.
    void Update();
    /// Collects finished installer runs from the install thread, rescans their products and
    /// raises InstallFinishedEvent.
    void ProcessInstallResults();
    /// Rebuilds the installer's component list from the description and the information files.
    void ReadComponentInfo(ProductInfo& product);

private:
    /// The one place a product's status changes on the manager's thread (the install thread
    /// writes it only during its own run); logs "Status of TYPE/KEY: FROM -> TO" at Debug.
    void SetStatus(ProductInfo& product, ProductStatus to);
    /// Re-derives the status from the versions and the files on disk, through SetStatus.
    void Evaluate(ProductInfo& product);
    /// The product's entry, or nullptr with a `level` line "Could not find product info for
    /// KEY" followed by `during`.
    ProductInfo* FindProduct(const ProductKey& key, int level, const char* during);
    /// The decision of LaunchDownload: re-evaluates (cancelling a failed download, or any with
    /// `restart`) and answers whether the status allows a download, logging a refusal.
    bool ReadyToDownload(const ProductKey& key, ProductInfo& product, bool restart);
    /// Hands the installer, or the components still to fetch, to the downloader and marks the
    /// product DownloadInProgress.
    void StartTransfer(ProductInfo& product);
    void ConfirmFinishedDownload(const ProductKey& key, ProductInfo& product);
    bool DeleteDownloadedFiles(ProductInfo& product);
    boost::filesystem::path InstallerPathFor(const ProductInfo& product) const;

    Scanner scanner;
    bool scannerLoaded = false;
    std::string server;
    HeaderMap headers;
    ProductMap products;
    std::string scannerPath;
    std::string platform;
    std::string downloadFolder;
};
}  // namespace Veltrix::UpdateManager
