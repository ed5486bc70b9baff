// Learning what is installed and what is available, and turning both into a status.
#include <boost/property_tree/ptree.hpp>
#include <iterator>
#include <memory>
#include <tuple>

#include "UpdateManager.h"
#include "support/CTiming.h"
#include "support/LogChannel.h"
#include "support/stlutils.h"
#include "web/BuildResourcesUrl.h"
#include "web/MergeResources.h"
#include "web/UrlText.h"
#include "web/WebRequest.h"

namespace Veltrix::UpdateManager
{
// Registers or updates a single record, then evaluates only that product, using the range from its
// iterator to the next one.
void UpdateManager::AddProduct(const ProductRecord& record)
{
    ProcessProductInfo(std::vector<ProductRecord>{record});
    auto it = products.find(record.GetKey());
    if (it != products.end())
        EvaluateProducts(it, std::next(it));
}

bool UpdateManager::RefreshProduct(const ProductKey& key)
{
    ProductRecord record;
    // A product the scanner knows is scanned again from disk. Otherwise the local part stored in
    // its description is reused, and false is returned only when neither source exists.
    if (scanner.Knows(key))
    {
        record = scanner.Scan(key);
    }
    else
    {
        auto it = products.find(key);
        if (it == products.end())
            return false;
        // Only the ProductRecord base of the description is copied; the server fields are left
        // out.
        record = static_cast<const ProductRecord&>(it->second.description);
    }
    ProcessProductInfo(std::vector<ProductRecord>{record});
    auto it = products.find(key);
    if (it != products.end())
        EvaluateProducts(it, std::next(it));
    return true;
}

void UpdateManager::ProcessProductInfo(const std::vector<ProductRecord>& records)
{
    CTiming timing("ProcessProductInfo", Notice, true);
    kUpdateManagerLog.Log(Info, " Getting descriptions for all products");

    KeysByType keysByType;
    for (const ProductRecord& record : records)
    {
        // Unknown keys get a default-constructed ProductInfo, whose installer is bound on its
        // first evaluation.
        auto it = products.find(record.GetKey());
        if (it == products.end())
            it =
                products
                    .emplace(std::piecewise_construct, std::forward_as_tuple(record.GetKey()), std::tuple<>())
                    .first;
        // Only the local part is replaced; what the server said last time stays.
        static_cast<ProductRecord&>(it->second.description) = record;
        // Only records asking for resources are grouped by type, so that one server request covers
        // all keys of a type.
        if (record.getResources)
            keysByType[record.type].push_back(record.key);
    }
    FetchServerDescriptions(keysByType);
}

void UpdateManager::FetchServerDescriptions(const KeysByType& keysByType)
{
    if (keysByType.empty())
        return;
    // One request object for the pass: its connection is kept alive from one type to the next.
    WebRequest request;
    // Named references rather than structured bindings, which clang 14 cannot capture in a lambda.
    for (const auto& entry : keysByType)
    {
        const std::string& type = entry.first;
        const std::vector<std::string>& keys = entry.second;
        // Each URL asks the server for the latest release of every key of one type on this
        // platform.
        const std::string url = BuildResourcesUrl(server, type, keys, platform, "latest");
        boost::property_tree::ptree tree;
        if (request.QueryJson(url, tree, headers))
        {
            const std::string& productType = type;
            MergeResources(
                tree,
                [&](const std::string& key) -> ProductDescription*
                {
                    // A key the server names but that is not in products gives nullptr, which
                    // MergeResources reports as an unknown product.
                    auto it = products.find(ProductKey(key, productType));
                    return it == products.end() ? nullptr : &it->second.description;
                },
                [](MergeOutcome outcome, const std::string& sku, const std::string& id,
                   const std::string& key)
                {
                    if (outcome == MergeOutcome::UnknownProduct)
                        kUpdateManagerLog.Log(Error,
                                              "Server gave an unknown sku/product_id: \n[LOG] ## sku = ", sku,
                                              "\n[LOG] ## product_id = ", id);
                    else if (outcome == MergeOutcome::InvalidDescription)
                        kUpdateManagerLog.Log(Warning, " Could not get product information for ", key,
                                              ": invalid description data");
                });
        }
        else if (request.status == RequestStatus::ConnectionFailed)
        {
            kUpdateManagerLog.Log(Error, " Could not connect to resources server.");
            // A failed connection stops the whole pass, so the remaining types are not tried.
            // Other failures only skip the current type.
            return;
        }
        else
        {
            kUpdateManagerLog.Log(Error, " Could not get product information for ",
                                  stlutils::join(keys.begin(), keys.end()),
                                  ": invalid response (no response or invalid json format");
        }
    }
}

// Evaluates the products in the range [first, last), then logs and announces the list once, even
// when the range is empty.
void UpdateManager::EvaluateProducts(ProductMap::iterator first, ProductMap::iterator last)
{
    for (auto it = first; it != last; ++it)
    {
        ProductInfo& product = it->second;
        const ProductDescription& description = product.description;
        Installer& installer = product.installer;
        // On first evaluation the installer is bound to the product's key, URL, installer path and
        // uninstaller, and its status is derived from scratch.
        if (!installer.initialised)
        {
            boost::filesystem::path uninstaller;
            if (!description.uninstallers.empty())
            {
                const int index = description.uninstallerIndex;
                const bool inRange =
                    index >= 0 && static_cast<size_t>(index) < description.uninstallers.size();
                // An out-of-range index falls back to the first uninstaller; for example, index 3
                // with two uninstallers picks uninstallers[0].
                uninstaller = description.uninstallers[inRange ? static_cast<size_t>(index) : 0];
            }
            installer.Bind(it->first, description.permalink, InstallerPathFor(product), uninstaller);
            SetStatus(product, installer.EvaluatedStatus(ProductStatus::Unknown, description.version,
                                                         description.latestVersion));
            installer.silent = false;
            ReadComponentInfo(product);
            EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{it->first});
        }
        else if (installer.IsRunPending())
        {
            // The run owns the status and reads the component list: both stay as they are.
            kUpdateManagerLog.Log(Debug, "Evaluation of ", it->first.key, " left alone: its install runs");
        }
        else
        {
            // Component information is refreshed before the status is evaluated, so the evaluation
            // sees the current info files.
            ReadComponentInfo(product);
            const boost::filesystem::path path = InstallerPathFor(product);
            const ProductStatus status = installer.status;
            // A started download or install keeps its file; otherwise a newer release takes over.
            const bool holdsFile =
                status == ProductStatus::DownloadInProgress || status == ProductStatus::DownloadPaused ||
                status == ProductStatus::DownloadInterrupted || status == ProductStatus::InstallerStart ||
                status == ProductStatus::InstallInProgress;
            // The installer is pointed at the new permalink and path only when no download or
            // install holds the old file.
            if ((description.permalink != installer.url || path != installer.installerPath) && !holdsFile)
            {
                installer.url = description.permalink;
                installer.installerPath = path;
            }
            // Runs after any switch of URL or path, so the status reflects the file now tracked.
            Evaluate(product);
        }
    }
    DumpProducts();
    EventSource<ProductListChangedEvent>::Notify(ProductListChangedEvent{});
}

// The current status is passed in as the basis, so EvaluatedStatus can take account of where the
// product stands, not only the two versions.
void UpdateManager::Evaluate(ProductInfo& product)
{
    Installer& installer = product.installer;
    SetStatus(product, installer.EvaluatedStatus(installer.status, product.description.version,
                                                 product.description.latestVersion));
}

void UpdateManager::DumpProducts()
{
    // The dump is skipped unless debug logging is on, which avoids building the messages.
    if (!kUpdateManagerLog.Enabled(Debug))
        return;
    kUpdateManagerLog.Log(Debug, "  Local computed data:");
    for (const auto& entry : products)
    {
        const ProductInfo& product = entry.second;
        const ProductDescription& d = product.description;
        kUpdateManagerLog.Log(Debug, "Data for ", d.name,
                              ":\n  URL:            ", urltext::Redacted(d.permalink),
                              "\n  SKU:            ", d.key, "\n  Type:           ", d.type,
                              "\n  Local version:  ", d.version, "\n  Latest Version: ", d.latestVersion,
                              "\n  Installer File: ", product.installer.installerPath.string(),
                              "\n  Status:         ", StatusName(product.installer.status));
    }
}
}  // namespace Veltrix::UpdateManager
