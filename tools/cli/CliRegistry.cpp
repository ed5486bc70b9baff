/*
 * Keeps the subcommand table in a function-local static, so it already exists when registrars in
 * other files add to it during static initialisation.
 */
#include "CliRegistry.h"

#include <algorithm>

std::vector<CliCommand>& CliRegistry::Commands()
{
    static std::vector<CliCommand> commands;
    return commands;
}

const CliCommand* CliRegistry::Find(const std::string& name)
{
    for (const CliCommand& command : Commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

CliRegistrar::CliRegistrar(CliCommand command)
{
    auto& commands = CliRegistry::Commands();
    // lower_bound keeps the table sorted by name, so `help` can list it in that order.
    auto at = std::lower_bound(commands.begin(), commands.end(), command.name,
                               [](const CliCommand& c, const std::string& n) { return c.name < n; });
    commands.insert(at, std::move(command));
}
