#pragma once

#include <string>

namespace Veltrix::UpdateManager
{
/// One rule for finding the installed version of a product on this machine. Finders only read,
/// and keep no state between calls: every Find looks at the machine again.
class VersionFinder
{
public:
    virtual ~VersionFinder() = default;

    /// Answers true when a version text was produced and stored in `version`. Sets `exists` to
    /// whether the item the rule points at (file, or file found through the registry) is
    /// present. Leaves `version` unchanged when answering false, except where a subclass says.
    virtual bool Find(std::string& version, bool& exists) = 0;
};
}  // namespace Veltrix::UpdateManager
