/*
 * Holds the two time windows as process-wide atomic millisecond counts, read afresh on every call,
 * so a test's setter takes effect for later requests on any thread; the fixed limits live in the
 * header.
 */
#include "web/TransferLimits.h"

#include <atomic>

namespace Veltrix::UpdateManager
{
namespace
{
constexpr std::chrono::milliseconds kDefaultSlowWindow{30000};
constexpr std::chrono::milliseconds kDefaultQueryDeadline{30000};

std::atomic<long long> slowWindowMs{kDefaultSlowWindow.count()};
std::atomic<long long> queryDeadlineMs{kDefaultQueryDeadline.count()};
}  // namespace

std::chrono::milliseconds TransferLimits::SlowWindow()
{
    return std::chrono::milliseconds(slowWindowMs.load());
}

std::chrono::milliseconds TransferLimits::QueryDeadline()
{
    return std::chrono::milliseconds(queryDeadlineMs.load());
}

void TransferLimits::SetSlowWindowForTests(std::chrono::milliseconds window)
{
    // A zero or negative window restores the 30000 ms default, so -5 ms yields 30000 ms.
    slowWindowMs = window.count() > 0 ? window.count() : kDefaultSlowWindow.count();
}

void TransferLimits::SetQueryDeadlineForTests(std::chrono::milliseconds deadline)
{
    queryDeadlineMs = deadline.count() > 0 ? deadline.count() : kDefaultQueryDeadline.count();
}
}  // namespace Veltrix::UpdateManager
