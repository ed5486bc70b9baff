#pragma once

#include <string>

namespace Veltrix::UpdateManager
{
/// Whether `name` can be used as one file name inside a folder: not empty, not "." or "..",
/// no "/" or "\", no control character.
bool IsSafeFileName(const std::string& name);

/// The file name a download from `url` is stored under: the last "/"-separated piece of the
/// URL's path, without query or fragment, kept exactly as written (escapes are not decoded,
/// so an encoded "/" can never become a separator). A URL without any "/" is a bare name.
/// When that piece is not a safe file name, `fallback` is used instead, itself made safe.
std::string DownloadFileName(const std::string& url, const std::string& fallback);

/// The folder of its own the updater keeps its downloads in, inside the user's Downloads folder
/// `downloads`, so that a release named like one of the user's files never replaces or removes
/// it: `downloads` + "/" + kDownloadFolderName.
std::string UpdaterDownloadFolder(const std::string& downloads);

/// The name of that folder: the maker's.
constexpr const char* kDownloadFolderName = "Veltrix";

/// `text` with every character that is not a letter, digit, ".", "-" or "_" replaced by "_";
/// "download" when the result would be empty, "." or "..".
std::string SanitizedFileName(const std::string& text);
}  // namespace Veltrix::UpdateManager
