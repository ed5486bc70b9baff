#include "UpdateFlow.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "BuildSettings.h"
#include "SeedRecord.h"
#include "UpdateManager.h"
#include "download/BackgroundDownloader.h"

namespace Veltrix::UpdateManager
{
namespace
{
const char* const kDownloading = "Downloading latest version...";
const char* const kInstalling = "Install in progress...";
const char* const kUpdateFailed = "Update failed.";
const char* const kInstallFailed = "Install failed.";
// A resumed download gets a moment before the next tick looks at it again.
constexpr std::chrono::milliseconds kResumePause{200};
}  // namespace

UpdateFlow::UpdateFlow(IUpdateView& view, const std::string& sku, const std::string& server,
                       const std::string& affinity, std::ostream& console)
    : view(view),
      console(console),
      manager(std::make_unique<UpdateManager>("", server.empty() ? std::string(kDefaultServer) : server)),
      productKey(sku, "soft")
{
    if (!affinity.empty())
        manager->GetHeaders()[kAffinityHeaderName] = affinity;
}

UpdateFlow::UpdateFlow(IUpdateView& view, const std::string& sku, const std::string& server,
                       const std::string& affinity)
    : UpdateFlow(view, sku, server, affinity, std::cout)
{
}

UpdateFlow::~UpdateFlow()
{
    manager->EventSource<ProductChangedEvent>::RemoveListener(this);
}

bool UpdateFlow::startUpdate()
{
    manager->AddProduct(SeedRecord(productKey));
    manager->EventSource<ProductChangedEvent>::AddListener(this);

    ProductStatus status;
    try
    {
        status = manager->GetProduct(productKey).installer.status;
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
    if (status == ProductStatus::StatusError || status == ProductStatus::Unknown)
        return false;
    if (!manager->LaunchDownload(productKey, DownloadFlags::Restart))
        return false;
    view.ShowMessage(kDownloading);
    return true;
}

void UpdateFlow::OnEvent(const ProductChangedEvent&)
{
    ProductInfo* product = nullptr;
    try
    {
        product = &manager->GetProduct(productKey);
    }
    catch (const std::out_of_range&)
    {
        ProductMissing();
        return;
    }
    ReactToStatus(*product, Cause::Changed);
}

void UpdateFlow::timerCallback()
{
    manager->Update();
    manager->ProcessInstallResults();

    try
    {
        ReactToStatus(manager->GetProduct(productKey), Cause::Tick);
    }
    catch (const std::out_of_range&)
    {
        ProductMissing();
    }

    if (quitRequested)
        view.Quit();
}

void UpdateFlow::ReactToStatus(ProductInfo& product, Cause cause)
{
    // A change moves the flow on (messages, resumes, the installer run); every tick only keeps
    // the progress current and notices a failure that arrived without an event.
    const bool changed = cause == Cause::Changed;
    // What a run on the install thread writes is its outcome only once the run is collected.
    const ProductStatus status =
        product.installer.queued ? ProductStatus::InstallInProgress : product.installer.status.load();
    switch (status)
    {
        case ProductStatus::UpdateNeeded:
        case ProductStatus::DownloadInProgress:
            if (changed && status == ProductStatus::UpdateNeeded && installLaunched)
            {
                // The install found no file to run: nothing else would ever fetch it again.
                DownloadAgainOrGiveUp();
                break;
            }
            if (changed)
            {
                retryCount = 0;
                view.ShowMessage(kDownloading);
            }
            if (changed || status == ProductStatus::DownloadInProgress)
                view.SetProgress(product.downloader->GetProgress());
            break;
        case ProductStatus::DownloadPaused:
        case ProductStatus::DownloadInterrupted:
            if (changed)
                ResumeOrGiveUp();
            break;
        case ProductStatus::DownloadError:
        case ProductStatus::StatusError:
            if (changed)
                view.SetProgress(0.0);
            if (installLaunched)
            {
                // A failed install is shown when its result comes back (the event): the install
                // thread writes the status before it hands the product back, and a run offered
                // on a tick in between would be undone by that late result.
                if (changed)
                    ShowInstallFailed();
            }
            else if (changed)
            {
                ShowUpdateFailed();
            }
            else
            {
                quitRequested = true;
            }
            break;
        case ProductStatus::InstallerAvailable:
            if (changed && !installLaunched)
            {
                installLaunched = true;
                manager->LaunchInstaller(productKey, true, "", "");
                view.ShowMessage(kInstalling);
                view.SetProgress(-1.0);
            }
            break;
        case ProductStatus::InstallInProgress:
        {
            if (changed)
                view.ShowMessage(kInstalling);
            const double installProgress = product.installer.installProgress;
            if (installProgress >= 0.0)
                view.SetProgress(installProgress);
            break;
        }
        case ProductStatus::InstallComplete:
            if (changed)
            {
                manager->CancelDownload(productKey);
                relaunchOnExit = true;
                quitRequested = true;
                view.Quit();
            }
            break;
        default:
            if (changed)
            {
                console << "Update status not handled: " << static_cast<unsigned>(status);
                console.flush();
            }
            break;
    }
}

bool UpdateFlow::CountAttempt()
{
    ++retryCount;
    if (retryCount <= kMaxRetries)
        return true;
    view.SetProgress(0.0);
    ShowUpdateFailed();
    return false;
}

void UpdateFlow::ResumeOrGiveUp()
{
    if (!CountAttempt())
        return;
    manager->LaunchDownload(productKey, DownloadFlags::None);
    std::this_thread::sleep_for(kResumePause);
}

void UpdateFlow::DownloadAgainOrGiveUp()
{
    if (quitRequested || !CountAttempt())
        return;
    // The next confirmed download runs the silent installer again.
    installLaunched = false;
    view.ShowMessage(kDownloading);
    view.SetProgress(0.0);
    if (!manager->LaunchDownload(productKey, DownloadFlags::Restart))
        ShowUpdateFailed();
}

void UpdateFlow::launchInstallerClicked()
{
    // A second click while the run goes on must not evaluate the product under its installer.
    const ProductInfo* product = manager->HasProduct(productKey) ? &manager->GetProduct(productKey) : nullptr;
    if (product == nullptr || product->installer.IsRunPending())
        return;
    manager->RefreshProduct(productKey);
    if (manager->LaunchInstaller(productKey, false, "", ""))
    {
        view.SetLaunchInstallerEnabled(false);
        view.StopBeingOnTop();
    }
}

void UpdateFlow::ProductMissing()
{
    console << "Error: Product " << productKey.key << " not found";
    console.flush();
    ShowUpdateFailed();
}

void UpdateFlow::ShowUpdateFailed()
{
    view.ShowMessage(kUpdateFailed);
    updateFailed = true;
    quitRequested = true;
}

void UpdateFlow::ShowInstallFailed()
{
    view.ShowMessage(kInstallFailed);
    view.ShowInstallerButtons();
    view.SetLaunchInstallerEnabled(true);
}
}  // namespace Veltrix::UpdateManager
