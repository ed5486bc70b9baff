#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace Veltrix
{
/// Whether `text` is one or more ASCII digits and nothing else: no sign, no blanks, no
/// prefix such as "0x".
bool IsDecimal(std::string_view text);

/// The value of `text` read as a decimal number of the kind `IsDecimal` accepts, when it is
/// at most `max`; nothing for any other text. Every number read from a file, a header, a
/// server answer or a command line goes through here, so that they all share one rule.
std::optional<std::uint64_t> ParseDecimal(std::string_view text,
                                          std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
}  // namespace Veltrix
