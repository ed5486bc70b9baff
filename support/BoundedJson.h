#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <cstddef>
#include <string>

/// Deepest nesting of arrays and objects any JSON reader of the updater accepts. Real
/// descriptions, definitions and version files stay below ten; the parser recurses once per
/// level, so an unbounded depth overflows the stack.
constexpr std::size_t kMaxJsonDepth = 64;

/// The deepest nesting of arrays and objects in `text`, brackets inside strings not counted.
/// Stops counting once it passes `limit` and answers a value above it.
std::size_t JsonNestingDepth(const std::string& text, std::size_t limit = kMaxJsonDepth);

/// Parses `text` with Boost.PropertyTree's JSON reader after checking its nesting. Text nested
/// deeper than kMaxJsonDepth is refused before parsing with a
/// boost::property_tree::json_parser_error ("nesting deeper than 64 levels"), the same error a
/// syntax fault raises, so each reader keeps its own failure path. `source` names the text in
/// the error (a file path, or empty).
void ReadBoundedJson(const std::string& text, boost::property_tree::ptree& tree,
                     const std::string& source = "");
