#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Veltrix::Updater
{
/// What the updater's command line asked for:
///   --product-sku SKU [--server URL] [--affinity AFFINITY] [-- RELAUNCH_ARG ...]
struct CommandLineOptions
{
    std::string sku;                             ///< required, never empty in an accepted command line
    std::string server;                          ///< empty: use the built-in resources server
    std::string affinity;                        ///< empty: send no affinity header
    std::vector<std::string> relaunchArguments;  ///< every argument after "--", as given
};

/// Arguments that follow "--", kept for the relaunch after a successful install.
/// Filled by ParseCommandLineOrExit; empty at start.
extern std::vector<std::string> relaunchArguments;

/// Set at shutdown when the product is to be started again; false at start.
extern bool relaunchRequested;

/// Parses the arguments after the program name. Option words are matched exactly and
/// case-sensitively; the argument after "--product-sku", "--server" or "--affinity" is
/// that option's value whatever it looks like; unknown arguments are ignored; everything
/// after "--" is a relaunch argument. Answers nullopt (a usage failure) when an option
/// lacks its value or the SKU is missing or empty.
std::optional<CommandLineOptions> ParseCommandLine(const std::vector<std::string>& arguments);

/// Writes the two usage lines, flushing after each.
void WriteUsage(std::ostream& out);

/// Writes the usage to standard output and ends the process with exit code 1.
[[noreturn]] void ExitWithUsage();

/// The process-level parse shared by the window application and `updater-cli update`:
/// answers the options and stores their relaunch arguments in `relaunchArguments`, or
/// ends the process through ExitWithUsage.
CommandLineOptions ParseCommandLineOrExit(const std::vector<std::string>& arguments);

/// The same over the vector handed to main: argv[0], the program path, is skipped.
CommandLineOptions ParseCommandLineOrExit(int argc, const char* const* argv);
}  // namespace Veltrix::Updater
