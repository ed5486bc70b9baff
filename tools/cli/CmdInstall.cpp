// updater-cli install FILE [--silent] [--target DIR] [--arguments TEXT]
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "ProductStatus.h"
#include "install/InstallThread.h"
#include "install/Installer.h"

using namespace Veltrix::UpdateManager;

namespace
{
const char* const kUsage =
    "Usage: updater-cli install FILE [--silent] [--target DIR] [--arguments TEXT]\n"
    "Runs FILE as an installer (or extracts it when it is a zip archive) on the install thread,\n"
    "waits for it and prints the final status. Exit code 0 only for \"install complete\".\n";

int RunInstall(const std::vector<std::string>& args)
{
    Installer installer;
    std::string file;
    // The "-" prefix makes any undeclared dash word an unknown option, worded with quotes by the
    // call below.
    CliOptions options("install", kUsage, "-");
    options.WordUnknownOption([](const std::string& word) { return "unknown option '" + word + "'"; })
        .Switch("--silent", installer.silent)
        .Value("--target", installer.target)
        .Value("--arguments", installer.arguments)
        .Positional(
            [&file](const std::string& word) -> std::optional<std::string>
            {
                // A second FILE is a usage error instead of silently replacing the first.
                if (!file.empty())
                    return "only one FILE may be given";
                file = word;
                return std::nullopt;
            });
    if (const std::optional<std::string> problem = options.Read(args))
        return options.UsageError(*problem);
    if (file.empty())
        return options.UsageError("FILE is missing");

    installer.installerPath = file;
    // Set before queuing, so the status printed below reflects whatever the install thread leaves
    // in it.
    installer.status = ProductStatus::InstallInProgress;
    // When Queue fails, nothing is awaited and the status is printed as it stands.
    if (installer.Queue())
    {
        // This thread is the only consumer of results, and only one command is in flight.
        Installer* finished = nullptr;
        // Polls every 20 ms until one result is popped; the popped pointer is not inspected.
        while (!InstallThread::Instance()->PopResult(finished))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Runs on both paths, so the install thread is torn down before the status is read.
    InstallThread::DestroyInstance();

    const ProductStatus status = installer.status;
    std::cout << StatusName(status) << "\n";
    return status == ProductStatus::InstallComplete ? 0 : 1;
}

CliRegistrar registrar{{"install", "run an installer or extract a zip, print the final status", &RunInstall}};
}  // namespace
