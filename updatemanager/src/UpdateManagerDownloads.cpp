// Moving products through downloading and installing: starting and stopping the work, and the
// periodic step that reads its progress.
#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>
#include <sstream>

#include "DownloadFileName.h"
#include "UpdateManager.h"
#include "download/BackgroundDownloader.h"
#include "install/ConfirmFile.h"
#include "install/InstallThread.h"
#include "platform/RegularFile.h"
#include "support/LogChannel.h"
#include "support/Resources.h"

namespace fs = boost::filesystem;

namespace Veltrix::UpdateManager
{
namespace
{
// Tells whether status equals any entry of the list; an empty list gives false.
bool IsOneOf(ProductStatus status, std::initializer_list<ProductStatus> statuses)
{
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// Whole text of a component information file, carriage returns removed; empty when it cannot be
// read (a folder, a FIFO or a device stands there, or it is far larger than a hash).
std::string ReadInfoFile(const fs::path& path)
{
    // Cap on the bytes read, 64 KiB.
    constexpr std::uint64_t kMaxInfoSize = 64 * 1024;
    std::string problem;
    // A failed read leaves the optional empty, so the function returns an empty string and the
    // reason in problem goes unused.
    std::string content = platform::RegularFile::ReadAll(path.string(), kMaxInfoSize, problem).value_or("");
    // Removing carriage returns lets a file written with CRLF endings give the same text as one
    // written with LF endings.
    content.erase(std::remove(content.begin(), content.end(), '\r'), content.end());
    return content;
}

// Any error while checking counts as absent, and nothing is thrown.
bool FileExists(const fs::path& path)
{
    boost::system::error_code error;
    return fs::exists(path, error);
}

// Errors are swallowed: a file that is missing or cannot be removed is simply left as it is.
void RemoveQuietly(const fs::path& path)
{
    boost::system::error_code error;
    fs::remove(path, error);
}

// Creates the folder the download goes to when it is missing, readable by its owner only (an
// installer waiting there must not be swapped by another user); false, logged, when that fails
// or when something else than a folder stands in its place.
bool CreateDownloadFolder(const fs::path& folder)
{
    boost::system::error_code error;
    // symlink_status does not follow links, so a symbolic link at this path fails the folder test
    // and is refused below, even when it points to a folder.
    const fs::file_status status = fs::symlink_status(folder, error);
    if (fs::is_directory(status))
        return true;
    if (fs::exists(status))
    {
        kUpdateManagerLog.Log(Error, "Can't create download dir '", folder.string(),
                              "': it exists and is not a folder.");
        return false;
    }
    try
    {
        // The parents are made with default permissions; only the last folder, made on the next
        // line, is restricted to its owner.
        fs::create_directories(folder.parent_path());
        // create_directory returns false when the folder already exists, for example when it
        // appeared after the check above; that case is logged as a failure.
        if (fs::create_directory(folder))
        {
            fs::permissions(folder, fs::owner_all);
            return true;
        }
        kUpdateManagerLog.Log(Error, "Can't create download dir '", folder.string(), "'.");
    }
    catch (const fs::filesystem_error& e)
    {
        kUpdateManagerLog.Log(Error, "Can't create download dir '", folder.string(), "': ", e.what());
    }
    return false;
}

// One request per component still to download. The bytes on disk of a paused download are
// shared out over the files in list order, each taking at most its size.
std::vector<DownloadRequest> ComponentRequests(const Installer& installer,
                                               const ProductDescription& description)
{
    std::vector<DownloadRequest> list;
    // Bytes already on disk, handed out in turn to the components that get a request. For example,
    // with 150 bytes and sizes 100, 80 and 50, the offsets are 100, 50 and 0.
    int64_t toShare = installer.downloadedBytes;
    for (const InstallerComponent& entry : installer.components)
    {
        // Components already up to date get no request and take no share of the bytes on disk.
        if (entry.status == ProductStatus::UpToDate)
            continue;
        auto component =
            std::find_if(description.components.begin(), description.components.end(),
                         [&](const ComponentDescription& c) { return c.permalink == entry.url; });
        // A component the description no longer lists is skipped, and it also takes no share.
        if (component == description.components.end())
            continue;
        DownloadRequest request;
        request.url = entry.url;
        request.targetPath = entry.path.string();
        request.checksum = component->checksum;
        request.expectedSize = static_cast<int64_t>(component->size);
        request.hash = component->hash;
        request.sha256 = component->sha256;
        request.signature = component->signature;
        request.signedProduct = description.releaseKey;
        request.signedVersion = description.latestVersion;
        // The offset never exceeds the file's expected size, so a finished file resumes at its
        // end.
        request.resumeOffset = std::min(toShare, request.expectedSize);
        // Clamped at zero, so later files start from the beginning once the bytes on disk are used
        // up.
        toShare = std::max<int64_t>(0, toShare - request.expectedSize);
        list.push_back(request);
    }
    return list;
}
}  // namespace

// Callers choose the log level for a missing product, and during is appended to the message to say
// what was being attempted; a missing product gives nullptr.
ProductInfo* UpdateManager::FindProduct(const ProductKey& key, int level, const char* during)
{
    auto it = products.find(key);
    if (it != products.end())
        return &it->second;
    kUpdateManagerLog.Log(level, "Could not find product info for ", key.key, during);
    return nullptr;
}

void UpdateManager::SetStatus(ProductInfo& product, ProductStatus to)
{
    // exchange stores the new status and returns the old one in a single atomic step, so only a
    // real change is logged.
    const ProductStatus from = product.installer.status.exchange(to);
    if (from == to)
        return;
    kUpdateManagerLog.Log(Debug, "Status of ", product.description.type, "/", product.description.key, ": ",
                          StatusName(from), " -> ", StatusName(to));
}

bool UpdateManager::LaunchDownload(const ProductKey& key, DownloadFlags flags)
{
    ProductInfo* product = FindProduct(key, Error, " while launching download");
    // The product can still be null at this point; each check tests for that first, and the
    // combined condition below returns false for a null product.
    if (product != nullptr && product->installer.installerPath.empty())
    {
        kUpdateManagerLog.Log(Error, "Cannot download ", product->description.name,
                              ": there is no Downloads folder (HOME is not set).");
        return false;
    }
    if (product != nullptr && product->installer.IsRunPending())
    {
        // A restart would delete the files the running installer uses.
        kUpdateManagerLog.Log(Warning, " Attempt to launch download for ", product->description.name, " (",
                              key.type, "/", key.key, ") while its install runs");
        return false;
    }
    // Both the status check and the folder creation run before anything starts. ReadyToDownload
    // may already have deleted files and cancelled the download when a restart was asked for.
    if (product == nullptr || !ReadyToDownload(key, *product, HasFlag(flags, DownloadFlags::Restart)) ||
        !CreateDownloadFolder(product->installer.installerPath.parent_path()))
        return false;
    kUpdateManagerLog.Log(Info, " Launch download for ", product->description.name, " (", key.type, "/",
                          key.key, ")");
    StartTransfer(*product);
    return true;
}

bool UpdateManager::ReadyToDownload(const ProductKey& key, ProductInfo& product, bool restart)
{
    // The status is evaluated from the files on disk first, so the decision below does not rest on
    // a stale status.
    Evaluate(product);
    // A failed download, or any download when a restart is asked for, has its files deleted first,
    // so the new download starts from zero bytes.
    if (product.installer.status == ProductStatus::DownloadError || restart)
        CancelDownload(key);

    const ProductStatus status = product.installer.status;
    // A restart is allowed whatever status the evaluation left.
    if (restart || IsOneOf(status, {ProductStatus::UpdateNeeded, ProductStatus::DownloadPaused,
                                    ProductStatus::DownloadInterrupted, ProductStatus::DownloadError,
                                    ProductStatus::WaitingForOtherDownloads}))
        return true;
    kUpdateManagerLog.Log(Warning, " Attempt to launch download for ", product.description.name, " (",
                          key.type, "/", key.key, ") but status is ", StatusName(status));
    return false;
}

void UpdateManager::StartTransfer(ProductInfo& product)
{
    Installer& installer = product.installer;
    const ProductDescription& description = product.description;
    // The mode is stored so that later steps know whether this download used one file or several.
    installer.componentMode = installer.UsesComponents();
    if (!installer.componentMode)
    {
        DownloadRequest request;
        request.url = installer.url;
        request.targetPath = installer.installerPath.string();
        request.checksum = description.checksum;
        request.sha256 = description.sha256;
        request.signature = description.signature;
        request.signedProduct = description.releaseKey;
        request.signedVersion = description.latestVersion;
        request.expectedSize = static_cast<int64_t>(description.size);
        // A single-file download resumes from the bytes already downloaded.
        request.resumeOffset = installer.downloadedBytes;
        // The second argument is passed as true for a single-file download; its meaning lies with
        // BackgroundDownloader.
        product.downloader->StartDownload(request, true);
    }
    else
    {
        // The component list is rebuilt first, so the requests use fresh statuses and paths.
        ReadComponentInfo(product);
        product.downloader->StartDownloads(ComponentRequests(installer, description));
    }
    // From now on Update reads the downloader's state on each pass for this status.
    SetStatus(product, ProductStatus::DownloadInProgress);
}

bool UpdateManager::StopDownload(const ProductKey& key)
{
    ProductInfo* product = FindProduct(key, Error, " while stopping download");
    if (product == nullptr)
        return false;
    kUpdateManagerLog.Log(Info, "Stop download for ", product->description.name, " (", key.key, ")");
    // An interrupted download that the user stops is turned into a paused one. Any other status is
    // left for Update or a later evaluation to change.
    if (product->installer.status == ProductStatus::DownloadInterrupted)
        SetStatus(*product, ProductStatus::DownloadPaused);
    product->downloader->Stop();
    return true;
}

bool UpdateManager::CancelDownload(const ProductKey& key)
{
    if (!StopDownload(key))
        return false;
    // The lookup cannot fail here, because StopDownload above already found this key.
    ProductInfo& product = products.find(key)->second;
    // If the files cannot be removed, the status is not evaluated again and false is returned.
    if (!DeleteDownloadedFiles(product))
        return false;
    Evaluate(product);
    return true;
}

bool UpdateManager::DeleteDownloadedFiles(ProductInfo& product)
{
    Installer& installer = product.installer;
    for (const InstallerComponent& component : installer.components)
    {
        // Each component file and its confirm file are removed without any error being reported.
        RemoveQuietly(component.path);
        RemoveQuietly(ConfirmPathOf(component.path));
    }
    try
    {
        // Boost's remove returns false without throwing when the file is missing, so only a real
        // filesystem error leads to false below.
        fs::remove(installer.installerPath);
        fs::remove(installer.ConfirmPath());
    }
    catch (const fs::filesystem_error&)
    {
        return false;
    }
    return true;
}

// Launching only records the options and sets InstallerStart. The run itself is queued on the next
// Update pass.
bool UpdateManager::LaunchInstaller(const ProductKey& key, bool silent, const std::string& arguments,
                                    const std::string& target)
{
    ProductInfo* product = FindProduct(key, Warning, " while launching install");
    if (product == nullptr)
        return false;
    if (product->installer.IsRunPending())
    {
        kUpdateManagerLog.Log(Warning, "Attempt to launch installer for ", product->description.name, " (",
                              key.key, ") while its install runs.");
        return false;
    }
    // Only a finished, confirmed download can be installed.
    if (product->installer.status != ProductStatus::InstallerAvailable)
    {
        kUpdateManagerLog.Log(Warning, "Attempt to launch installer for ", product->description.name, " (",
                              key.key, ") but installer is not available.");
        return false;
    }
    product->installer.silent = silent;
    product->installer.arguments = arguments;
    // An empty target falls back to the product's default target.
    product->installer.target = target.empty() ? product->description.defaultTarget : target;
    SetStatus(*product, ProductStatus::InstallerStart);
    return true;
}

void UpdateManager::Update()
{
    // Named references rather than a structured binding, which clang 14 cannot capture in a lambda.
    for (auto& entry : products)
    {
        const ProductKey& key = entry.first;
        ProductInfo& product = entry.second;
        Installer& installer = product.installer;
        // The uninstaller is resolved again on every pass, whatever the status.
        product.description.ResolveUninstaller();
        // A run the install thread holds owns the status: its end is told when the run is
        // collected (ProcessInstallResults), never from a status caught half-way.
        if (installer.queued)
            continue;
        // The status at the start of the pass, compared at the end to decide whether a change
        // event is sent.
        const ProductStatus old = installer.status;

        switch (old)
        {
            case ProductStatus::Unknown:
            case ProductStatus::UpToDate:
            case ProductStatus::UpdateNeeded:
            case ProductStatus::DownloadError:
            case ProductStatus::StatusError:
                break;
            case ProductStatus::DownloadInProgress:
            {
                BackgroundDownloader& downloader = *product.downloader;
                switch (downloader.GetState())
                {
                    case DownloadState::Running:
                        EventSource<DownloadProgressEvent>::Notify(
                            DownloadProgressEvent{key, downloader.GetProgress(), false, false});
                        break;
                    case DownloadState::Interrupted:
                        EventSource<DownloadProgressEvent>::Notify(
                            DownloadProgressEvent{key, downloader.GetProgress(), false, true});
                        SetStatus(product, ProductStatus::DownloadInterrupted);
                        break;
                    case DownloadState::Paused:
                        EventSource<DownloadProgressEvent>::Notify(
                            DownloadProgressEvent{key, downloader.GetProgress(), false, false});
                        SetStatus(product, ProductStatus::DownloadPaused);
                        break;
                    case DownloadState::Done:
                        // The downloader has finished: confirm files are written and the status
                        // moves to InstallerAvailable, or back to paused if the write fails.
                        ConfirmFinishedDownload(key, product);
                        break;
                    case DownloadState::Failed:
                        SetStatus(product, ProductStatus::DownloadError);
                        break;
                    // The downloader has not reported any state yet, so the status is left
                    // unchanged.
                    case DownloadState::Idle:
                        break;
                }
                break;
            }
            case ProductStatus::DownloadPaused:
            case ProductStatus::DownloadInterrupted:
            case ProductStatus::InstallerAvailable:
                // A file may have appeared, grown or vanished since the last look.
                Evaluate(product);
                break;
            case ProductStatus::InstallerStart:
                // InstallInProgress is set before queueing, so the run never sees InstallerStart
                // again.
                SetStatus(product, ProductStatus::InstallInProgress);
                // Queue returning false means nothing was queued; the status falls back to
                // InstallerAvailable.
                if (!installer.Queue())
                {
                    // Nothing runs: the files on disk decide again.
                    SetStatus(product, ProductStatus::InstallerAvailable);
                    Evaluate(product);
                }
                break;
            case ProductStatus::InstallInProgress:
            case ProductStatus::UninstallInProgress:
                // Left by a run that ended without a final status; nothing to do until evaluated.
                break;
            case ProductStatus::InstallComplete:
            case ProductStatus::UninstallComplete:
                // A completed status sends a product-changed event on each pass for as long as it
                // stays.
                EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{key});
                break;
            case ProductStatus::UninstallerStart:
                SetStatus(product, ProductStatus::UninstallInProgress);
                // For an uninstall, the result of Queue is not checked; the status stays
                // UninstallInProgress either way.
                installer.Queue();
                break;
            default:  // WaitingForOtherDownloads and values outside the enumeration
                // Skips the comparison below, so no change event is sent for these statuses.
                continue;
        }

        // A run queued just now may already have written its outcome: that is told when it is collected.
        const ProductStatus now =
            installer.queued ? ProductStatus::InstallInProgress : installer.status.load();
        // Only a status that differs from the start of the pass is logged and announced.
        if (now != old)
        {
            kUpdateManagerLog.Log(Info, "State for product ", key.key, " (", key.type, ") switch from ",
                                  StatusName(old), " to ", StatusName(now));
            EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{key});
        }
    }
}

