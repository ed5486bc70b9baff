#include "install/InstallThread.h"

#include <chrono>
#include <exception>

#include "install/Installer.h"
#include "install/InstallerCommand.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
namespace
{
constexpr std::chrono::milliseconds kPollInterval{500};
}  // namespace

InstallThread::InstallThread() : worker(&InstallThread::Run, this) {}

InstallThread::~InstallThread()
{
    stopRequested.exchange(true);
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakeUp.notify_all();
    }
    if (worker.joinable())
        worker.join();
}

bool InstallThread::PushCommand(Installer* installer)
{
    if (!commands.push(installer))
        return false;
    // Deliberately without the mutex, so that pushing takes no lock: a wake-up lost in the gap
    // before the worker waits costs at most one poll interval.
    wakeUp.notify_one();
    return true;
}

bool InstallThread::PopResult(Installer*& installer)
{
    return results.pop(installer);
}

void InstallThread::Run()
{
    kInstallLog.Log(Info, "Start install thread");
    while (!stopRequested)
    {
        Installer* installer = nullptr;
        while (!stopRequested && commands.pop(installer))
        {
            if (installer == nullptr)
                continue;
            Carry(*installer);
            // A full result ring drops the run: the manager never sees it finish.
            results.push(installer);
        }
        if (stopRequested)
            return;
        std::unique_lock<std::mutex> lock(wakeMutex);
        wakeUp.wait_for(lock, kPollInterval,
                        [this] { return stopRequested || commands.read_available() > 0; });
    }
}

void InstallThread::Carry(Installer& installer)
{
    // Nothing may escape the worker: an exception here would end the process.
    try
    {
        switch (installer.status.load())
        {
            case ProductStatus::InstallInProgress:
                if (installer.componentMode)
                    installer.InstallComponents();
                else
                    installer.Install();
                break;
            case ProductStatus::UninstallInProgress:
                if (RunUninstaller(installer.uninstallerPath.string(), installer.silent))
                    installer.status = ProductStatus::UninstallComplete;
                break;
            default:
                break;
        }
    }
    catch (const std::exception& e)
    {
        kInstallLog.Log(Error, "Failed to run installer: ", e.what());
    }
    catch (...)
    {
        kInstallLog.Log(Error, "Failed to run installer: unknown error");
    }
}
}  // namespace Veltrix::UpdateManager
