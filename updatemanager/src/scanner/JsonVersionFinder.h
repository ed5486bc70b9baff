#pragma once

#include "scanner/FileVersionFinder.h"

namespace Veltrix::UpdateManager
{
/// Finds the version in the top-level "version" key of a JSON file.
class JsonVersionFinder : public FileVersionFinder
{
public:
    using FileVersionFinder::FileVersionFinder;

    /// Stores the "version" text even when it is empty (and then answers false), so an empty
    /// text reaches the caller in place of "unknown".
    bool Find(std::string& version, bool& exists) override;
};
}  // namespace Veltrix::UpdateManager
