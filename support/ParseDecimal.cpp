#include "support/ParseDecimal.h"

namespace Veltrix
{
bool IsDecimal(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max)
{
    if (!IsDecimal(text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text)
    {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checked before the step, so that no value beyond `max` (or beyond 64 bits) is formed.
        if (digit > max || value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}
}  // namespace Veltrix
