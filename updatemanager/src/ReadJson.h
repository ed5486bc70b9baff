#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <iosfwd>
#include <string>

namespace Veltrix::UpdateManager
{
/// Deepest nesting of arrays and objects accepted in a JSON text. Boost's parser recurses once
/// per level, so a few tens of thousands of "[" would overflow the stack.
constexpr int kMaxJsonDepth = 256;

/// boost::property_tree::read_json for a stream, refusing text nested deeper than kMaxJsonDepth
/// with a json_parser_error before it reaches the parser.
void ReadJson(std::istream& in, boost::property_tree::ptree& tree);

/// The same for a file, with the file's name in the parser's messages as read_json gives it.
void ReadJsonFile(const std::string& path, boost::property_tree::ptree& tree);
}  // namespace Veltrix::UpdateManager