void UpdateManager::ConfirmFinishedDownload(const ProductKey& key, ProductInfo& product)
{
    Installer& installer = product.installer;
    const BackgroundDownloader& downloader = *product.downloader;
    try
    {
        if (!installer.UsesComponents())
        {
            // A single-file download gets one confirm file, holding the checksum and file
            // extension that the downloader worked out.
            installer.WriteConfirm(downloader.ComputedChecksum(), downloader.FileExtension());
        }
        else
        {
            // Requests were made in component order, skipping components that were up to date, so
            // the n-th component still needing an update is paired with the n-th request.
            const std::vector<DownloadRequest>& files = downloader.Requests();
            size_t index = 0;
            for (InstallerComponent& component : installer.components)
            {
                // Components that need no update, and components beyond the number of requests,
                // get no confirm file and do not advance the index.
                if (component.status != ProductStatus::UpdateNeeded || index >= files.size())
                    continue;
                // When the downloader reports fewer checksums or extensions than requests, an
                // empty string is written in their place.
                const std::string checksum = index < downloader.ComputedChecksums().size()
                                                 ? downloader.ComputedChecksums()[index]
                                                 : "";
                const std::string extension =
                    index < downloader.FileExtensions().size() ? downloader.FileExtensions()[index] : "";
                installer.WriteConfirm(checksum, extension, fs::path(files[index].targetPath));
                // The component is marked available as soon as its confirm file is written, so a
                // later failure leaves the components already done marked.
                component.status = ProductStatus::InstallerAvailable;
                ++index;
            }
        }
    }
    catch (const std::exception& error)
    {
        // Without its confirm file the download is only a partial one: say so now rather than
        // announce an installer that the next evaluation would take back.
        kUpdateManagerLog.Log(Error, "Could not write the confirm file for ", key.key, " (", key.type,
                              "): ", error.what());
        // Paused is set before the evaluation, so the files on disk decide the final status from a
        // download state rather than from DownloadInProgress.
        SetStatus(product, ProductStatus::DownloadPaused);
        Evaluate(product);
        return;
    }

    SetStatus(product, ProductStatus::InstallerAvailable);
    // Reports 100 percent with the done flag set.
    EventSource<DownloadProgressEvent>::Notify(DownloadProgressEvent{key, 100.0, true, false});
    // If the description now points at a different file than the one downloaded, the product is
    // read again, so the next release is picked up.
    if (product.description.permalink != installer.url)
        RefreshProduct(key);
}

