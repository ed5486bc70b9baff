/*
 * Builds the resources query URL. EncodedKey percent-encodes each key byte by byte. The encoded
 * keys are joined with ";", and the other parts are appended unchanged.
 */
#include "web/BuildResourcesUrl.h"

namespace Veltrix::UpdateManager
{
namespace
{
bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string EncodedKey(const std::string& key)
{
    static const char* const kHex = "0123456789ABCDEF";
    // "." is unreserved, so a key such as ".." would otherwise pass untouched. With this flag its
    // dots become "%2E", while "a.b" keeps its dot because it is not made of dots only.
    const bool onlyDots = !key.empty() && key.find_first_not_of('.') == std::string::npos;
    std::string out;
    for (unsigned char c : key)
    {
        if (IsUnreserved(c) && !(onlyDots && c == '.'))
            out += static_cast<char>(c);
        else
        {
            out += '%';
            // The high nibble and then the low nibble are written as upper-case hex, so the byte
            // 0x2F ("/") becomes "%2F".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}
}  // namespace

std::string BuildResourcesUrl(const std::string& server, const std::string& type,
                              const std::vector<std::string>& keys, const std::string& platform,
                              const std::string& selector)
{
    std::string joined;
    for (std::size_t i = 0; i < keys.size(); ++i)
        joined += (i == 0 ? "" : ";") + EncodedKey(keys[i]);
    return server + "/api/resources/" + type + "/" + joined + "/" + platform + "/" + selector;
}
}  // namespace Veltrix::UpdateManager
