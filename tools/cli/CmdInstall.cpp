// updater-cli install FILE [--silent] [--target DIR] [--arguments TEXT]
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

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

int UsageError(const std::string& message)
{
    std::cerr << "updater-cli install: " << message << "\n" << kUsage;
    return 2;
}

int RunInstall(const std::vector<std::string>& args)
{
    Installer installer;
    std::string file;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--silent")
            installer.silent = true;
        else if (arg == "--target" || arg == "--arguments")
        {
            if (i + 1 >= args.size())
                return UsageError(arg + " needs a value");
            (arg == "--target" ? installer.target : installer.arguments) = args[++i];
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return UsageError("unknown option '" + arg + "'");
        else if (file.empty())
            file = arg;
        else
            return UsageError("only one FILE may be given");
    }
    if (file.empty())
        return UsageError("FILE is missing");

    installer.installerPath = file;
    installer.status = ProductStatus::InstallInProgress;
    if (installer.Queue())
    {
        // This thread is the only consumer of results, and only one command is in flight.
        Installer* finished = nullptr;
        while (!InstallThread::Instance()->PopResult(finished))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    InstallThread::DestroyInstance();

    const ProductStatus status = installer.status;
    std::cout << StatusName(status) << "\n";
    return status == ProductStatus::InstallComplete ? 0 : 1;
}

CliRegistrar registrar{{"install", "run an installer or extract a zip, print the final status", &RunInstall}};
}  // namespace
