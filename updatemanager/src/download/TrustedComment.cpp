/*
 * Reads `name:value` words out of a trusted comment and builds the comment a release is signed
 * with; ForRelease writes tab-separated words that Value can split apart again.
 */
#include "download/TrustedComment.h"

namespace Veltrix::UpdateManager
{
std::optional<std::string> TrustedComment::Value(const std::string& name) const
{
    std::optional<std::string> found;
    bool repeated = false;
    std::size_t at = 0;
    // Each pass takes one run of non-blank characters. A word matches only when the text before
    // its first colon equals `name` exactly, so "versions:1" does not match "version", and
    // "version:1:2" yields "1:2".
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos)
    {
        const std::size_t end = text.find_first_of(" \t", at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end;
        const std::size_t colon = word.find(':');
        if (colon == std::string::npos || word.compare(0, colon, name) != 0 || colon != name.size())
            continue;
        // A second match marks the name as repeated, and the loop keeps going so the result can be
        // dropped; e.g. "product:A product:B" gives none.
        repeated = repeated || found.has_value();
        found = word.substr(colon + 1);
        if (end == std::string::npos)
            break;
    }
    return repeated ? std::nullopt : found;
}

std::string TrustedComment::ForRelease(long long timestamp, const std::string& file,
                                       const std::string& product, const std::string& version)
{
    return "timestamp:" + std::to_string(timestamp) + "\tfile:" + file + "\tproduct:" + product +
           "\tversion:" + version;
}
}  // namespace Veltrix::UpdateManager
