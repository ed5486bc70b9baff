#pragma once

#include <filesystem>

#include "scanner/VersionFinder.h"

namespace Veltrix::UpdateManager
{
/// Finds the version in the version resource of one file.
class FileVersionFinder : public VersionFinder
{
public:
    explicit FileVersionFinder(std::filesystem::path file) : path(std::move(file)) {}

    bool Find(std::string& version, bool& exists) override;

    const std::filesystem::path& Path() const { return path; }

protected:
    std::filesystem::path path;
};
}  // namespace Veltrix::UpdateManager
