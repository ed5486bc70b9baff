#include "download/DownloadUrl.h"

#include <cctype>

namespace Veltrix::UpdateManager
{
namespace
{
// Position of "://" after a valid scheme name, or npos.
std::string::size_type SchemeEnd(const std::string& url)
{
    const std::string::size_type end = url.find("://");
    if (end == std::string::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::string::npos;
    for (std::string::size_type i = 1; i < end; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::string::npos;
    }
    return end;
}
}  // namespace

std::string UrlScheme(const std::string& url)
{
    const std::string::size_type end = SchemeEnd(url);
    return end == std::string::npos ? std::string() : url.substr(0, end);
}

std::string WithDefaultScheme(const std::string& url)
{
    return SchemeEnd(url) == std::string::npos ? "http://" + url : url;
}

std::string UrlForLog(const std::string& url)
{
    const std::string::size_type end = SchemeEnd(url);
    const std::string::size_type authority = end == std::string::npos ? 0 : end + 3;
    const std::string::size_type authorityEnd = url.find_first_of("/?#", authority);
    const std::string::size_type at =
        url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
    if (at == std::string::npos || at < authority)
        return url;
    return url.substr(0, authority) + url.substr(at + 1);
}
}  // namespace Veltrix::UpdateManager
