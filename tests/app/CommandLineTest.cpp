/*
 * Tests the updater's command-line parser in two ways: directly through ParseCommandLine and
 * WriteUsage, and end to end by running the probe executable named by COMMAND_LINE_PROBE and
 * checking its exit code and output streams. A table of argument lists pairs each with the options
 * it should yield or with refusal. The process tests check that refusal prints exactly the usage
 * text to standard output and exits with 1, and that arguments after "--" survive intact.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/shell/CommandLine.h"
#include "common/RunProcess.h"

using Veltrix::Updater::CommandLineOptions;
using Veltrix::Updater::ParseCommandLine;

namespace
{
// Must match WriteUsage byte for byte; it is also the exact standard output expected of a refused
// command line.
const char* const kUsage =
    "Usage: updater --product-sku SKU [--server URL] [--affinity AFFINITY] [-- RELAUNCH_ARG [RELAUNCH_ARG "
    "...]]\n"
    "Example: updater --product-sku myproduct --affinity staging -- \"/Application/Veltrix/My Product.app\" "
    "myarg1 "
    "myarg2\n";

using Args = std::vector<std::string>;
}  // namespace

TEST(CommandLineTest, ParsesOrRefuses)
{
    struct Case
    {
        const char* name;
        Args arguments;
        // Expected options are given in field order: sku, server, affinity, relaunch arguments.
        std::optional<CommandLineOptions> expected;  // nullopt: usage failure
    };
    // The options read values by exact, case-sensitive words. A value is always the next word,
    // even one that looks like an option: "--server --affinity" sets the server to "--affinity".
    // An unknown word is skipped alone, yet "--Product-Sku p1" is refused because nothing sets the
    // sku. Only "--" after a sku starts the relaunch list; a leading "--" takes everything after
    // it.
    const Case cases[] = {
        {"no arguments", {}, std::nullopt},
        {"sku only", {"--product-sku", "p1"}, CommandLineOptions{"p1", "", "", {}}},
        {"all options",
         {"--server", "https://s", "--affinity", "beta", "--product-sku", "p1", "--", "/opt/p/run", "-x"},
         CommandLineOptions{"p1", "https://s", "beta", {"/opt/p/run", "-x"}}},
        {"sku option last", {"--product-sku"}, std::nullopt},
        {"sku option last after a value", {"--product-sku", "p1", "--product-sku"}, std::nullopt},
        {"server option last", {"--product-sku", "p1", "--server"}, std::nullopt},
        {"empty sku", {"--product-sku", ""}, std::nullopt},
        {"attached value is no option", {"--product-sku=p1"}, std::nullopt},
        {"other case is ignored with its value", {"--Product-Sku", "p1"}, std::nullopt},
        {"ignored word then an option",
         {"--SERVER", "--product-sku", "p1"},
         CommandLineOptions{"p1", "", "", {}}},
        {"value that looks like an option",
         {"--server", "--affinity", "a", "--product-sku", "p1"},
         CommandLineOptions{"p1", "--affinity", "", {}}},
        {"option word as sku", {"--product-sku", "--"}, CommandLineOptions{"--", "", "", {}}},
        {"later sku wins",
         {"--product-sku", "p1", "--product-sku", "p2"},
         CommandLineOptions{"p2", "", "", {}}},
        {"empty server is kept empty",
         {"--server", "", "--product-sku", "p1"},
         CommandLineOptions{"p1", "", "", {}}},
        {"unknown arguments ignored",
         {"stray", "--product-sku", "p1", "-v"},
         CommandLineOptions{"p1", "", "", {}}},
        {"separator and nothing else", {"--product-sku", "p1", "--"}, CommandLineOptions{"p1", "", "", {}}},
        {"separator first", {"--", "--product-sku", "p1"}, std::nullopt},
        {"everything after the separator",
         {"--product-sku", "p1", "--", "--server", "x", "--", ""},
         CommandLineOptions{"p1", "", "", {"--server", "x", "--", ""}}},
        {"non-ASCII kept",
         {"--product-sku",
          "pr\xc3\xb6"
          "dukt",
          "--", "/opt/\xe6\x97\xa5\xe6\x9c\xac/app"},
         CommandLineOptions{"pr\xc3\xb6"
                            "dukt",
                            "",
                            "",
                            {"/opt/\xe6\x97\xa5\xe6\x9c\xac/app"}}},
    };
    for (const Case& c : cases)
    {
        const std::optional<CommandLineOptions> got = ParseCommandLine(c.arguments);
        // ASSERT stops the test on a mismatch, so the dereferences below are reached only when
        // both sides hold options.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got)
            continue;
        EXPECT_EQ(got->sku, c.expected->sku) << c.name;
        EXPECT_EQ(got->server, c.expected->server) << c.name;
        EXPECT_EQ(got->affinity, c.expected->affinity) << c.name;
        EXPECT_EQ(got->relaunchArguments, c.expected->relaunchArguments) << c.name;
    }
}

TEST(CommandLineTest, UsageIsTwoLines)
{
    std::ostringstream out;
    Veltrix::Updater::WriteUsage(out);
    EXPECT_EQ(out.str(), kUsage);
}

TEST(CommandLineProcessTest, BadCommandLinePrintsUsageAndExitsOne)
{
    for (const Args& arguments : {Args{}, Args{"--product-sku"}, Args{"--", "--product-sku", "p1"}})
    {
        // Each refused list, including a leading "--", must exit with 1, print the usage on
        // standard output, and print nothing on standard error.
        const testcommon::ProcessResult result = testcommon::RunProcess(COMMAND_LINE_PROBE, arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, kUsage);
        EXPECT_EQ(result.err, "");
    }
}

TEST(CommandLineProcessTest, GoodCommandLineKeepsTheRelaunchArguments)
{
    const testcommon::ProcessResult result = testcommon::RunProcess(
        COMMAND_LINE_PROBE, {"--product-sku", "p1", "--affinity", "beta", "--", "/opt/p/run", "a b", ""});
    EXPECT_EQ(result.exitCode, 0);
    // The arguments "a b" and "" each appear as their own relaunch line, showing that no argument
    // is split or dropped on its way through the process.
    EXPECT_EQ(result.out, "sku=p1\nserver=\naffinity=beta\nrelaunch=/opt/p/run\nrelaunch=a b\nrelaunch=\n");
}