void UpdateManager::ProcessInstallResults()
{
    Installer* finished = nullptr;
    // All finished runs are drained in a single call; a null entry is skipped.
    while (InstallThread::Instance()->PopResult(finished))
    {
        if (finished == nullptr)
            continue;
        // The run is over: the status is the manager's again.
        finished->queued = false;
        // The key is copied because RefreshProduct below changes the products map.
        const ProductKey key = finished->productKey;
        auto it = products.find(key);
        if (it == products.end())
        {
            kUpdateManagerLog.Log(Error, " Could not find product information for ", key.key,
                                  " to process completed installer");
            return;
        }
        const ProductStatus runStatus = finished->status;
        // Both uninstall statuses count as an uninstall run, including one that ended without
        // reaching a final status.
        const bool uninstall =
            runStatus == ProductStatus::UninstallComplete || runStatus == ProductStatus::UninstallInProgress;
        kUpdateManagerLog.Log(Info,
                              [&](std::ostream& s)
                              {
                                  if (uninstall)
                                      s << "Uninstallation of " << it->second.description.name
                                        << finished->uninstallerPath.string();
                                  else
                                      s << "Installation of " << it->second.description.name
                                        << finished->installerPath.string();
                                  s << " complete with status " << StatusName(runStatus);
                              });
        EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{key});
        // The product is read and evaluated again, so its status reflects what is now installed.
        RefreshProduct(key);

        // The entry is found again instead of keeping the old iterator, because RefreshProduct
        // inserts into products.
        it = products.find(key);
        if (it == products.end())
        {
            kUpdateManagerLog.Log(Error, "Product '", key.key, "' disapeared after install.");
            EventSource<InstallFinishedEvent>::Notify(InstallFinishedEvent{key, false, uninstall});
            continue;
        }
        const bool upToDate = it->second.installer.status == ProductStatus::UpToDate;
        // An install succeeds when the product is now up to date. An uninstall succeeds when it is
        // no longer up to date.
        const bool success = uninstall ? !upToDate : upToDate;
        EventSource<InstallFinishedEvent>::Notify(InstallFinishedEvent{key, success, uninstall});
        kUpdateManagerLog.Log(Notice, "Install of product '", key.type, "/", key.key, "' ",
                              (success ? "succeeded" : "failed or was cancelled"));
    }
}

