#pragma once

#include <string>
#include <vector>

namespace Veltrix::UpdateManager
{
/// The command line of an installer run as one text, for log lines: the program path in double
/// quotes (not quoted again when it already carries them), "/VERYSILENT" and "/NORESTART" when
/// silent, then `arguments` when not empty; pieces joined with single blanks.
std::string InstallerCommandLine(const std::string& path, bool silent, const std::string& arguments);

/// The same pieces as an argument vector for the child process: the program path without the
/// surrounding quotes first, then the switches, then `arguments` as one element (never split).
std::vector<std::string> InstallerArgumentVector(const std::string& path, bool silent,
                                                 const std::string& arguments);

/// The program path of a possibly quoted path: one leading and one trailing double quote removed.
std::string UnquotedProgramPath(const std::string& path);

/// Starts the program and waits for it; true when it could be started and exited with 0.
bool RunInstallerCommand(const std::string& path, bool silent, const std::string& arguments);

/// Runs a product's uninstaller ("/VERYSILENT" "/NORESTART" when silent) and waits for it;
/// true on exit code 0.
bool RunUninstaller(const std::string& path, bool silent);
}  // namespace Veltrix::UpdateManager
