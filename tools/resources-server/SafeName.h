#pragma once

#include <string>

namespace Veltrix::ResourcesServer
{
/// True when `name` can be used as one path component inside the catalogue: not empty, at
/// most 255 bytes, no "/" or "\", no "..", no control character, and not starting with "."
/// (which also hides the temporary files that publishing leaves while it writes).
/// Every text that comes from a request passes this check before it becomes part of a path.
bool IsSafeName(const std::string& name);
}  // namespace Veltrix::ResourcesServer
