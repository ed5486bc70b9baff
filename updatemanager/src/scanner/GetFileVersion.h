#pragma once

#include <filesystem>
#include <string>

namespace Veltrix::UpdateManager
{
/// Reads the file version from the fixed block of the file's version resource and stores it as
/// "major.minor.build.revision" (each a 16-bit number in decimal, e.g. "1.2.300.4"). Returns
/// false, leaving `version` untouched, when the file has no readable version resource.
bool GetFileVersion(const std::filesystem::path& path, std::string& version);
}  // namespace Veltrix::UpdateManager
