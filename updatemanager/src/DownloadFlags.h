#pragma once

namespace Veltrix::UpdateManager
{
/// Options of UpdateManager::LaunchDownload, combinable with "|".
enum class DownloadFlags : unsigned
{
    None = 0,
    /// Discard whatever was downloaded before and start again, whatever the status.
    Restart = 1u << 0,
    /// Reserved for a sequential download queue; no effect.
    BypassQueue = 1u << 1,
    /// Reserved for a sequential download queue; no effect.
    Priority = 1u << 2,
};

constexpr DownloadFlags operator|(DownloadFlags a, DownloadFlags b)
{
    return static_cast<DownloadFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

/// Whether `flags` holds every bit of `flag`.
constexpr bool HasFlag(DownloadFlags flags, DownloadFlags flag)
{
    return (static_cast<unsigned>(flags) & static_cast<unsigned>(flag)) == static_cast<unsigned>(flag);
}
}  // namespace Veltrix::UpdateManager
