#pragma once

#include <chrono>
#include <functional>

namespace testcommon
{
/// Polls `condition` until it holds; false when `bound` passed first. The bound only ends a test
/// that would otherwise hang: it is generous on purpose and never a measured time.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::seconds(30));
}  // namespace testcommon
