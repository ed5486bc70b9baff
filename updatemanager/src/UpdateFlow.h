#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "IEventListener.h"
#include "IUpdateView.h"
#include "ProductChangedEvent.h"
#include "ProductKey.h"

namespace Veltrix::UpdateManager
{
class UpdateManager;
struct ProductInfo;

/// The update of one product, free of any user interface: it owns the update manager, seeds it
/// with the product, starts the download, and on every tick advances the manager and reacts to
/// the product's status (resumes broken downloads up to five times, runs the silent installer,
/// decides when to quit). Whatever shows it implements IUpdateView and forwards its timer and
/// button to `timerCallback` and `launchInstallerClicked`.
///
/// Everything runs on one thread (the window's message thread, or the CLI's loop).
class UpdateFlow : public IEventListener<ProductChangedEvent>
{
public:
    /// Download resumes allowed before a further pause or interruption ends the update.
    static constexpr int kMaxRetries = 5;
    /// Interval at which the owner calls `timerCallback`.
    static constexpr int kTimerIntervalMs = 50;

    /// Creates the manager for `server` (the built-in default server when empty). A non-empty
    /// `affinity` is sent with every resources query. `console` receives the two diagnostics the
    /// flow writes for a developer ("Error: Product ... not found", "Update status not handled: ").
    UpdateFlow(IUpdateView& view, const std::string& sku, const std::string& server,
               const std::string& affinity, std::ostream& console);
    /// Same, writing diagnostics to standard output.
    UpdateFlow(IUpdateView& view, const std::string& sku, const std::string& server,
               const std::string& affinity);
    ~UpdateFlow() override;

    UpdateFlow(const UpdateFlow&) = delete;
    UpdateFlow& operator=(const UpdateFlow&) = delete;

    /// Seeds the product (installed version "0.0"), asks the server, and starts a fresh download.
    /// Shows "Downloading latest version..." and returns true when the download started. Returns
    /// false when the server gave no usable description or the download could not start; the
    /// caller must then end the process with exit code 1 without showing anything.
    bool startUpdate();

    /// The periodic step: advances the manager, refreshes the progress, quits when asked to.
    void timerCallback();

    /// "Launch Installer": runs the installer again, this time with its own user interface, and
    /// disables the button until that run ends. Does nothing while a run is going on.
    void launchInstallerClicked();

    /// The status handler (the event's key is not looked at: the flow only follows its product).
    void OnEvent(const ProductChangedEvent& event) override;

    /// The update has ended (finished or failed); the owner quits at the next tick at the latest.
    bool IsQuitRequested() const { return quitRequested; }
    /// The update ended with "Update failed." (the view may keep that text up a moment before quitting).
    bool IsUpdateFailed() const { return updateFailed; }
    /// The install succeeded: relaunch the product after the application has shut down.
    bool IsRelaunchOnExit() const { return relaunchOnExit; }
    /// The silent installer was requested once.
    bool IsInstallLaunched() const { return installLaunched; }
    /// Download attempts after the first so far (resumes, and downloads again after a vanished installer).
    int GetRetryCount() const { return retryCount; }

    const ProductKey& GetProductKey() const { return productKey; }
    UpdateManager& GetManager() { return *manager; }

private:
    /// What caused a look at the status: a ProductChangedEvent or the periodic tick.
    enum class Cause
    {
        Changed,
        Tick,
    };

    /// The flow's one reaction to the product's status. A change shows messages, resumes a
    /// paused download, starts the silent installer and ends the update; a tick only refreshes
    /// the progress and ends a failed update.
    void ReactToStatus(ProductInfo& product, Cause cause);
    /// Resumes a paused or interrupted download, or ends the update after kMaxRetries resumes.
    void ResumeOrGiveUp();
    /// An install came back needing the download again (its file vanished): downloads it anew,
    /// as one of the kMaxRetries attempts, or ends the update when they are used up.
    void DownloadAgainOrGiveUp();
    /// Counts one more attempt; false, with "Update failed." and the quit request, when that is
    /// one more than kMaxRetries.
    bool CountAttempt();
    void ProductMissing();
    void ShowInstallFailed();
    /// Shows "Update failed." and requests the quit.
    void ShowUpdateFailed();

    IUpdateView& view;
    std::ostream& console;
    std::unique_ptr<UpdateManager> manager;
    bool quitRequested = false;
    bool updateFailed = false;
    ProductKey productKey;
    bool relaunchOnExit = false;
    bool installLaunched = false;
    int retryCount = 0;
};
}  // namespace Veltrix::UpdateManager
