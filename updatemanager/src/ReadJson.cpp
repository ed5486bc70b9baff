/*
 * Guards Boost's recursive JSON reader: the whole text is read, scanned once for bracket depth
 * outside strings, and only then parsed, for a stream or a named file.
 */
#include "ReadJson.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Veltrix::UpdateManager
{
namespace
{
namespace pt = boost::property_tree;

// Brackets inside strings do not count; the parser itself judges everything else.
void CheckDepth(const std::string& text, const std::string& source)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    unsigned long line = 1;
    for (char c : text)
    {
        if (c == '\n')
            ++line;
        if (inString)
        {
            // A backslash inside a string escapes the next character, so an escaped quote does not
            // end the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // With 256 allowed, the 257th unclosed bracket throws.
            if (++depth > kMaxJsonDepth)
                throw pt::json_parser_error("nesting too deep", source, line);
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
}
}  // namespace

void ReadJson(std::istream& in, pt::ptree& tree)
{
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CheckDepth(text, "");
    // The stream was consumed above, so the parser reads a copy of the text already checked.
    std::istringstream copy(text);
    pt::read_json(copy, tree);
}

void ReadJsonFile(const std::string& path, pt::ptree& tree)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw pt::json_parser_error("cannot open file", path, 0);
    CheckDepth(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), path);
    // The file is opened again by name, so the parser's messages carry its path.
    pt::read_json(path, tree);
}
}  // namespace Veltrix::UpdateManager
