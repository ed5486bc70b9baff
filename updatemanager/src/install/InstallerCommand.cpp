/*
 * Turns an installer path, the silent flag and extra arguments into two forms: a quoted command
 * line for the log, and an argument vector for the child process. RunInstallerCommand logs the
 * first, runs the second and reports whether the process succeeded.
 */
#include "install/InstallerCommand.h"

#include "platform/Process.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
namespace
{
}

std::string InstallerCommandLine(const std::string& path, bool silent, const std::string& arguments)
{
    std::string line;
    // Quotes are added only where missing. E.g. a lone "\"" already has a leading quote but is too
    // short to count as closed, so the result is two quote characters.
    if (path.empty() || path.front() != '"')
        line += '"';
    line += path;
    if (path.size() < 2 || path.back() != '"')
        line += '"';
    if (silent)
        line += " /VERYSILENT /NORESTART";
    if (!arguments.empty())
        line += " " + arguments;
    return line;
}

std::string UnquotedProgramPath(const std::string& path)
{
    std::string program = path;
    if (!program.empty() && program.front() == '"')
        program.erase(0, 1);
    if (!program.empty() && program.back() == '"')
        program.pop_back();
    return program;
}

std::vector<std::string> InstallerArgumentVector(const std::string& path, bool silent,
                                                 const std::string& arguments)
{
    std::vector<std::string> argv{UnquotedProgramPath(path)};
    if (silent)
    {
        argv.emplace_back("/VERYSILENT");
        argv.emplace_back("/NORESTART");
    }
    if (!arguments.empty())
        argv.push_back(arguments);
    return argv;
}

bool RunInstallerCommand(const std::string& path, bool silent, const std::string& arguments)
{
    kInstallLog.Log(Debug, "Command line: ", InstallerCommandLine(path, silent, arguments));
    // The quoted line is only logged. The process gets the vector, so `arguments` stays one
    // argument however many blanks it holds.
    return platform::RunProcess(UnquotedProgramPath(path), InstallerArgumentVector(path, silent, arguments))
        .Succeeded();
}

bool RunUninstaller(const std::string& path, bool silent)
{
    kInstallLog.Log(Info, "Open", (silent ? " silent" : ""), " uninstaller ", path);
    return RunInstallerCommand(path, silent, std::string());
}
}  // namespace Veltrix::UpdateManager
