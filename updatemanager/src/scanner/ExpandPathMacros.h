#pragma once

#include <string>

namespace Veltrix::UpdateManager
{
/// Replaces the path macros "<pf86>", "<pf64>" (32- and 64-bit program folders), "<data>"
/// (machine-wide application data) and "<user>" (the user's profile folder), brackets
/// included, by the folder's path without a trailing separator. Unknown tokens (names are
/// case-sensitive) and tokens whose folder cannot be resolved stay as they are; a "<" without
/// a later ">" ends the scan. Inserted folder paths are not scanned again.
std::string ExpandPathMacros(const std::string& text);
}  // namespace Veltrix::UpdateManager
