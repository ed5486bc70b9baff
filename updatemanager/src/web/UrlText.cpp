#include "web/UrlText.h"

#include <cctype>

namespace urltext
{
namespace
{
const char* const kHex = "0123456789ABCDEF";

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

std::string Escape(unsigned char c)
{
    // The high nibble, then the low nibble, indexes kHex: 0x0A gives "%0A", and 0xE9 gives "%E9".
    return std::string("%") + kHex[c >> 4] + kHex[c & 0x0F];
}

bool IsUnreservedOrSubDelim(unsigned char c)
{
    return std::isalnum(c) != 0 ||
           std::string("-._~!$&'()*+,;=").find(static_cast<char>(c)) != std::string::npos;
}

std::string EncodePart(const std::string& part, bool isPath)
{
    std::string out;
    for (size_t i = 0; i < part.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        // A "%" followed by two hex digits is an existing escape and passes through; "%zz", or a
        // "%" near the end of the part, becomes "%25".
        const bool escape = c == '%' && i + 2 < part.size() &&
                            std::isxdigit(static_cast<unsigned char>(part[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(part[i + 2]));
        if (escape)
            out += part[i];  // an escape already present is kept as it is
        else if (isPath && (c == ';' || c == ','))
            out += Escape(c);  // the key separator must not be read as a path parameter
        else if (c != '%' && c < 0x80 &&
                 (IsUnreservedOrSubDelim(c) || c == ':' || c == '@' || c == '/' || (!isPath && c == '?')))
            out += static_cast<char>(c);
        else
            out += Escape(c);
    }
    return out;
}

// Position just after "scheme://", or 0 when the text has no scheme.
size_t AuthorityStart(const std::string& url)
{
    const size_t mark = url.find("://");
    return mark == std::string::npos ? 0 : mark + 3;
}

size_t AuthorityEnd(const std::string& url, size_t start)
{
    const size_t end = url.find_first_of("/?#", start);
    return end == std::string::npos ? url.size() : end;
}
}  // namespace

bool HasControlCharacter(const std::string& text)
{
    for (char c : text)
        if (IsControl(static_cast<unsigned char>(c)))
            return true;
    return false;
}

std::string Redacted(const std::string& url)
{
    std::string text = url;
    const size_t start = AuthorityStart(text);
    const size_t end = AuthorityEnd(text, start);
    const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end)
    {
        // The first colon after the scheme ends the user name; without one before the "@", the
        // user information is left as it is.
        const size_t colon = text.find(':', start);
        if (colon != std::string::npos && colon < at)
            text.replace(colon + 1, at - colon - 1, "***");
    }
    std::string out;
    for (char c : text)
        out += IsControl(static_cast<unsigned char>(c)) ? Escape(static_cast<unsigned char>(c))
                                                        : std::string(1, c);
    return out;
}

std::string RequestTarget(const std::string& url)
{
    const size_t start = AuthorityStart(url);
    const size_t pathStart = AuthorityEnd(url, start);
    std::string rest = url.substr(pathStart);
    // The fragment is cut first, so a "?" inside it never starts a query.
    rest = rest.substr(0, rest.find('#'));
    const size_t question = rest.find('?');
    const std::string path = rest.substr(0, question);
    std::string target = EncodePart(path, true);
    if (target.empty())
        target = "/";
    if (question != std::string::npos)
        target += "?" + EncodePart(rest.substr(question + 1), false);
    return target;
}

std::string ExtensionFromPath(const std::string& path)
{
    size_t end = path.size();
    // Trailing slashes are skipped: "/a/b.tar.gz/" gives the segment "b.tar.gz" and the extension
    // ".gz".
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return {};
    const size_t slash = path.rfind('/', end - 1);
    const std::string segment = path.substr(slash == std::string::npos ? 0 : slash + 1,
                                            end - (slash == std::string::npos ? 0 : slash + 1));
    if (segment == "." || segment == "..")
        return {};
    const size_t dot = segment.rfind('.');
    return dot == std::string::npos ? std::string() : segment.substr(dot);
}

std::string ResolveLocation(const std::string& current, const std::string& location)
{
    // A scheme: letters, digits, "+", "-", "." up to ":", starting with a letter.
    size_t i = 0;
    while (i < location.size() && (std::isalnum(static_cast<unsigned char>(location[i])) != 0 ||
                                   location[i] == '+' || location[i] == '-' || location[i] == '.'))
        ++i;
    if (i > 0 && i < location.size() && location[i] == ':' &&
        std::isalpha(static_cast<unsigned char>(location[0])) != 0)
        return location;

    const size_t start = AuthorityStart(current);
    const size_t end = AuthorityEnd(current, start);
    const std::string scheme = current.substr(0, start);  // "http://"
    if (location.rfind("//", 0) == 0)
        return scheme + location.substr(2);

    std::string authority = current.substr(start, end - start);
    const size_t at = authority.rfind('@');
    // Cut through the last "@", so the user information of current never reaches the resolved URL.
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    const std::string origin = scheme + authority;
    if (!location.empty() && location[0] == '/')
        return origin + location;

    std::string rawPath = current.substr(end);
    rawPath = rawPath.substr(0, rawPath.find_first_of("?#"));
    // An empty or fragment-only reference yields the current path and query, without any fragment.
    if (location.empty() || location[0] == '#')
        return origin + current.substr(end).substr(0, current.substr(end).find('#'));
    if (location[0] == '?')
        return origin + rawPath + location;
    // Up to and including the last slash: "/a/b/c.xml" with "d.xml" gives "/a/b/d.xml"; with no
    // slash, rfind's npos plus one is 0, so the folder is empty and becomes "/".
    std::string folder = rawPath.substr(0, rawPath.rfind('/') + 1);
    if (folder.empty())
        folder = "/";
    return origin + folder + location;
}
}  // namespace urltext
