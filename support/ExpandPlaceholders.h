#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Veltrix
{
/// Answers the text that stands for a placeholder's name, or nothing to leave it alone.
using PlaceholderLookup = std::function<std::optional<std::string>(const std::string& name)>;

/// Replaces each "<name>" in `text`, brackets included, by what `lookup` answers for "name".
/// A placeholder the lookup leaves alone stays as it is; a "<" without a later ">" ends the
/// scan. Inserted texts are never scanned again, so a value that holds "<...>" stays literal.
std::string ExpandPlaceholders(const std::string& text, const PlaceholderLookup& lookup);
}  // namespace Veltrix
