/*
 * Brackets the path in quotes and escapes each quote or ampersand with a leading "&".
 */
#include "support/QuotedPath.h"

namespace Veltrix
{
std::string QuotedPath(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path)
    {
        // Example: a"b&c becomes "a&"b&&c"; doubling "&" keeps an escaped quote distinguishable
        // from a literal "&".
        if (c == '"' || c == '&')
            quoted += '&';
        quoted += c;
    }
    return quoted + "\"";
}
}  // namespace Veltrix
