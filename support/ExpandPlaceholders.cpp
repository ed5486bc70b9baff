/*
 * Scans for each "<", hands the text up to the next ">" to the lookup, and splices the answer in.
 */
#include "support/ExpandPlaceholders.h"

namespace Veltrix
{
std::string ExpandPlaceholders(const std::string& text, const PlaceholderLookup& lookup)
{
    std::string result = text;
    size_t pos = 0;
    while ((pos = result.find('<', pos)) != std::string::npos)
    {
        const size_t close = result.find('>', pos);
        if (close == std::string::npos)
            break;
        // The name is everything between "<" and the first ">", so "<a<b>" asks for "a<b".
        const std::optional<std::string> replacement = lookup(result.substr(pos + 1, close - pos - 1));
        if (replacement)
        {
            result.replace(pos, close - pos + 1, *replacement);
            // Resuming after the inserted text: for "a<x>b" with x answering "<z>", pos moves from
            // 1 to 4, past "<z>".
            pos += replacement->size();
        }
        else
            pos = close + 1;
    }
    return result;
}
}  // namespace Veltrix
