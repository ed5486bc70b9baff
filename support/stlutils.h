#pragma once

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stlutils
{
/// Joins the texts of [first, last) with ";". An empty range gives the empty text;
/// a range whose end lies before its begin throws std::invalid_argument.
template <typename Iterator>
std::string join(Iterator first, Iterator last)
{
    if (first == last)
        return std::string();
    const auto count = std::distance(first, last);
    if (count < 1)
        throw std::invalid_argument("stlutils::join : end must be reachable from begin");

    const std::string separator = ";";
    size_t total = separator.size() * static_cast<size_t>(count - 1);
    for (Iterator it = first; it != last; ++it)
        total += std::string_view(*it).size();

    std::string joined;
    joined.reserve(total);
    joined += *first;
    for (Iterator it = std::next(first); it != last; ++it)
    {
        joined += separator;
        joined += *it;
    }
    return joined;
}
}  // namespace stlutils
