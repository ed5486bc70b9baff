#pragma once

#include <string>

/// Text helpers for URLs as the request layer sends and logs them.
namespace urltext
{
/// True when `text` holds a control character (below 0x20, or 0x7F).
bool HasControlCharacter(const std::string& text);

/// `url` fit for a log line: a password in the user information becomes "***" and control
/// characters are written as %XX.
std::string Redacted(const std::string& url);

/// The request target of an absolute URL ("scheme://authority/path?query#fragment"), taken from
/// the URL text itself so that escapes the URL already holds reach the server byte for byte.
/// Percent-encodes only what may not stand in a request target, plus ";" and "," in the path.
/// The fragment is dropped; an empty path becomes "/".
std::string RequestTarget(const std::string& url);

/// The extension (leading dot included) of the last non-empty "/"-segment of a decoded path;
/// empty when that segment has no ".", is "." or "..", or when there is no segment.
std::string ExtensionFromPath(const std::string& path);

/// The URL a redirect's Location leads to, resolved against `current` on the raw text (absolute,
/// scheme-relative, absolute-path or relative-path reference). User information of `current` is
/// not carried over.
std::string ResolveLocation(const std::string& current, const std::string& location);
}  // namespace urltext