void UpdateManager::ReadComponentInfo(ProductInfo& product)
{
    Installer& installer = product.installer;
    const ProductDescription& description = product.description;
    // The list is rebuilt from the description every time, so components the description drops
    // disappear and their statuses are recomputed.
    installer.components.clear();
    const std::string sharedFolder = Resources::Instance()->GetProgramDataPath() + "/Veltrix/Shared";
    size_t index = 0;
    for (const ComponentDescription& component : description.components)
    {
        InstallerComponent entry;
        // The kind comes from the server: it may only name a file inside the two Install folders.
        if (IsSafeFileName(component.kind))
        {
            const std::string infoName = component.kind + ".info";
            fs::path infoFile = fs::path(description.prefsPath) / "Install" / infoName;
            // The user's preferences folder is checked first; the shared folder is used only when
            // the file is not there.
            if (!FileExists(infoFile))
                infoFile = fs::path(sharedFolder) / "Install" / infoName;
            // When neither file exists, infoFound is false and the installed version is the empty
            // string that ReadInfoFile returns.
            entry.infoFound = FileExists(infoFile);
            entry.installedVersion = ReadInfoFile(infoFile);
        }
        // The component's hash stands as its latest version, which VersionStatus compares with the
        // installed text.
        entry.latestVersion = component.hash;
        entry.url = component.permalink;
        // The file name comes from the product type, the product key and the component's position
        // among all described components, for example type "app", key "X" and the third component
        // give app_X_component2.
        entry.path = DownloadPath(component.permalink, description.type + "_" + description.key +
                                                           "_component" + std::to_string(index));
        entry.status = entry.VersionStatus();
        installer.components.push_back(entry);
        ++index;
    }
}
}  // namespace Veltrix::UpdateManager
