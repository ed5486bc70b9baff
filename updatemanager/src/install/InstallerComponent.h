#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "ProductStatus.h"

namespace Veltrix::UpdateManager
{
/// One separately downloaded and installed part of a product.
struct InstallerComponent
{
    std::string url;               // download URL; empty when the description gave none
    boost::filesystem::path path;  // the downloaded file
    // Unknown, UpToDate, UpdateNeeded (to download), InstallerAvailable (downloaded and
    // confirmed), InstallComplete (installed) or StatusError (failed).
    ProductStatus status = ProductStatus::Unknown;
    std::string installedVersion;  // hash of the installed release, from its information file
    std::string latestVersion;     // hash from the product description
    bool infoFound = false;        // the component's information file was found

    /// The component's state from its versions alone, before any file is looked at: UpToDate
    /// when the installed hash is the latest, UpdateNeeded when it can be downloaded (URL and
    /// path known), else Unknown.
    ProductStatus VersionStatus() const;
};
}  // namespace Veltrix::UpdateManager
