/*
 * Turns an HTTP Range header into one inclusive byte range of a file of known size. Anything it
 * does not handle (another unit, several ranges, bad numbers, last before first) gives Whole. A
 * range starting at or past the end gives Unsatisfiable. Trim lets blanks surround each part, and
 * ParseNumber turns oversized numbers into the largest value.
 */
#include "ByteRange.h"

#include <cctype>
#include <limits>

#include "support/ParseDecimal.h"

namespace Veltrix::ResourcesServer
{
namespace
{
std::string Trim(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Digits only; saturates instead of failing so that a huge position stays huge.
bool ParseNumber(const std::string& text, std::uint64_t& value)
{
    if (!IsDecimal(text))
        return false;
    // IsDecimal has already accepted the digits, so when ParseDecimal gives nothing the maximum
    // stands in; a huge first position then yields Unsatisfiable rather than Whole.
    value = ParseDecimal(text).value_or(std::numeric_limits<std::uint64_t>::max());
    return true;
}
}  // namespace

ByteRange ByteRange::Parse(const std::string& header, std::uint64_t size)
{
    ByteRange whole;
    std::string text = Trim(header);
    const std::string unit = "bytes=";
    if (text.size() < unit.size())
        return whole;
    for (std::size_t i = 0; i < unit.size(); ++i)
    {
        // The unit is compared without regard to case, so "Bytes=" and "BYTES=" are accepted.
        if (std::tolower(static_cast<unsigned char>(text[i])) != unit[i])
            return whole;
    }
    std::string spec = Trim(text.substr(unit.size()));
    std::size_t dash = spec.find('-');
    if (spec.find(',') != std::string::npos || dash == std::string::npos)
        return whole;
    std::string firstText = Trim(spec.substr(0, dash));
    std::string lastText = Trim(spec.substr(dash + 1));

    ByteRange range;
    range.kind = Kind::Partial;
    if (firstText.empty())
    {
        std::uint64_t suffix = 0;
        if (!ParseNumber(lastText, suffix))
            return whole;
        // A zero suffix, or any suffix on an empty file, selects no bytes and is answered 416.
        if (suffix == 0 || size == 0)
            return ByteRange{Kind::Unsatisfiable, 0, 0};
        // With size 1000, "bytes=-100" gives 900..999, and a suffix of 5000 covers the whole file,
        // 0..999.
        range.first = suffix >= size ? 0 : size - suffix;
        range.last = size - 1;
        return range;
    }
    if (!ParseNumber(firstText, range.first))
        return whole;
    if (lastText.empty())
        range.last = std::numeric_limits<std::uint64_t>::max();
    else if (!ParseNumber(lastText, range.last) || range.last < range.first)
        return whole;
    if (range.first >= size)
        return ByteRange{Kind::Unsatisfiable, 0, 0};
    if (range.last >= size)
        range.last = size - 1;
    return range;
}
}  // namespace Veltrix::ResourcesServer
