#pragma once

#include <string>

#include "scanner/VersionFinder.h"

namespace Veltrix::UpdateManager
{
/// Finds the version of a file whose folder a registry value names: the file is the value's
/// folder joined with `subFolder` (when not empty) and `relativePath`.
class RegKeyVersionFinder : public VersionFinder
{
public:
    /// `valuePath` is "HKEY_...\key\path\valueName"; it is split at its last "/" or "\" into
    /// the key path and the value name (a text without separator gives both the whole text).
    RegKeyVersionFinder(const std::string& valuePath, std::string relativePath, std::string subFolder);

    /// Reads the 64-bit view first, then the default view.
    bool Find(std::string& version, bool& exists) override;

    const std::string& KeyPath() const { return keyPath; }
    const std::string& ValueName() const { return valueName; }
    const std::string& RelativePath() const { return relativePath; }
    const std::string& SubFolder() const { return subFolder; }

private:
    std::string keyPath;
    std::string valueName;
    std::string relativePath;
    std::string subFolder;
};
}  // namespace Veltrix::UpdateManager
