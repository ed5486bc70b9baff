#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Veltrix::ResourcesServer
{
/// Splits a request target ("/api/resources/soft/A%3BB/windows/latest?x=1") into its
/// percent-decoded path segments. Segments are split before decoding, so an encoded "/"
/// stays inside its segment (and is refused later by the name checks). The query is dropped.
/// Nothing when the target is not a path starting with "/" or holds a broken escape.
std::optional<std::vector<std::string>> DecodeTargetPath(const std::string& target);
}  // namespace Veltrix::ResourcesServer
