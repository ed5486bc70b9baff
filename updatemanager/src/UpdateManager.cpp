/*
 * Sets up and tears down the manager and builds its file paths. The constructor loads scanner
 * definitions, with a backup file as fallback, reads the trusted keys and fixes the download
 * folder; the destructor ends the install thread; the remaining methods look up entries and place
 * downloads inside that folder.
 */
#include "UpdateManager.h"

#include <boost/filesystem/operations.hpp>
#include <filesystem>
#include <stdexcept>

#include "BuildSettings.h"
#include "DownloadFileName.h"
#include "download/TrustedKeys.h"
#include "install/InstallThread.h"
#include "platform/KnownFolders.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
UpdateManager::UpdateManager(const std::string& scannerPath, const std::string& server)
    : Poco::Veltrix::SSLContextInitializer(Start::InBackground),
      server(server),
      scannerPath(scannerPath),
      platform(kPlatformKey)
{
    if (!scannerPath.empty())
        scannerLoaded = scanner.Load(std::filesystem::path(scannerPath));

    kUpdateManagerLog.Log(Info, " Initialize UpdateManager");
    // The trusted keys are read once, at start, rather than in the middle of a download.
    TrustedKeys::Instance();

    // The backup is tried only after a named path failed to load; scannerPath then names the
    // backup even if that load fails too.
    if (!scannerPath.empty() && !scannerLoaded)
    {
        const std::string backup = scannerPath + "_backup";
        boost::system::error_code error;
        if (boost::filesystem::exists(backup, error))
        {
            scannerLoaded = scanner.Load(std::filesystem::path(backup));
            this->scannerPath = backup;
        }
    }

    // Never the current folder instead: a download there could replace any file of the user's.
    std::string downloads;
    // Without a Downloads folder, downloadFolder stays empty and DownloadPath answers empty paths.
    if (::platform::KnownFolderPath(::platform::KnownFolder::Downloads, downloads))
        downloadFolder = UpdaterDownloadFolder(downloads);
}

UpdateManager::~UpdateManager()
{
    kUpdateManagerLog.Log(Info, " Terminate UpdateManager");
    // The install thread holds pointers into the product table: end it before the table goes.
    InstallThread::DestroyInstance();
}

ProductInfo& UpdateManager::GetProduct(const ProductKey& key)
{
    auto it = products.find(key);
    // Callers such as UpdateFlow catch std::out_of_range to detect a product missing from the
    // table.
    if (it == products.end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

boost::filesystem::path UpdateManager::DownloadPath(const std::string& url,
                                                    const std::string& fallbackName) const
{
    const std::string name = DownloadFileName(url, fallbackName);
    if (downloadFolder.empty())
        return boost::filesystem::path();
    const char last = downloadFolder.back();
    // A folder ending in a separator or a drive colon is joined directly: "C:" and "a.exe" give
    // "C:a.exe", while "dl" gives "dl/a.exe".
    if (last == ':' || last == '/' || last == '\\')
        return boost::filesystem::path(downloadFolder + name);
    return boost::filesystem::path(downloadFolder + "/" + name);
}

boost::filesystem::path UpdateManager::InstallerPathFor(const ProductInfo& product) const
{
    // The fallback name is the type, an underscore, then the key: "soft_ABC" for key ABC of type
    // soft.
    return DownloadPath(product.description.permalink,
                        product.description.type + "_" + product.description.key);
}
}  // namespace Veltrix::UpdateManager
