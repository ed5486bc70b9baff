/*
 * Turns the updater's argument list into CommandLineOptions with a small state machine, and holds
 * the process-wide relaunch state that the relaunch step reads at exit. ParseCommandLine only
 * parses and reports a bad command line as nullopt. The ParseCommandLineOrExit overloads wrap it:
 * they end the process with the usage text on failure, and on success copy the relaunch arguments
 * into the global relaunchArguments.
 */
#include "app/shell/CommandLine.h"

#include <cstdlib>
#include <iostream>

namespace Veltrix::Updater
{
// Assigned by ParseCommandLineOrExit and by the application's initialise; read by
// RunRelaunchStep().
std::vector<std::string> relaunchArguments;
// Set at application shutdown from the window's IsRelaunchOnExit.
bool relaunchRequested = false;

namespace
{
// What the next argument means. Plain reads option words; Sku, Server and Affinity take the next
// argument as that option's value; Relaunch collects every argument up to the end.
enum class ParserState
{
    Plain,
    Sku,
    Server,
    Affinity,
    Relaunch,
};
}  // namespace

std::optional<CommandLineOptions> ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineOptions options;
    ParserState state = ParserState::Plain;
    for (const std::string& argument : arguments)
    {
        switch (state)
        {
            case ParserState::Plain:
                if (argument == "--product-sku")
                    state = ParserState::Sku;
                else if (argument == "--server")
                    state = ParserState::Server;
                else if (argument == "--affinity")
                    state = ParserState::Affinity;
                else if (argument == "--")
                    state = ParserState::Relaunch;
                break;
            case ParserState::Sku:
                // A repeated option overwrites the earlier one: "--product-sku a --product-sku b"
                // gives b.
                options.sku = argument;
                state = ParserState::Plain;
                break;
            case ParserState::Server:
                options.server = argument;
                state = ParserState::Plain;
                break;
            case ParserState::Affinity:
                options.affinity = argument;
                state = ParserState::Plain;
                break;
            // Relaunch never returns to Plain, so a later "--server" or "--" is kept as a relaunch
            // argument.
            case ParserState::Relaunch:
                options.relaunchArguments.push_back(argument);
                break;
        }
    }
    // Ending in Sku, Server or Affinity means an option's value is missing. ["--product-sku"] ends
    // in Sku and fails; ["--product-sku", "a", "--"] ends in Relaunch with no relaunch arguments
    // and is accepted.
    const bool complete = state == ParserState::Plain || state == ParserState::Relaunch;
    if (!complete || options.sku.empty())
        return std::nullopt;
    return options;
}

void WriteUsage(std::ostream& out)
{
    out << "Usage: updater --product-sku SKU [--server URL] [--affinity AFFINITY] [-- RELAUNCH_ARG "
           "[RELAUNCH_ARG ...]]"
        << std::endl;
    out << "Example: updater --product-sku myproduct --affinity staging -- \"/Application/Veltrix/My "
           "Product.app\" "
           "myarg1 myarg2"
        << std::endl;
}

void ExitWithUsage()
{
    WriteUsage(std::cout);
    std::exit(1);
}

CommandLineOptions ParseCommandLineOrExit(const std::vector<std::string>& arguments)
{
    std::optional<CommandLineOptions> options = ParseCommandLine(arguments);
    // ExitWithUsage does not return, so the dereference below is only reached when a value is
    // present.
    if (!options)
        ExitWithUsage();
    relaunchArguments = options->relaunchArguments;
    return *options;
}

CommandLineOptions ParseCommandLineOrExit(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    // Starts at 1 to skip argv[0], the program path.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return ParseCommandLineOrExit(arguments);
}
}  // namespace Veltrix::Updater
