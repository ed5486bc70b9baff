/*
 * Installs one product and works out its status. Bind records the installer and uninstaller paths.
 * EvaluatedStatus compares the parsed versions and defers to CheckConfirmed for the files on disk,
 * but leaves the status alone while IsRunPending holds. Queue hands the object to the install
 * thread. Install and InstallComponents extract archives through Unzip and start programs through
 * RunInstaller, which consumes `arguments`, and they report through the atomic `status`.
 */
#include "install/Installer.h"

#include <boost/filesystem/operations.hpp>

#include "ParseVersion.h"
#include "install/ConfirmFile.h"
#include "install/ExtractZip.h"
#include "install/InstallThread.h"
#include "install/InstallerCommand.h"
#include "platform/Process.h"
#include "support/LogChannel.h"
#include "support/QuotedPath.h"

namespace fs = boost::filesystem;

namespace Veltrix::UpdateManager
{
namespace
{
// Shared Error line for an installer or component file that is missing when its run starts.
void LogMissing(const fs::path& path)
{
    kInstallLog.Log(Error, QuotedPath(path.string()), " does not exist");
}
}  // namespace

// Delegates to operator=, so each member is default-initialised first and then overwritten from
// `other`.
Installer::Installer(const Installer& other)
{
    *this = other;
}

Installer& Installer::operator=(const Installer& other)
{
    // The atomics below are copied through load(), because std::atomic has no copy assignment.
    if (this == &other)
        return *this;
    initialised = other.initialised;
    productKey = other.productKey;
    url = other.url;
    installerPath = other.installerPath;
    uninstallerPath = other.uninstallerPath;
    downloadedBytes = other.downloadedBytes;
    status = other.status.load();
    silent = other.silent;
    arguments = other.arguments;
    target = other.target;
    installProgress = other.installProgress.load();
    components = other.components;
    componentMode = other.componentMode;
    queued = other.queued;
    return *this;
}

void Installer::Bind(const ProductKey& key, const std::string& installerUrl, const fs::path& installer,
                     const fs::path& uninstaller)
{
    productKey = key;
    url = installerUrl;
    installerPath = installer;
    uninstallerPath = uninstaller;
    downloadedBytes = 0;
    initialised = true;
}

ProductStatus Installer::EvaluatedStatus(ProductStatus current, const std::string& localVersion,
                                         const std::string& latestVersion)
{
    // A running install (or one about to run) owns the status and the files it runs.
    if (IsRunPending())
        return current;
    // Cleared only after the pending-run check, so a queued or running install keeps its count.
    downloadedBytes = 0;
    if (current == ProductStatus::DownloadInProgress)
        return current;

    // A latest version that parses to 0 counts as no version at all. A local 0 only compares as
    // older than any real version.
    const std::uint64_t latest = ParseVersion(latestVersion);
    const std::uint64_t local = ParseVersion(localVersion);
    if (latest == 0)
        return ProductStatus::Unknown;
    if (latest <= local)
        return ProductStatus::UpToDate;
    const ProductStatus found = CheckConfirmed();
    // A DownloadInterrupted passed in is kept, rather than turned into DownloadPaused by the files
    // on disk.
    if (found == ProductStatus::DownloadPaused && current == ProductStatus::DownloadInterrupted)
        return current;
    return found;
}

bool Installer::UsesComponents() const
{
    if (!silent)
        return false;
    bool anyEmptyUrl = false;
    bool anyToInstall = false;
    for (const InstallerComponent& component : components)
    {
        anyEmptyUrl = anyEmptyUrl || component.url.empty();
        // Set once any entry is in a state other than to-download or downloaded. E.g.
        // {UpdateNeeded, UpToDate} sets it, while {UpdateNeeded, InstallerAvailable} does not.
        anyToInstall = anyToInstall || (component.status != ProductStatus::UpdateNeeded &&
                                        component.status != ProductStatus::InstallerAvailable);
    }
    if (anyEmptyUrl)
        kInstallLog.Log(Error, "Some of the components have empty download URL");
    // An empty list, or any entry without a URL, means whole-product mode whatever the other
    // entries say.
    return !components.empty() && !anyEmptyUrl && anyToInstall;
}

bool Installer::IsRunPending() const
{
    // One load of the atomic, so both comparisons see the same value while the install thread may
    // be writing it.
    const ProductStatus now = status;
    return queued || now == ProductStatus::InstallerStart || now == ProductStatus::UninstallerStart;
}

void Installer::Install()
{
    kInstallLog.Log(Info, "Run ", installerPath.string(), " ", arguments);
    installProgress = -1.0;
    try
    {
        if (!fs::exists(installerPath))
        {
            LogMissing(installerPath);
            // A missing file sends the product back to needing a download, not to an error.
            status = ProductStatus::UpdateNeeded;
            return;
        }
        // Dispatches on ConfirmedExtension: ".zip" is extracted, and anything else is started with
        // `silent` and the pending arguments.
        bool ok = ConfirmedExtension(installerPath) == ".zip" ? Unzip(installerPath)
                                                              : RunInstaller(installerPath.string(), silent);
        status = ok ? ProductStatus::InstallComplete : ProductStatus::StatusError;
    }
    catch (const fs::filesystem_error& e)
    {
        // Only logged: a file-system error leaves `status` as the caller set it before queueing.
        kInstallLog.Log(Error, "Failed to run installer: ", e.what());
    }
}

void Installer::InstallComponents()
{
    installProgress = -1.0;
    try
    {
        for (InstallerComponent& component : components)
        {
            // Only downloaded and confirmed components run here; the others are judged by the
            // check below.
            if (component.status != ProductStatus::InstallerAvailable)
                continue;
            kInstallLog.Log(Info, "Run ", component.path.string(), " ", arguments);
            if (!fs::exists(component.path))
            {
                LogMissing(component.path);
                status = ProductStatus::UpdateNeeded;
                return;
            }
            if (ConfirmedExtension(component.path) == ".zip")
            {
                if (!Unzip(component.path))
                {
                    component.status = ProductStatus::StatusError;
                    status = ProductStatus::StatusError;
                    return;
                }
                component.status = ProductStatus::InstallComplete;
                continue;
            }
            // A failed program leaves its component InstallerAvailable, unlike a failed archive,
            // which is marked StatusError.
            if (!RunInstaller(component.path.string(), silent))
            {
                status = ProductStatus::StatusError;
                kInstallLog.Log(Error, "Error during install of ", component.path.string());
                return;
            }
            component.status = ProductStatus::InstallComplete;
            status = ProductStatus::InstallInProgress;
        }
        // Complete only when nothing is left behind: a component that was neither current nor
        // downloaded has not been installed by this run.
        for (const InstallerComponent& component : components)
        {
            if (component.status == ProductStatus::UpToDate ||
                component.status == ProductStatus::InstallComplete)
                continue;
            kInstallLog.Log(Error, "Component ", component.url,
                            " was not installed: ", StatusName(component.status));
            // A component still to download means UpdateNeeded; any other leftover, such as
            // Unknown, is an error.
            status = component.status == ProductStatus::UpdateNeeded ? ProductStatus::UpdateNeeded
                                                                     : ProductStatus::StatusError;
            return;
        }
        status = ProductStatus::InstallComplete;
    }
    catch (const fs::filesystem_error& e)
    {
        kInstallLog.Log(Error, "Failed to run installer: ", e.what());
    }
}

bool Installer::Unzip(const fs::path& path)
{
    // E.g. with `target` empty and path "a.zip", parent_path() is empty, so extraction goes into
    // ".".
    fs::path destination = target.empty() ? path.parent_path() : fs::path(target);
    if (destination.empty())
        destination = ".";
    std::string error;
    if (ExtractZip(path, destination, error))
        return true;
    kInstallLog.Log(Error, "Failed to extract ", path.string(), ": ", error);
    return false;
}

bool Installer::RunInstaller(const std::string& path, bool runSilent)
{
    kInstallLog.Log(Info, "Open", (runSilent ? " silent" : ""), " installer ", path);
    // A downloaded file arrives without execute permission. When this fails the start fails
    // too, and that is reported as the run's failure.
    platform::AddOwnerExecute(UnquotedProgramPath(path));
    // Copied before clearing so the arguments apply to this run only, whatever its outcome.
    const std::string runArguments = arguments;
    arguments.clear();
    return RunInstallerCommand(path, runSilent, runArguments);
}

bool Installer::Queue()
{
    if (InstallThread::Instance()->PushCommand(this))
    {
        // Set only after a successful push, so a refused command does not hold up status
        // evaluation.
        queued = true;
        return true;
    }
    kInstallLog.Log(Error, "Installer command for ", installerPath.string(),
                    " failed to be pushed in the queue.");
    return false;
}
}  // namespace Veltrix::UpdateManager
