#pragma once

#include <string>

namespace Veltrix
{
/// A path as log lines show it: between double quotes, with every '"' and '&' inside
/// preceded by '&', so that a path holding quotes cannot be misread where it ends.
std::string QuotedPath(const std::string& path);
}  // namespace Veltrix
