/*
 * Expands the four folder macros by handing ExpandPlaceholders a resolver. The resolver maps the
 * token's name to a known folder, whose path the platform layer then looks up. A name with no
 * folder, or a folder whose lookup fails, yields no value, so the token is left in the text.
 */
#include "scanner/ExpandPathMacros.h"

#include <optional>

#include "platform/KnownFolders.h"
#include "support/ExpandPlaceholders.h"

namespace Veltrix::UpdateManager
{
namespace
{
// Names are matched exactly, so "PF64" maps to no folder.
std::optional<platform::KnownFolder> FolderFor(const std::string& name)
{
    if (name == "pf86")
        return platform::KnownFolder::ProgramFilesX86;
    if (name == "pf64")
        return platform::KnownFolder::ProgramFilesX64;
    if (name == "data")
        return platform::KnownFolder::ProgramData;
    if (name == "user")
        return platform::KnownFolder::Profile;
    return std::nullopt;
}
}  // namespace

std::string ExpandPathMacros(const std::string& text)
{
    return ExpandPlaceholders(text,
                              [](const std::string& name) -> std::optional<std::string>
                              {
                                  const auto folder = FolderFor(name);
                                  std::string path;
                                  if (!folder || !platform::KnownFolderPath(*folder, path))
                                      return std::nullopt;
                                  // The root folder itself keeps its "/"; strip it so that
                                  // "<pf64>/x" does not become "//x".
                                  if (path == "/")
                                      path.clear();
                                  return path;
                              });
}
}  // namespace Veltrix::UpdateManager
