#pragma once

#include <boost/filesystem/path.hpp>
#include <functional>
#include <string>

namespace Veltrix::UpdateManager
{
/// Extracts every entry of a zip archive below `destination` (created when missing), keeping the
/// entries' folders and the Unix permission bits (rwx) the archive records, less those the
/// user's umask takes away (setuid, setgid and sticky bits are never kept). Only folders the
/// archive creates get its modes; an entry that names the destination itself ("./", ".") is
/// skipped, so an archive can never change the destination's (or any existing folder's) modes.
///
/// All or nothing: the archive is first extracted into a hidden staging folder (".unzip-...")
/// inside `destination` and only moved into place when every entry came out whole; any failure
/// removes the staging folder and leaves `destination` as it was. When a move fails part-way,
/// the items moved already go back and the files they replaced return. A staging folder left by
/// a killed extraction is removed by the next extraction into the same destination.
///
/// Refused before anything is written: entries whose name is absolute or climbs with "..",
/// symbolic-link entries, duplicate names, archives whose local entries do not match their
/// central directory, and archives whose declared sizes add up to more than the destination's
/// free space (less a margin). Failures found while extracting: an archive that cannot be opened
/// or parsed, an entry that holds more than its declared size (writing stops at that size), a
/// damaged or truncated entry (CRC, length), an unknown compression method, a failed write.
/// Failures found before moving: an extracted item that would replace a folder, or a folder that
/// would merge into a symbolic link.
///
/// Returns true on success; otherwise false with the reason in `error`.
bool ExtractZip(const boost::filesystem::path& archive, const boost::filesystem::path& destination,
                std::string& error);

/// The same, running `beforeMove` once every check passed and just before the first item moves:
/// tests change the destination there, as another program could at that moment.
bool ExtractZip(const boost::filesystem::path& archive, const boost::filesystem::path& destination,
                std::string& error, const std::function<void()>& beforeMove);
}  // namespace Veltrix::UpdateManager
