// The argument syntax every updater-cli subcommand shares.
#include <gtest/gtest.h>

#include "CliOptions.h"

namespace
{
// Reads `args` with a switch, a value option and positional words, and describes the outcome.
std::string Read(const std::string& prefix, const std::vector<std::string>& args)
{
    // value starts as "-" so the outcome shows whether --value was ever read. words collects each
    // accepted positional in brackets, e.g. a then b gives [a][b].
    bool flag = false;
    std::string value = "-";
    std::string words;
    // The third argument is the prefix that marks a word as a would-be option. With "-", -x is an
    // unknown option; with "--", -x passes through as a positional; with "", every unmatched word
    // goes to Positional, while registered names are still recognised.
    CliOptions options("test", "usage\n", prefix);
    options.Switch("--flag", flag)
        .Value("--value", value)
        .Value("--number",
               [](const std::string& text) -> std::optional<std::string>
               {
                   if (text != "1")
                       return "--number needs 1, not '" + text + "'";
                   return std::nullopt;
               })
        .Positional(
            [&words](const std::string& word) -> std::optional<std::string>
            {
                // Rejecting "two" shows that a positional callback can fail the read, and its text
                // is reported unchanged.
                if (word == "two")
                    return "no two";
                words += "[" + word + "]";
                return std::nullopt;
            });
    // Read returns the first fault as text, or nullopt once every argument is consumed.
    if (const std::optional<std::string> fault = options.Read(args))
        return "fault: " + *fault;
    return std::string("flag=") + (flag ? "1" : "0") + " value=" + value + " words=" + words;
}
}  // namespace

TEST(CliOptionsTest, ReadsTheSharedSyntax)
{
    struct Case
    {
        const char* prefix;
        std::vector<std::string> args;
        const char* outcome;
    };
    // When a value option repeats, the last one wins, as the third row shows with value=2.
    const Case cases[] = {
        {"-", {}, "flag=0 value=- words="},
        {"-", {"a", "--value", "x", "b", "--flag"}, "flag=1 value=x words=[a][b]"},
        {"-", {"--value", "1", "--value", "2"}, "flag=0 value=2 words="},
        // A value is the next argument, whatever it looks like.
        {"-", {"--value", "--flag"}, "flag=0 value=--flag words="},
        {"-", {"--value", "-x"}, "flag=0 value=-x words="},
        {"-", {"--value", "--"}, "flag=0 value=-- words="},
        {"-", {"--value", ""}, "flag=0 value= words="},
        // No "--name=value", no "--" end marker, no abbreviations, no other case.
        {"-", {"--value=x"}, "fault: unknown option --value=x"},
        {"-", {"--flag=1"}, "fault: unknown option --flag=1"},
        {"-", {"--", "a"}, "fault: unknown option --"},
        {"-", {"--val", "x"}, "fault: unknown option --val"},
        {"-", {"--FLAG"}, "fault: unknown option --FLAG"},
        // The prefix decides what counts as a would-be option; the lone "-" never does.
        {"-", {"-x"}, "fault: unknown option -x"},
        {"-", {"-"}, "flag=0 value=- words=[-]"},
        {"--", {"-x", "-"}, "flag=0 value=- words=[-x][-]"},
        {"--", {"---x"}, "fault: unknown option ---x"},
        {"", {"--x", "--", "-y", "--a=b"}, "flag=0 value=- words=[--x][--][-y][--a=b]"},
        // Read in order: the first fault is the one reported.
        {"-", {"a", "--value"}, "fault: --value needs a value"},
        {"-", {"--bogus", "--value"}, "fault: unknown option --bogus"},
        {"-", {"two", "--value"}, "fault: no two"},
        {"-", {"--number", "x", "--bogus"}, "fault: --number needs 1, not 'x'"},
        {"-", {"--bogus", "--number", "x"}, "fault: unknown option --bogus"},
        {"-", {"two", "--bogus"}, "fault: no two"},
        {"", {"--value"}, "fault: --value needs a value"},
    };
    for (const Case& c : cases)
    {
        // The trace quotes each argument so that empty strings and spaces stay visible in a
        // failure.
        std::string trace = "prefix '" + std::string(c.prefix) + "':";
        for (const std::string& arg : c.args)
            trace += " '" + arg + "'";
        SCOPED_TRACE(trace);
        EXPECT_EQ(Read(c.prefix, c.args), c.outcome);
    }
}

TEST(CliOptionsTest, CommandsWordTheirOwnFaults)
{
    std::string value;
    // These wordings replace the default texts seen above, "unknown option --bogus" and "--value
    // needs a value". Each receives the offending argument.
    CliOptions options("test", "usage\n", "--");
    options.WordUnknownOption([](const std::string& word) { return "what is '" + word + "'"; })
        .WordMissingValue([](const std::string& word) { return "missing value for " + word; })
        .Value("--value", value);
    EXPECT_EQ(options.Read({"--bogus"}), "what is '--bogus'");
    EXPECT_EQ(options.Read({"--value"}), "missing value for --value");
}
