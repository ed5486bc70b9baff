#pragma once

#include <chrono>
#include <cstdint>

namespace Veltrix::UpdateManager
{
/// The bounds every request lives within, in one place. The two time windows can be shortened
/// by tests (and only by tests: nothing in the programs calls the setters), so that the cases
/// that need them run in a fraction of a second.
class TransferLimits
{
public:
    /// A transfer that receives fewer than this many bytes in one slow-retrieval window ends
    /// as interrupted (the server is too slow).
    static constexpr int64_t kSlowMinimumBytes = 1024;
    /// A resources or description answer is not read beyond this size.
    static constexpr int64_t kMaxAnswerBytes = 8 * 1024 * 1024;
    /// The body of an error answer is not read beyond this size.
    static constexpr int64_t kMaxErrorBodyBytes = 64 * 1024;
    /// Longest single wait for body bytes: how soon a stop or a deadline is noticed.
    static constexpr std::chrono::milliseconds kPollSlice{100};

    /// The slow-retrieval window: 30 s unless a test shortened it.
    static std::chrono::milliseconds SlowWindow();
    /// The whole time a resources query may take: 30 s unless a test shortened it.
    static std::chrono::milliseconds QueryDeadline();

    /// Tests only: replace the windows (a zero duration restores the default).
    static void SetSlowWindowForTests(std::chrono::milliseconds window);
    static void SetQueryDeadlineForTests(std::chrono::milliseconds deadline);
};
}  // namespace Veltrix::UpdateManager
