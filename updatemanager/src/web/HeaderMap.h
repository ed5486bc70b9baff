#pragma once

#include <map>
#include <string>

namespace Veltrix::UpdateManager
{
/// Extra request headers, name to value, ordered by name (byte-wise). Owned by the caller;
/// WebRequest::Send only reads it.
using HeaderMap = std::map<std::string, std::string>;
}  // namespace Veltrix::UpdateManager
