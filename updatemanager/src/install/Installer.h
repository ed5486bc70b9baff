#pragma once

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "ProductKey.h"
#include "ProductStatus.h"
#include "install/InstallerComponent.h"

namespace Veltrix::UpdateManager
{
/// Everything needed to install one product: where its downloaded installer (a program or a zip
/// archive) and its uninstaller are, the product's status, and the settings of the next run.
///
/// Threads: the manager's thread owns the object except while a command is queued on the
/// InstallThread (status InstallInProgress or UninstallInProgress): then the install thread is
/// the only writer of `status`, `installProgress` and the components' states (Install,
/// InstallComponents and the thread's own run), and the manager only reads them until it has
/// collected the run (IsRunPending). Outside a run
/// `status` changes only through UpdateManager::SetStatus.
class Installer
{
public:
    Installer() = default;
    /// Copies the settings and a snapshot of the status and progress (never copy one in flight).
    Installer(const Installer& other);
    Installer& operator=(const Installer& other);
    virtual ~Installer() = default;

    /// First sight of a product: stores key, URL and paths, clears `downloadedBytes` and marks the
    /// installer initialised. The status is the manager's to set (see EvaluatedStatus).
    void Bind(const ProductKey& key, const std::string& installerUrl,
              const boost::filesystem::path& installer, const boost::filesystem::path& uninstaller);

    /// The status a product in status `current` has now, from the two versions and the files on
    /// disk: Unknown when the latest version is no version, UpToDate when it is not newer, else
    /// whatever CheckConfirmed finds (a paused download keeps DownloadInterrupted). A running
    /// download keeps DownloadInProgress. Clears or sets `downloadedBytes` and the components'
    /// states on the way, but never writes `status`: the manager does, in one place.
    ProductStatus EvaluatedStatus(ProductStatus current, const std::string& localVersion,
                                  const std::string& latestVersion);

    /// Whether the product is installed component by component: silent, a non-empty component
    /// list where every entry has a URL, and at least one entry neither to download nor downloaded.
    bool UsesComponents() const;

    /// Whether a run was requested (InstallerStart, UninstallerStart) or handed to the install
    /// thread and not yet collected: the run owns the status then, and evaluation leaves it alone.
    bool IsRunPending() const;

    /// Whole-product install of `installerPath`: extracts it when its confirmed extension is
    /// ".zip", else runs it. Ends with InstallComplete, StatusError, or UpdateNeeded when the
    /// file is missing; a file-system error leaves the status unchanged. Install thread only.
    void Install();

    /// Installs every component in status 8 in list order (zip or program); the first failure or
    /// missing file stops the run. Only the first program run receives `arguments`. Ends with
    /// InstallComplete only when every component is current afterwards (up to date or installed);
    /// a component that was never downloaded ends it with UpdateNeeded, one that cannot be
    /// downloaded with StatusError.
    void InstallComponents();

    /// Extracts the archive into `target`, or beside the archive when `target` is empty. All or
    /// nothing (see ExtractZip); a failure is logged and answered with false.
    bool Unzip(const boost::filesystem::path& path);

    /// Runs one installer program (its owner's execute bit set first) and waits for it; true when
    /// it exited with 0. Empties `arguments` whatever the outcome.
    bool RunInstaller(const std::string& path, bool silent);

    /// Hands this installer to the install thread; the caller sets InstallInProgress or
    /// UninstallInProgress first. False, with an Error line, when 128 commands are waiting.
    bool Queue();

    /// Writes the confirm file of `filePath` (of `installerPath` when empty): its size, the checksum
    /// (computed when `checksum` is empty) and the extension (the file's own when empty).
    /// Throws boost::property_tree::json_parser_error when the confirm file cannot be written.
    void WriteConfirm(const std::string& checksum, const std::string& extension,
                      const boost::filesystem::path& filePath = {});

    /// `installerPath` + ".confirm".
    boost::filesystem::path ConfirmPath() const;

    /// The files-on-disk half of EvaluatedStatus: UpdateNeeded, InstallerAvailable, or DownloadPaused with
    /// `downloadedBytes` set to what is on disk. Sets `componentMode`: components when
    /// UsesComponents() and no confirmed full installer is on disk (a downloaded full installer is
    /// what gets installed). In component mode it also sets each component's status (1, 2 or 0,
    /// then 8 for a confirmed file).
    ProductStatus CheckConfirmed();

    bool initialised = false;
    ProductKey productKey;
    std::string url;                          // the installer URL `installerPath` belongs to
    boost::filesystem::path installerPath;    // the downloaded installer (program or zip archive)
    boost::filesystem::path uninstallerPath;  // empty when the product has none
    std::int64_t downloadedBytes = 0;         // bytes on disk of a paused download
    std::atomic<ProductStatus> status{ProductStatus::StatusError};
    bool silent = false;                        // no installer UI; also required for component mode
    std::string arguments;                      // extra command-line text of the next run only
    std::string target;                         // extraction folder; empty: the archive's own folder
    std::atomic<double> installProgress{-1.0};  // -1: not known
    std::vector<InstallerComponent> components;
    // What the files on disk, or the transfer under way, are: the components (true) or the full
    // installer. An install runs what was downloaded, whatever `silent` says by then.
    bool componentMode = false;
    bool queued = false;  // handed to the install thread and not yet collected (manager's thread)
};
}  // namespace Veltrix::UpdateManager
