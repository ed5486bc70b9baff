#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace Veltrix::UpdateManager
{
/// Extracts every entry of a zip archive below `destination` (created when missing), keeping the
/// entries' folders and the Unix permission bits (rwx) the archive records.
///
/// All or nothing: the archive is first extracted into a hidden temporary folder inside
/// `destination` and only moved into place when every entry came out whole; any failure removes
/// the temporary folder and leaves `destination` as it was. Refused before anything is written:
/// entries whose name is absolute or climbs with "..", symbolic-link entries, duplicate names,
/// and archives whose local entries do not match their central directory. Failures found while
/// extracting: an archive that cannot be opened or parsed, a damaged or truncated entry (CRC,
/// length), an unknown compression method, a failed write. Failures found before moving: an
/// extracted item that would replace a folder, or a folder that would merge into a symbolic link.
///
/// Returns true on success; otherwise false with the reason in `error`.
bool ExtractZip(const boost::filesystem::path& archive, const boost::filesystem::path& destination,
                std::string& error);
}  // namespace Veltrix::UpdateManager
