/*
 * Implements the abort handshake: the requesting thread publishes a duplicate of its socket under
 * the mutex, and Abort() from any thread shuts that duplicate down.
 */
#include "web/TransferAbort.h"

#include <sys/socket.h>
#include <unistd.h>

namespace Veltrix::UpdateManager
{
TransferAbort::~TransferAbort()
{
    Withdraw();
}

void TransferAbort::Abort()
{
    // Set before taking the lock, so a Publish() that runs next sees it and shuts its new socket
    // down itself.
    aborted = true;
    std::lock_guard<std::mutex> lock(mutex);
    if (published >= 0)
        ::shutdown(published, SHUT_RDWR);
}

void TransferAbort::Clear()
{
    aborted = false;
}

bool TransferAbort::Publish(int descriptor)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (published >= 0)
        ::close(published);
    published = descriptor >= 0 ? ::dup(descriptor) : -1;
    // Checked under the lock: an Abort() either saw this socket or is seen here.
    if (aborted && published >= 0)
        ::shutdown(published, SHUT_RDWR);
    return !aborted;
}

void TransferAbort::Withdraw()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (published >= 0)
        ::close(published);
    published = -1;
}
}  // namespace Veltrix::UpdateManager
