#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installtest
{
/// One entry of a hand-built zip archive. Building the bytes here, rather than with a zip
/// library, lets tests write what no well-behaved tool would: climbing names, symbolic links,
/// duplicate names, wrong checksums, unknown compression methods.
struct ZipEntry
{
    std::string name;
    std::string data;
    std::uint32_t unixMode = 0100644;  // file type and permissions; 0: made on a host without them
    std::uint16_t method = 8;          // 0 stored, 8 deflated; any other value stores `data` as is
    bool wrongCrc = false;
    /// The uncompressed size the headers declare, when it must differ from the data's own
    /// (a lying archive, or a bomb that declares more than it holds).
    std::optional<std::uint32_t> declaredSize;
};

/// A regular file entry with the given permissions.
ZipEntry File(const std::string& name, const std::string& data, std::uint32_t permissions = 0644);
/// A folder entry (`name` ends with "/").
ZipEntry Folder(const std::string& name, std::uint32_t permissions = 0755);
/// A symbolic-link entry pointing at `target`.
ZipEntry Symlink(const std::string& name, const std::string& target);

/// The bytes of a zip archive holding `entries` in order.
std::string BuildZip(const std::vector<ZipEntry>& entries);
}  // namespace installtest
