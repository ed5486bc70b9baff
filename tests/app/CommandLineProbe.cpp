// Parses its arguments like the updater does and prints what it understood.
#include <iostream>

#include "app/shell/CommandLine.h"

int main(int argc, char** argv)
{
    using namespace Veltrix::Updater;
    const CommandLineOptions options = ParseCommandLineOrExit(argc, argv);
    std::cout << "sku=" << options.sku << "\nserver=" << options.server << "\naffinity=" << options.affinity
              << "\n";
    for (const std::string& argument : relaunchArguments)
        std::cout << "relaunch=" << argument << "\n";
    return 0;
}
