// updater-cli: the headless front end of the updater's core, one subcommand per task.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CliRegistry.h"
#include "UpdaterVersion.h"
#include "support/CLog.h"

namespace
{
void PrintHelp(std::ostream& out)
{
    out << "Usage: updater-cli COMMAND [ARGS...]\n\nCommands:\n";
    for (const CliCommand& command : CliRegistry::Commands())
        out << "  " << command.name
            << std::string(command.name.size() < 14 ? 14 - command.name.size() : 1, ' ') << command.summary
            << "\n";
}

int RunHelp(const std::vector<std::string>&)
{
    PrintHelp(std::cout);
    return 0;
}

CliRegistrar helpRegistrar{{"help", "list the commands, one line each", &RunHelp}};
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        PrintHelp(std::cerr);
        return 2;
    }
    if (argc == 2 && std::string(argv[1]) == "--version")
    {
        std::cout << "updater-cli " << UPDATER_VERSION << "\n";
        return 0;
    }
    const CliCommand* command = CliRegistry::Find(argv[1]);
    if (command == nullptr)
    {
        std::cerr << "updater-cli: unknown command '" << argv[1] << "'\n\n";
        PrintHelp(std::cerr);
        return 2;
    }
    int code = 1;
    try
    {
        code = command->run(std::vector<std::string>(argv + 2, argv + argc));
    }
    catch (const std::exception& e)
    {
        // A subcommand's failure must end in a message and an exit code, not an abort.
        std::cerr << "updater-cli " << command->name << ": " << e.what() << "\n";
    }
    CLog::DestroyInstance();
    return code;
}
