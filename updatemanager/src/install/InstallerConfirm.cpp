// The confirm-file half of Installer: writing confirm files and reading the files on disk back
// into a status.
#include <boost/filesystem/operations.hpp>

#include "download/ComputeFileMd5.h"
#include "install/ConfirmFile.h"
#include "install/Installer.h"
#include "support/LogChannel.h"

namespace fs = boost::filesystem;

namespace Veltrix::UpdateManager
{
namespace
{
void LogExistenceFailure(const fs::filesystem_error& e)
{
    kUpdateManagerLog.Log(Warning, "Failed to check file existence. (", e.what(), ")");
}

// Uses the error_code overload, so an unreadable or vanished file counts as 0 bytes instead of
// throwing.
std::int64_t SizeOrZero(const fs::path& file)
{
    boost::system::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}
}  // namespace

void Installer::WriteConfirm(const std::string& checksum, const std::string& extension,
                             const fs::path& filePath)
{
    const fs::path file = filePath.empty() ? installerPath : filePath;
    WriteConfirmFile(file, checksum.empty() ? ComputeFileMd5(file) : checksum,
                     extension.empty() ? file.extension().string() : extension);
}

fs::path Installer::ConfirmPath() const
{
    return ConfirmPathOf(installerPath);
}

ProductStatus Installer::CheckConfirmed()
{
    bool present = false;
    bool confirmPresent = false;
    try
    {
        // An exception here leaves both flags false, so the installer is treated as absent. The
        // confirm file is only looked for beside an existing installer.
        present = fs::exists(installerPath);
        confirmPresent = present && fs::exists(ConfirmPath());
    }
    catch (const fs::filesystem_error& e)
    {
        LogExistenceFailure(e);
    }
    const bool fullConfirmed =
        confirmPresent && VerifyConfirm(installerPath.string(), ConfirmPath().string());
    // E.g. a silent product with qualifying components but a verified full installer gets
    // componentMode false and InstallerAvailable.
    componentMode = !fullConfirmed && UsesComponents();
    if (!componentMode)
    {
        if (!present)
            return ProductStatus::UpdateNeeded;
        if (fullConfirmed)
            return ProductStatus::InstallerAvailable;
        downloadedBytes = SizeOrZero(installerPath);
        return ProductStatus::DownloadPaused;
    }

    for (InstallerComponent& component : components)
        component.status = component.VersionStatus();

    bool anyPresent = false;
    bool allConfirmsPresent = true;
    std::int64_t total = 0;
    for (const InstallerComponent& component : components)
    {
        if (component.status != ProductStatus::UpdateNeeded)
            continue;
        try
        {
            const bool present = fs::exists(component.path);
            anyPresent = anyPresent || present;
            if (present)
            {
                // Only present files need a confirm, so a missing file does not clear
                // `allConfirmsPresent`.
                allConfirmsPresent = allConfirmsPresent && fs::exists(ConfirmPathOf(component.path));
                total += SizeOrZero(component.path);
            }
        }
        catch (const fs::filesystem_error& e)
        {
            LogExistenceFailure(e);
        }
    }

    if (!anyPresent)
        return ProductStatus::UpdateNeeded;
    if (allConfirmsPresent)
    {
        bool confirmed = true;
        for (InstallerComponent& component : components)
        {
            if (component.status != ProductStatus::UpdateNeeded)
                continue;
            const bool ok = VerifyConfirm(component.path.string(), ConfirmPathOf(component.path).string());
            confirmed = confirmed && ok;
            // Each verified file becomes InstallerAvailable even when another fails, so
            // InstallComponents can run it later.
            if (ok)
                component.status = ProductStatus::InstallerAvailable;
        }
        if (confirmed)
            return ProductStatus::InstallerAvailable;
    }
    // E.g. two components to download, with 300 and 200 bytes on disk and one lacking its confirm:
    // verification is skipped and `downloadedBytes` becomes 500.
    downloadedBytes = total;
    // A component left Unknown has no URL or path to download from, so the product reports
    // UpdateNeeded rather than DownloadPaused.
    for (const InstallerComponent& component : components)
        if (component.status == ProductStatus::Unknown)
            return ProductStatus::UpdateNeeded;
    return ProductStatus::DownloadPaused;
}
}  // namespace Veltrix::UpdateManager
