#pragma once

#include <string>

namespace Veltrix::UpdateManager
{
/// The scheme of a URL written as "scheme://...", as written (letter case kept); empty when
/// the URL has no "://" after a valid scheme name, which the request layer treats as http.
std::string UrlScheme(const std::string& url);

/// The URL with "http://" put in front when it names no scheme.
std::string WithDefaultScheme(const std::string& url);

/// The URL without the "user:password@" part, for log lines.
std::string UrlForLog(const std::string& url);
}  // namespace Veltrix::UpdateManager
