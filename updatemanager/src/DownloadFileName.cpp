/*
 * Derives local file names and the download folder path from plain strings. A URL's last path
 * piece is kept when IsSafeFileName accepts it; otherwise the fallback goes through
 * SanitizedFileName.
 */
#include "DownloadFileName.h"

namespace Veltrix::UpdateManager
{
bool IsSafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
    {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    }
    return true;
}

std::string DownloadFileName(const std::string& url, const std::string& fallback)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    // Skip "scheme://authority" so that a URL without a path yields no name rather than its host.
    const std::string::size_type scheme = path.find("://");
    if (scheme != std::string::npos)
    {
        const std::string::size_type pathStart = path.find('/', scheme + 3);
        path = pathStart == std::string::npos ? std::string() : path.substr(pathStart);
    }
    const std::string::size_type slash = path.rfind('/');
    const std::string piece = slash == std::string::npos ? path : path.substr(slash + 1);
    return IsSafeFileName(piece) ? piece : SanitizedFileName(fallback);
}

std::string UpdaterDownloadFolder(const std::string& downloads)
{
    // A separator is added only when missing: "/home/u/Downloads" and "/home/u/Downloads/" both
    // give "/home/u/Downloads/Veltrix".
    const bool endsInSeparator = !downloads.empty() && downloads.back() == '/';
    return downloads + (endsInSeparator ? "" : "/") + kDownloadFolderName;
}

std::string SanitizedFileName(const std::string& text)
{
    std::string name;
    name.reserve(text.size());
    for (unsigned char c : text)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        // Each byte of a multibyte UTF-8 character becomes its own "_", so the length is
        // unchanged.
        name += plain ? static_cast<char>(c) : '_';
    }
    if (name.empty() || name == "." || name == "..")
        return "download";
    return name;
}
}  // namespace Veltrix::UpdateManager
