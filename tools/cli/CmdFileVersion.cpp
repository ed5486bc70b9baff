// updater-cli file-version PATH: the version a file's version resource carries.
#include <iostream>

#include "CliRegistry.h"
#include "scanner/GetFileVersion.h"

namespace
{
int RunFileVersion(const std::vector<std::string>& args)
{
    if (args.size() != 1)
    {
        std::cerr << "usage: updater-cli file-version PATH\n";
        return 2;
    }
    std::string version;
    if (!Veltrix::UpdateManager::GetFileVersion(args[0], version))
    {
        std::cerr << "no version resource in " << args[0] << "\n";
        return 1;
    }
    std::cout << version << "\n";
    return 0;
}

static CliRegistrar registrar{
    {"file-version", "print the file version of a Windows executable or DLL", &RunFileVersion}};
}  // namespace
