#pragma once

#include <atomic>
#include <mutex>

namespace Veltrix::UpdateManager
{
/// Lets another thread end a request at once, wherever it waits: the waiting thread publishes
/// the socket it works on, and Abort() shuts that socket down, which wakes every blocking call on
/// it (connect, TLS handshake, head, body). Polling loops check Aborted() between their short
/// waits.
///
/// The published socket is a duplicate descriptor owned here, so that Abort() never touches a
/// descriptor number the library has closed and the system has handed out again.
class TransferAbort
{
public:
    TransferAbort() = default;
    ~TransferAbort();
    TransferAbort(const TransferAbort&) = delete;
    TransferAbort& operator=(const TransferAbort&) = delete;

    /// Any thread: ends the current and every later wait until Clear().
    void Abort();
    /// Allows requests again (the owner, before it starts a new transfer).
    void Clear();
    bool Aborted() const { return aborted.load(); }

    /// The requesting thread: the socket `descriptor` is now the one to shut down. Answers
    /// false when an abort is already pending (the caller then gives up).
    bool Publish(int descriptor);
    /// The requesting thread: forgets the published socket (before or after it is closed).
    void Withdraw();

private:
    std::atomic<bool> aborted{false};
    std::mutex mutex;
    int published = -1;  // our duplicate of the socket; -1: none
};
}  // namespace Veltrix::UpdateManager
