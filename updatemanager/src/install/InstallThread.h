#pragma once

#include <atomic>
#include <boost/lockfree/spsc_queue.hpp>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "support/CSingleton.h"

namespace Veltrix::UpdateManager
{
class Installer;

/// The one worker thread that runs installer and uninstaller commands, one after the other.
///
/// The manager's thread is the only producer of commands and the only consumer of results; the
/// worker is the only consumer of commands and producer of results. Both queues are lock-free
/// single-producer single-consumer rings of fixed capacity: pushing never blocks and fails when
/// full. The command carried out is the installer's status when the worker takes it:
/// InstallInProgress installs what was downloaded (component-wise in `componentMode`), UninstallInProgress
/// runs the uninstaller (UninstallComplete on success, status unchanged on failure), any other status hands
/// the installer back untouched. Queued installers are referenced, not copied: they must outlive the thread
/// object or their command.
///
/// The worker polls every 500 ms and is woken early by a new command or by the stop. Destroying
/// the object (DestroyInstance) stops it: the command being carried out finishes (an installer
/// process is waited for), waiting commands are dropped without running, and the destructor
/// returns once the worker has ended. Never destroy it from within a command (the worker cannot
/// join itself), and destroy it explicitly before the process exits: commands log through CLog,
/// which may already be gone during static destruction.
class InstallThread : public CSingleton<InstallThread>
{
    friend class CSingleton<InstallThread>;

public:
    static constexpr std::size_t kCapacity = 128;

    ~InstallThread() override;

    /// Queues a command; false when kCapacity commands are already waiting. Manager's thread only.
    bool PushCommand(Installer* installer);

    /// Takes one finished installer; false when none is waiting. Manager's thread only.
    bool PopResult(Installer*& installer);

    /// Whether the stop was requested: true from the start of the destructor, which then still
    /// waits for the running command.
    bool StopRequested() const { return stopRequested; }

private:
    /// Starts the worker; a thread that cannot be created raises std::system_error.
    InstallThread();

    void Run();
    void Carry(Installer& installer);

    std::atomic<bool> stopRequested{false};
    boost::lockfree::spsc_queue<Installer*, boost::lockfree::capacity<kCapacity>> commands;
    boost::lockfree::spsc_queue<Installer*, boost::lockfree::capacity<kCapacity>> results;
    std::mutex wakeMutex;
    std::condition_variable wakeUp;
    std::thread worker;
};
}  // namespace Veltrix::UpdateManager
