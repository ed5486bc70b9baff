#pragma once

#include <memory>

#include "install/Installer.h"
#include "web/ProductDescription.h"

namespace Veltrix::UpdateManager
{
class BackgroundDownloader;

/// One entry of the update manager's product table. Entries are created in place and never
/// moved or removed while the manager lives: the install thread holds a pointer to `installer`.
struct ProductInfo
{
    /// Creates the entry's downloader; the installer starts in StatusError.
    ProductInfo();
    ~ProductInfo();
    ProductInfo(const ProductInfo&) = delete;
    ProductInfo& operator=(const ProductInfo&) = delete;

    /// The local record, overwritten at every refresh, extended by the server's answer.
    ProductDescription description;
    /// Status, paths and bookkeeping of the download and the install.
    Installer installer;
    /// Created with the entry and never replaced; its destructor stops a running download.
    std::shared_ptr<BackgroundDownloader> downloader;
};
}  // namespace Veltrix::UpdateManager
