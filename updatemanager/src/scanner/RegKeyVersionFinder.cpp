/*
 * Locates a file through a folder stored in a registry string value and reads that file's version.
 * The constructor splits the value path once. Find resolves the root key, reads the folder, builds
 * the file path and hands it to GetFileVersion, setting `exists` only when that file is on disk.
 */
#include "scanner/RegKeyVersionFinder.h"

#include <filesystem>

#include "scanner/GetFileVersion.h"
#include "scanner/RegistryRead.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
RegKeyVersionFinder::RegKeyVersionFinder(const std::string& valuePath, std::string relative,
                                         std::string folder)
    : relativePath(std::move(relative)), subFolder(std::move(folder))
{
    // E.g. "HKEY_LOCAL_MACHINE\Software\App\Dir" gives keyPath "HKEY_LOCAL_MACHINE\Software\App"
    // and valueName "Dir".
    const size_t split = valuePath.find_last_of("/\\");
    if (split == std::string::npos)
    {
        keyPath = valuePath;
        valueName = valuePath;
    }
    else
    {
        keyPath = valuePath.substr(0, split);
        valueName = valuePath.substr(split + 1);
    }
}

bool RegKeyVersionFinder::Find(std::string& version, bool& exists)
{
    exists = false;
    const auto root = ParseRootKey(keyPath);
    if (!root)
    {
        kExternalLog.Log(Error,
                         "Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}\n"
                         " The registrykey could not be resolved.");
        return false;
    }
    // The sub-key is everything after the first backslash; a key path holding only a root name
    // gives an empty sub-key.
    const size_t slash = keyPath.find('\\');
    const std::string subKey = slash == std::string::npos ? std::string() : keyPath.substr(slash + 1);

    std::string folder;
    if (!ReadRegistryString(*root, subKey, valueName, kKeyRead | kKeyWow64_64Key, folder) &&
        !ReadRegistryString(*root, subKey, valueName, kKeyRead, folder))
        return false;

    std::filesystem::path file = platform::HostPathOf(folder);
    if (!subFolder.empty())
        file /= subFolder;
    file /= relativePath;
    std::error_code error;
    const bool present = std::filesystem::exists(file, error);
    // A missing file, or an error while checking for it, leaves `exists` false.
    if (error || !present)
        return false;
    exists = true;
    if (!GetFileVersion(file, version))
        return false;
    kUpdateManagerLog.Log(Debug, "RegKeyVersion: Found version ", version, " for item ", keyPath, "/",
                          valueName);
    return true;
}
}  // namespace Veltrix::UpdateManager
