#include "scanner/ExpandPathMacros.h"

#include <optional>

#include "platform/KnownFolders.h"

namespace Veltrix::UpdateManager
{
namespace
{
std::optional<platform::KnownFolder> FolderFor(const std::string& token)
{
    if (token == "<pf86>")
        return platform::KnownFolder::ProgramFilesX86;
    if (token == "<pf64>")
        return platform::KnownFolder::ProgramFilesX64;
    if (token == "<data>")
        return platform::KnownFolder::ProgramData;
    if (token == "<user>")
        return platform::KnownFolder::Profile;
    return std::nullopt;
}
}  // namespace

std::string ExpandPathMacros(const std::string& text)
{
    std::string result = text;
    size_t pos = 0;
    while ((pos = result.find('<', pos)) != std::string::npos)
    {
        const size_t close = result.find('>', pos);
        if (close == std::string::npos)
            break;
        const std::string token = result.substr(pos, close - pos + 1);
        const auto folder = FolderFor(token);
        std::string path;
        if (folder && platform::KnownFolderPath(*folder, path))
        {
            // The root folder itself keeps its "/"; strip it so that "<pf64>/x" does not become "//x".
            if (path == "/")
                path.clear();
            result.replace(pos, token.size(), path);
            pos += path.size();
        }
        else
            pos = close + 1;
    }
    return result;
}
}  // namespace Veltrix::UpdateManager
