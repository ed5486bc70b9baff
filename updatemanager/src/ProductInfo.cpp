/*
 * Gives each product entry its own downloader, created where the downloader's header is included.
 */
#include "ProductInfo.h"

#include "download/BackgroundDownloader.h"

namespace Veltrix::UpdateManager
{
ProductInfo::ProductInfo() : downloader(std::make_shared<BackgroundDownloader>()) {}

ProductInfo::~ProductInfo() = default;
}  // namespace Veltrix::UpdateManager
