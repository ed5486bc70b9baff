#include "ParseVersion.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <optional>
#include <vector>

namespace Veltrix::UpdateManager
{
namespace
{
std::optional<std::uint16_t> ParsePiece(const std::string& piece)
{
    if (piece.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : piece)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}
}  // namespace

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
            std::optional<std::uint16_t> parsed = ParsePiece(pieces[i]);
            if (!parsed)
                return 0;
            value = *parsed;
        }
        result = (result << 16) | value;
    }
    return result;
}
}  // namespace Veltrix::UpdateManager
