/*
 * Guards Boost.PropertyTree's JSON reader against input nested so deeply that its recursive parser
 * would exhaust the stack. JsonNestingDepth scans the raw text once, counting open brackets
 * outside strings, and ReadBoundedJson refuses the text before parsing when that count passes
 * kMaxJsonDepth. Both refusal and syntax faults leave as json_parser_error, named after `source`
 * when one is given.
 */
#include "support/BoundedJson.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

std::size_t JsonNestingDepth(const std::string& text, std::size_t limit)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Inside a string, only a backslash (skipping one character) or the closing quote matters,
        // so in {"a":"[["} the brackets are not counted.
        if (inString)
        {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > deepest)
            {
                deepest = depth;
                // Returning as soon as the limit is passed spares scanning the rest of a huge
                // hostile text.
                if (deepest > limit)
                    return deepest;
            }
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // A stray closer at depth 0 is ignored, so "]]{" still reports 1 rather than wrapping
            // the unsigned depth.
            --depth;
        }
    }
    return deepest;
}

void ReadBoundedJson(const std::string& text, boost::property_tree::ptree& tree, const std::string& source)
{
    // The depth check must come first: read_json itself would recurse once per level and overflow
    // before failing.
    if (JsonNestingDepth(text) > kMaxJsonDepth)
        throw boost::property_tree::json_parser_error(
            "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", source, 0);
    std::istringstream in(text);
    try
    {
        boost::property_tree::read_json(in, tree);
    }
    catch (const boost::property_tree::json_parser_error& e)
    {
        // Name the source as reading the file by its path would have.
        if (source.empty())
            throw;
        // Rebuilt so the error names `source` with the parser's line; with an empty source the
        // original error propagates unchanged.
        throw boost::property_tree::json_parser_error(e.message(), source, e.line());
    }
}
