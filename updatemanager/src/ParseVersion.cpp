/*
 * Turns a dotted version text into one 64-bit number by splitting on dots and parsing each of the
 * first four pieces as a decimal capped at 65535, packed from the top down.
 */
#include "ParseVersion.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <optional>
#include <vector>

#include "support/ParseDecimal.h"

namespace Veltrix::UpdateManager
{
std::uint64_t ParseVersion(const std::string& text)
{
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, text, boost::algorithm::is_any_of("."));
    if (pieces.size() < 2)
        return 0;

    std::uint64_t result = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        std::uint16_t value = 0;
        if (i < pieces.size())
        {
            const std::optional<std::uint64_t> parsed = ParseDecimal(pieces[i], 0xFFFF);
            if (!parsed)
                return 0;
            value = static_cast<std::uint16_t>(*parsed);
        }
        // Each pass shifts the earlier pieces up 16 bits, and absent pieces add zeros: "1.2" gives
        // 0x0001000200000000.
        result = (result << 16) | value;
    }
    return result;
}
}  // namespace Veltrix::UpdateManager
