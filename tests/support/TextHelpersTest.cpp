/*
 * Table tests for small text helpers: ParseDecimal and IsDecimal, ExpandPlaceholders with a lookup
 * supplied by the caller, and QuotedPath. Each table pairs an input with its exact expected
 * result, covering limits, leading zeros, signs, unknown names and embedded quotes.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/ExpandPlaceholders.h"
#include "support/ParseDecimal.h"
#include "support/QuotedPath.h"

using Veltrix::ExpandPlaceholders;
using Veltrix::IsDecimal;
using Veltrix::ParseDecimal;
using Veltrix::QuotedPath;

TEST(ParseDecimalTest, AcceptsPlainDigitsUpToTheLimit)
{
    constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        const char* text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
    };
    // Only ASCII digits are accepted, with no sign, space, prefix or suffix. Leading zeros do not
    // count against the limit ("0000065535" with max 65535 gives 65535), the limit is inclusive,
    // and a value past 64 bits is refused rather than wrapped.
    const Case cases[] = {
        {"0", kAny, 0},
        {"007", kAny, 7},
        {"18446744073709551615", kAny, kAny},
        {"18446744073709551616", kAny, std::nullopt},  // one past 64 bits
        {"99999999999999999999", kAny, std::nullopt},
        {"65535", 65535, 65535},
        {"65536", 65535, std::nullopt},
        {"0000065535", 65535, 65535},
        {"0", 0, 0},
        {"1", 0, std::nullopt},
        {"9", 9, 9},
        {"10", 9, std::nullopt},
        {"", kAny, std::nullopt},
        {"+1", kAny, std::nullopt},
        {"-1", kAny, std::nullopt},
        {" 1", kAny, std::nullopt},
        {"1 ", kAny, std::nullopt},
        {"0x10", kAny, std::nullopt},
        {"1.0", kAny, std::nullopt},
        {"12kb", kAny, std::nullopt},
        {"\xd9\xa1", kAny, std::nullopt},  // a digit, but not an ASCII one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\" max " + std::to_string(c.max));
        EXPECT_EQ(ParseDecimal(c.text, c.max), c.value);
    }
    // IsDecimal checks only the form, not the range, so a 23-digit string passes.
    EXPECT_TRUE(IsDecimal("99999999999999999999999"));  // digits, however large
    EXPECT_FALSE(IsDecimal(""));
    EXPECT_FALSE(IsDecimal("1e3"));
}

TEST(ExpandPlaceholdersTest, ReplacesWhatTheLookupKnowsOnce)
{
    const std::map<std::string, std::string> values{{"a", "X"}, {"b", "<a>"}, {"empty", ""}};
    // Unknown names give nullopt, which ExpandPlaceholders answers by keeping the placeholder as
    // written.
    const auto lookup = [&values](const std::string& name) -> std::optional<std::string>
    {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    // Traced: "<b>" gives "<a>", not "X", because inserted text is not scanned again;
    // "<empty>/path" gives "/path", since a known empty value still removes the placeholder; in
    // "<c<a>" the name is "c<a", unknown, so the text stays whole; a ">" before any "<" is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"<a>", "X"},       {"x<a>y<a>z", "xXyXz"}, {"<b>", "<a>"},  // an inserted text is not scanned again
        {"<c>", "<c>"},     {"<a><c><a>", "X<c>X"}, {"<empty>/path", "/path"},
        {"<a", "<a"},       {"<c<a>", "<c<a>"},  // the name runs from the first "<" to the next ">"
        {"a>b<a>", "a>bX"}, {"<A>", "<A>"},      // names are case-sensitive
        {"", ""},
    };
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(ExpandPlaceholders(text, lookup), expanded) << text;
}

TEST(QuotedPathTest, EscapesQuotesAndAmpersands)
{
    // The result is wrapped in double quotes, and each '"' or '&' inside is preceded by '&': `say
    // "hi" & go` becomes `say &"hi&" && go`.
    EXPECT_EQ(QuotedPath("/tmp/a b"), "\"/tmp/a b\"");
    EXPECT_EQ(QuotedPath("/tmp/say \"hi\" & go"), "\"/tmp/say &\"hi&\" && go\"");
    EXPECT_EQ(QuotedPath(""), "\"\"");
}
