#pragma once

#include <functional>
#include <string>
#include <vector>

/// A subcommand of updater-cli. `run` receives the arguments after the subcommand's name
/// and returns the process exit code (2 for a usage error, by convention).
struct CliCommand
{
    std::string name;
    std::string summary;  // one line for `updater-cli help`
    std::function<int(const std::vector<std::string>&)> run;
};

/// The table of subcommands. Each Cmd*.cpp adds its command at static-initialisation time:
///   static CliRegistrar registrar{{"paths", "print the resolved folders", &RunPaths}};
class CliRegistry
{
public:
    static std::vector<CliCommand>& Commands();
    static const CliCommand* Find(const std::string& name);
};

/// Adds one command to the registry when constructed.
struct CliRegistrar
{
    explicit CliRegistrar(CliCommand command);
};
