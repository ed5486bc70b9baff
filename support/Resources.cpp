/*
 * Resolves the machine-wide data folder and the product name once, in the constructor of the
 * singleton.
 */
#include "support/Resources.h"

#include "support/LogChannel.h"
#include "support/PathHelpers.h"

namespace Veltrix
{
namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
}  // namespace

Resources::Resources()
{
    const bool found = GetKnownFolderPath(platform::KnownFolder::ProgramData, programDataPath);
    // The path is logged even when the lookup failed, and the error line follows; trimming comes
    // after.
    kDescriptionLog.Log(Info, "[CONF] ProgramData Path : ", programDataPath);
    if (!found)
        kDescriptionLog.Log(Error, "[CONF] ProgramData not found - Path : ", programDataPath);
    // Strips every trailing "/" or "\", so "C:\ProgramData\" is stored as "C:\ProgramData".
    while (!programDataPath.empty() && IsSeparator(programDataPath.back()))
        programDataPath.pop_back();

    const std::string modulePath = GetDyLibFullPath();
    kDescriptionLog.Log(Notice, "[CONF] GetDyLibFullPath filename:", modulePath);
    if (modulePath.empty())
    {
        kDescriptionLog.Log(Notice, "[CONF] DyLibFullPath not found - Path : ", modulePath);
        // Returning here leaves productName empty.
        return;
    }
    const size_t slash = modulePath.find_last_of("/\\");
    productName = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    // Only the last extension is removed: "/opt/x/updater.bin" gives "updater", and "a.b.c" gives
    // "a.b".
    const size_t dot = productName.rfind('.');
    if (dot != std::string::npos)
        productName.erase(dot);
    kDescriptionLog.Log(Notice, "[CONF] productname:", productName);
}

std::string Resources::GetResourcesFolder() const
{
    if (resourcesFolder.empty())
        kDescriptionLog.Log(Error, "Resources Folder not yet defined");
    return resourcesFolder;
}
}  // namespace Veltrix
