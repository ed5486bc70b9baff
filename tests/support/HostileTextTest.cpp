// The two guards against hostile text: control characters made inert before a log line or the
// console, and JSON nesting bounded before the recursive parser sees it.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "support/BoundedJson.h"
#include "support/InertText.h"

TEST(InertTextTest, EscapesEveryControlCharacterAndKeepsTheRest)
{
    struct Case
    {
        std::string text;
        std::string inert;
        std::string ownMessage;  // InertLogMessage
    };
    // Traced: InertText writes every control character, tab and line feed included, as \xNN and
    // doubles a backslash; InertLogMessage keeps tab and line feed as they are, so
    // "line\r\nforged" becomes "line\x0d" then a real newline, and it leaves a backslash single.
    // Both escape each byte of the two-byte C1 character, pass other multibyte text unchanged, and
    // escape an embedded NUL, which shows the full string length is used.
    const Case cases[] = {
        {"plain text", "plain text", "plain text"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07", "\\x1b]0;title\\x07"},
        {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
        {"line\r\nforged", "line\\x0d\\x0aforged", "line\\x0d\nforged"},
        {"tab\there", "tab\\x09here", "tab\there"},
        {"del\x7f", "del\\x7f", "del\\x7f"},
        {"C1 CSI \xc2\x9b"
         "2J",
         "C1 CSI \\xc2\\x9b2J", "C1 CSI \\xc2\\x9b2J"},
        {"caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xc2\xa0",
         "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xc2\xa0",
         "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xc2\xa0"},
        {"back\\x1b", "back\\\\x1b", "back\\x1b"},
        {std::string("nul\0end", 7), "nul\\x00end", "nul\\x00end"},
    };
    for (const Case& c : cases)
    {
        // Shows the raw input when a case fails.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InertText(c.text), c.inert);
        EXPECT_EQ(InertLogMessage(c.text), c.ownMessage);
    }
}

TEST(BoundedJsonTest, RefusesDeepNestingBeforeParsingAndReadsTheRest)
{
    // nested(n) gives n opening then n closing brackets, nesting depth n.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case
    {
        std::string text;
        std::size_t depth;
        bool accepted;
    };
    // The limit is 64, so nested(65) is refused; an unclosed run of 100000 reports 65 because
    // counting stops once past the limit. Brackets inside strings, also after an escaped quote,
    // are not counted, and the last case nests four levels around nested(61), reaching 65.
    const Case cases[] = {
        {"{}", 1, true},
        {nested(64), 64, true},
        {nested(65), 65, false},
        {std::string(100000, '['), 65, false},  // counting stops past the limit
        {R"({"a":"[[[[{{{{","b":[1]})", 2, true},
        {R"({"a":"\"[[[[","b":{}})", 2, true},
        {"{\"a\":[{\"b\":[" + nested(61) + "]}]}", 65, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(JsonNestingDepth(c.text), c.depth);
        boost::property_tree::ptree tree;
        if (c.accepted)
        {
            EXPECT_NO_THROW(ReadBoundedJson(c.text, tree));
        }
        else
        {
            try
            {
                // The third argument names the source at the start of the error message.
                ReadBoundedJson(c.text, tree, "answer.json");
                ADD_FAILURE() << "accepted";
            }
            catch (const boost::property_tree::json_parser_error& e)
            {
                EXPECT_STREQ(e.what(), "answer.json: nesting deeper than 64 levels");
            }
        }
    }
    // A syntax error names the source as reading the file by its path does.
    boost::property_tree::ptree tree;
    try
    {
        // The syntax error sits on the second line, so the reported line is 2 and the filename is
        // the given name.
        ReadBoundedJson("{\n\"a\": }", tree, "f.json");
        ADD_FAILURE() << "accepted";
    }
    catch (const boost::property_tree::json_parser_error& e)
    {
        EXPECT_EQ(e.filename(), "f.json");
        EXPECT_EQ(e.line(), 2u);
    }
}
