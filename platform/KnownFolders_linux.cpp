/*
 * Resolves the known folders on Linux from environment variables, the user's user-dirs.dirs file
 * and an overridable system root. KnownFolderPath picks the source for each folder. Downloads is
 * read from the config file line by line, and the parser accepts only a "$HOME/"-relative value or
 * an absolute one. Machine-wide folders are built under SystemRoot, and every path is returned
 * without trailing slashes.
 */
#include "platform/KnownFolders.h"

#include <cstdlib>
#include <fstream>

namespace platform
{
namespace
{
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    // Unset and empty both read as empty.
    return value != nullptr ? value : "";
}

std::string WithoutTrailingSlashes(std::string path)
{
    // A lone "/" is kept: "///" becomes "/" and "/home/u/" becomes "/home/u".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// One line of user-dirs.dirs, read the way xdg-user-dirs' own lookup reads it:
//   XDG_DOWNLOAD_DIR="$HOME/Downloads"  or  XDG_DOWNLOAD_DIR="/absolute/path"
// Anything else (other keys, relative paths, comments) does not match.
bool ParseDownloadLine(const std::string& line, const std::string& home, std::string& out)
{
    static const std::string kKey = "XDG_DOWNLOAD_DIR";
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0)
        return false;
    // Whitespace is allowed around '=', so XDG_DOWNLOAD_DIR = "/d" also matches. A longer key such
    // as XDG_DOWNLOAD_DIRX fails here because its next character is not '='.
    at = line.find_first_not_of(" \t", at + kKey.size());
    if (at == std::string::npos || line[at] != '=')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"')
        return false;
    ++at;

    bool relative = false;
    // A value starting with "$HOME/" is joined to the caller's home; any other value must be
    // absolute.
    if (line.compare(at, 6, "$HOME/") == 0)
    {
        relative = true;
        at += 6;
    }
    else if (at >= line.size() || line[at] != '/')
    {
        return false;
    }

    std::string value;
    for (; at < line.size() && line[at] != '"'; ++at)
    {
        // A backslash takes the next character literally, so an escaped quote stays in the value.
        // The value ends at the first unescaped quote or at the end of the line.
        if (line[at] == '\\' && at + 1 < line.size())
            ++at;
        value += line[at];
    }
    // With home /home/u, "$HOME/Dl" gives /home/u/Dl.
    out = relative ? home + "/" + value : value;
    return true;
}

std::string ConfigHome(const std::string& home)
{
    // Relative values are invalid for XDG variables and are ignored.
    const std::string configured = Environment("XDG_CONFIG_HOME");
    if (!configured.empty() && configured.front() == '/')
        return configured;
    return home + "/.config";
}

std::string DownloadsFolder(const std::string& home)
{
    // This default stays when the file is missing or has no matching line.
    std::string found = home + "/Downloads";
    std::ifstream file(ConfigHome(home) + "/user-dirs.dirs");
    std::string line;
    std::string candidate;
    while (std::getline(file, line))
        if (ParseDownloadLine(line, home, candidate))
            found = candidate;  // the last assignment wins, as in a shell
    return found;
}

std::string UnderSystemRoot(const char* relative)
{
    std::string root = SystemRoot();
    // Strips the root's trailing slashes so that root "/" gives "/var/lib" rather than
    // "//var/lib"; root "/srv/r/" gives "/srv/r/var/lib".
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root + relative;
}
}  // namespace

std::string SystemRoot()
{
    const std::string root = Environment("UPDATER_SYSTEM_ROOT");
    return root.empty() ? "/" : root;
}

bool KnownFolderPath(KnownFolder folder, std::string& out)
{
    std::string result;
    switch (folder)
    {
        case KnownFolder::Downloads:
        case KnownFolder::Profile:
        {
            // Trailing slashes are removed first so that joined paths get no doubled '/'.
            const std::string home = WithoutTrailingSlashes(Environment("HOME"));
            if (home.empty())
                return false;
            result = folder == KnownFolder::Profile ? home : DownloadsFolder(home);
            break;
        }
        case KnownFolder::ProgramData:
            result = UnderSystemRoot("/var/lib");
            break;
        case KnownFolder::ProgramFilesX64:
        case KnownFolder::ProgramFilesX86:
            result = UnderSystemRoot("/opt");
            break;
        case KnownFolder::Temp:
        {
            const std::string tmp = Environment("TMPDIR");
            // TMPDIR is taken as it is, whether relative or not; only an empty value falls back to
            // /tmp.
            result = tmp.empty() ? "/tmp" : tmp;
            break;
        }
        default:
            // A value outside the enumeration answers false.
            return false;
    }
    // out is assigned only here, so every false return leaves it unchanged.
    out = WithoutTrailingSlashes(result);
    return true;
}
}  // namespace platform
