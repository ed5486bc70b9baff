#pragma once

#include <string>

#include "support/CSingleton.h"

namespace Veltrix
{
/// Where machine-wide things live, resolved once on first use. Lookup failures leave the
/// affected text empty and are reported only in the log (channel "description").
class Resources : public CSingleton<Resources>
{
    friend class CSingleton<Resources>;

public:
    /// The resources folder; nothing sets it, so this is always the empty text and every
    /// call logs "Resources Folder not yet defined" at Error.
    std::string GetResourcesFolder() const;

    /// The machine-wide application-data folder without trailing separators; empty when
    /// the lookup failed.
    const std::string& GetProgramDataPath() const { return programDataPath; }

    /// The executable's file name without folder and extension (for log lines).
    const std::string& GetProductName() const { return productName; }

private:
    Resources();

    std::string programDataPath;
    std::string productName;
    std::string resourcesFolder;
};
}  // namespace Veltrix
