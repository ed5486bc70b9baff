// updater-cli file-version PATH: the version a file's version resource carries.
#include <iostream>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "scanner/GetFileVersion.h"

namespace
{
int RunFileVersion(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    // No option prefix is given, so every argument, even "-x", is taken as a path.
    CliOptions options("file-version", "usage: updater-cli file-version PATH\n");
    options.Positional(paths);
    // Any reading fault, or a path count other than one, prints only the usage text and exits 2.
    if (options.Read(args) || paths.size() != 1)
        return options.UsageError();
    std::string version;
    if (!Veltrix::UpdateManager::GetFileVersion(paths[0], version))
    {
        std::cerr << "no version resource in " << paths[0] << "\n";
        // Exit 1 separates a file without a version resource from a usage error.
        return 1;
    }
    std::cout << version << "\n";
    return 0;
}

static CliRegistrar registrar{
    {"file-version", "print the file version of a Windows executable or DLL", &RunFileVersion}};
}  // namespace
