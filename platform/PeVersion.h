#pragma once

#include <cstdint>
#include <filesystem>

namespace platform
{
/// The version numbers of a file's fixed version information (VS_FIXEDFILEINFO), each as the
/// two 32-bit words the file stores, most significant word first.
struct FixedFileVersion
{
    uint32_t fileVersionMs = 0;
    uint32_t fileVersionLs = 0;
    uint32_t productVersionMs = 0;
    uint32_t productVersionLs = 0;
};

/// Reads the fixed file information of the RT_VERSION resource of a PE file (a Windows
/// executable or DLL, 32- or 64-bit). Reads only within the file's bounds. Answers false when
/// the file cannot be opened, is not a PE image, has no version resource, or anything on the
/// way to it is malformed (truncated headers, offsets past the end, looping or oversized
/// resource directories, a missing 0xFEEF04BD signature).
bool ReadFixedFileVersion(const std::filesystem::path& file, FixedFileVersion& version);
}  // namespace platform
