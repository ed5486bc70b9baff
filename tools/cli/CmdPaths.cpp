// updater-cli paths: the folders this machine resolves, as the core sees them.
#include <iostream>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "support/PathHelpers.h"
#include "support/Resources.h"

namespace
{
std::string FolderPath(platform::KnownFolder folder)
{
    std::string path;
    // The call's result is ignored; whatever it left in `path` is printed, so the line can be
    // empty.
    Veltrix::GetKnownFolderPath(folder, path);
    return path;
}

int RunPaths(const std::vector<std::string>& args)
{
    std::vector<std::string> extra;
    CliOptions options(
        "paths",
        "Usage: updater-cli paths\n"
        "  Prints one name=value line per folder; a folder that cannot be resolved is empty.\n");
    options.Positional(extra);
    // The command takes no arguments, so any positional word is a usage error.
    if (options.Read(args) || !extra.empty())
        return options.UsageError();
    using platform::KnownFolder;
    // programdata and resources come from the Resources singleton, not from a known-folder lookup.
    Veltrix::Resources* resources = Veltrix::Resources::Instance();
    // A vector instead of a map keeps the lines in this fixed order.
    const std::vector<std::pair<const char*, std::string>> lines = {
        {"downloads", FolderPath(KnownFolder::Downloads)},
        {"profile", FolderPath(KnownFolder::Profile)},
        {"programdata", resources->GetProgramDataPath()},
        {"programfiles", FolderPath(KnownFolder::ProgramFilesX64)},
        {"programfilesx86", FolderPath(KnownFolder::ProgramFilesX86)},
        {"temp", FolderPath(KnownFolder::Temp)},
        {"module", Veltrix::GetDyLibFullPath()},
        {"resources", resources->GetResourcesFolder()},
    };
    for (const auto& [name, value] : lines)
        std::cout << name << "=" << value << "\n";
    return 0;
}

CliRegistrar registrar{{"paths", "print the folders this machine resolves (name=value lines)", &RunPaths}};
}  // namespace
