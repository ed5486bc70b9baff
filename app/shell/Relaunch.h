#pragma once

#include <string>
#include <vector>

namespace Veltrix::Updater
{
/// The program a relaunch starts: the first relaunch argument without one leading double quote
/// and, after that, without one trailing double quote (a caller may have escaped its quotes).
std::string RelaunchTargetPath(const std::string& firstArgument);

/// Last step of the process, after everything else has shut down. Returns at once when no
/// relaunch was requested or there are no relaunch arguments. Otherwise replaces the process
/// with the product: RelaunchTargetPath(arguments[0]) run with `arguments`, unchanged, as its
/// argument vector. When the product cannot be started, ends the process with exit code 1.
void RunRelaunchStep(bool relaunchRequested, const std::vector<std::string>& relaunchArguments);

/// The same with the process-wide `relaunchRequested` and `relaunchArguments` (CommandLine.h).
void RunRelaunchStep();
}  // namespace Veltrix::Updater
