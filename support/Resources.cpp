#include "support/Resources.h"

#include "support/CLog.h"
#include "support/PathHelpers.h"

namespace Veltrix
{
namespace
{
const char* const kChannel = "description";

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
}  // namespace

Resources::Resources()
{
    const bool found = GetKnownFolderPath(platform::KnownFolder::ProgramData, programDataPath);
    LogInfo(kChannel, "[CONF] ProgramData Path : " + programDataPath);
    if (!found)
        LogError(kChannel, "[CONF] ProgramData not found - Path : " + programDataPath);
    while (!programDataPath.empty() && IsSeparator(programDataPath.back()))
        programDataPath.pop_back();

    const std::string modulePath = GetDyLibFullPath();
    LogNotice(kChannel, "[CONF] GetDyLibFullPath filename:" + modulePath);
    if (modulePath.empty())
    {
        LogNotice(kChannel, "[CONF] DyLibFullPath not found - Path : " + modulePath);
        return;
    }
    const size_t slash = modulePath.find_last_of("/\\");
    productName = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    const size_t dot = productName.rfind('.');
    if (dot != std::string::npos)
        productName.erase(dot);
    LogNotice(kChannel, "[CONF] productname:" + productName);
}

std::string Resources::GetResourcesFolder() const
{
    if (resourcesFolder.empty())
        LogError(kChannel, "Resources Folder not yet defined");
    return resourcesFolder;
}
}  // namespace Veltrix
