#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

namespace Veltrix::UpdateManager
{
// A confirm file, "<file>.confirm", records that a download completed: a JSON object with
// "size" (decimal text), "checksum" (MD5, lower-case hex) and "extension" (the file's real type,
// dot included), all written as strings.

/// The file's path + ".confirm"; empty for an empty path.
boost::filesystem::path ConfirmPathOf(const boost::filesystem::path& file);

/// Writes the confirm file of `file` with its current size (0 when it cannot be measured).
/// Throws boost::property_tree::json_parser_error when the confirm file cannot be written.
void WriteConfirmFile(const boost::filesystem::path& file, const std::string& checksum,
                      const std::string& extension);

/// Whether the confirm file states the file's current, non-zero size. A confirm file that does
/// not match (or cannot be read) is removed, so the file counts as a paused download from now on.
/// The size is accepted as a JSON number or a string of digits.
bool VerifyConfirm(const std::string& filePath, const std::string& confirmPath);

/// The extension that decides how a file is installed: the confirm file's non-empty "extension",
/// else the file name's own (dot included; empty when it has none).
std::string ConfirmedExtension(const boost::filesystem::path& path);
}  // namespace Veltrix::UpdateManager
