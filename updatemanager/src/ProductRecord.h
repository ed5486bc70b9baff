#pragma once

#include <boost/property_tree/ptree.hpp>
#include <string>
#include <vector>

#include "ProductKey.h"

namespace Veltrix::UpdateManager
{
/// What is known about a product on this machine: filled by the scanner from its definition
/// file, or built by hand for a product the scanner does not know.
struct ProductRecord
{
    std::string key;   // SKU or numeric product id (first half of the ProductKey)
    std::string type;  // product type, "soft" for applications (second half of the ProductKey)
    std::string name;  // display name, used in log lines
    /// Installed version; "not_installed" when the scanner found nothing, "unknown" when it saw
    /// the product but could not read a version.
    std::string version;
    std::vector<std::string> uninstallers;   // candidate uninstaller paths, in order of preference
    bool uninstallerAvailable = false;       // one of the candidates exists on disk
    std::string uninstallerMinVersion;       // oldest installed version the uninstallers apply to
    int uninstallerIndex = 0;                // first existing candidate (0 when none)
    std::string defaultTarget;               // extraction folder when the install caller passes none
    bool getResources = true;                // whether the resources server is asked about it
    boost::property_tree::ptree properties;  // free properties from the definition file
    std::string prefsPath;                   // path of the product's preferences

    ProductRecord() = default;
    explicit ProductRecord(const ProductKey& productKey) : key(productKey.key), type(productKey.type) {}
    virtual ~ProductRecord() = default;
    ProductRecord(const ProductRecord&) = default;
    ProductRecord& operator=(const ProductRecord&) = default;
    ProductRecord(ProductRecord&&) = default;
    ProductRecord& operator=(ProductRecord&&) = default;

    ProductKey GetKey() const { return ProductKey(key, type); }

    /// Picks the uninstaller for the current `version`: none when there are no candidates or
    /// the version is older than `uninstallerMinVersion` (texts that are not versions count as
    /// 0); otherwise the first candidate that exists on disk.
    void ResolveUninstaller();
};
}  // namespace Veltrix::UpdateManager
