#pragma once

#include <memory>
#include <vector>

#include "scanner/VersionFinder.h"

namespace Veltrix::UpdateManager
{
/// The finders of one product, asked in order until one produces a version.
class VersionFinderSet : public VersionFinder
{
public:
    VersionFinderSet() = default;
    VersionFinderSet(VersionFinderSet&&) = default;
    VersionFinderSet& operator=(VersionFinderSet&&) = default;

    /// Answers true with the first version a finder produces. Otherwise `version` ends as
    /// "not_installed" when no finder saw its item, and else as whatever the finders left there
    /// ("unknown", unless a JSON finder stored its empty text).
    bool Find(std::string& version, bool& exists) override;

    void Add(std::unique_ptr<VersionFinder> finder) { finders.push_back(std::move(finder)); }
    size_t Size() const { return finders.size(); }
    const std::vector<std::unique_ptr<VersionFinder>>& Finders() const { return finders; }

private:
    std::vector<std::unique_ptr<VersionFinder>> finders;
};
}  // namespace Veltrix::UpdateManager
