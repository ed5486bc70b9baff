// updater-cli query: one resources query, merged the way the update manager merges it.
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>

#include <boost/algorithm/string/join.hpp>
#include <boost/property_tree/ptree.hpp>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "CliOptions.h"
#include "CliRegistry.h"
#include "SeedRecord.h"
#include "web/BuildResourcesUrl.h"
#include "web/MergeResources.h"
#include "web/ProductDescription.h"
#include "web/SSLContextInitializer.h"
#include "web/WebRequest.h"

namespace
{
using Veltrix::UpdateManager::MergeOutcome;
using Veltrix::UpdateManager::MergeResources;
using Veltrix::UpdateManager::ProductDescription;
using Veltrix::UpdateManager::RequestStatus;
using Veltrix::UpdateManager::SeedRecord;

const char* const kUsage =
    "Usage: updater-cli query --server URL [--affinity VALUE] [--type TYPE] KEY...\n"
    "  Asks the resources server about the products KEY... of type TYPE (default soft) and prints\n"
    "  the descriptions it sent as one JSON object.\n";

// JSON_PRESERVE_KEY_ORDER makes the fields print in the order they are set here, not sorted.
Poco::JSON::Object::Ptr ToJson(const ProductDescription& product)
{
    Poco::JSON::Object::Ptr json = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
    json->set("key", product.key);
    json->set("type", product.type);
    json->set("name", product.name);
    json->set("latestVersion", product.latestVersion);
    json->set("permalink", product.permalink);
    json->set("size", product.size);
    json->set("checksum", product.checksum);
    json->set("productPageUrl", product.productPageUrl);
    json->set("releaseNotesUrl", product.releaseNotesUrl);
    json->set("platformDisplayVersion", product.platformDisplayVersion);
    json->set("is64Bit", product.is64Bit);
    // Each component becomes an object of its own in the "components" array, empty when the
    // product has none.
    Poco::JSON::Array::Ptr components = new Poco::JSON::Array;
    for (const auto& component : product.components)
    {
        Poco::JSON::Object::Ptr item = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
        item->set("permalink", component.permalink);
        item->set("checksum", component.checksum);
        item->set("hash", component.hash);
        item->set("kind", component.kind);
        item->set("size", component.size);
        components->add(item);
    }
    json->set("components", components);
    return json;
}

int RunQuery(const std::vector<std::string>& args)
{
    std::string server;
    std::string affinity;
    std::string type = "soft";
    // The callback below sets this flag whenever --affinity appears, so `--affinity ""` still
    // sends the header with an empty value.
    bool haveAffinity = false;  // an empty affinity is still sent
    std::vector<std::string> keys;
    CliOptions options("query", kUsage, "--");
    options.Value("--server", server)
        .Value("--affinity",
               [&](const std::string& value) -> std::optional<std::string>
               {
                   affinity = value;
                   haveAffinity = true;
                   return std::nullopt;
               })
        .Value("--type", type)
        .Positional(keys);
    if (const std::optional<std::string> problem = options.Read(args))
        return options.UsageError(*problem);
    if (server.empty())
        return options.UsageError("--server is required");
    if (keys.empty())
        return options.UsageError("name at least one KEY");
    if (type.empty())
        return options.UsageError("--type must not be empty");

    // One record per key, seeded as the updater seeds its product.
    std::map<std::string, ProductDescription> products;
    // The map keyed by product key merges repeated KEYs, and emplace keeps the first record. Each
    // record starts from SeedRecord for that key and type.
    for (const std::string& key : keys)
        products.emplace(key, ProductDescription(SeedRecord(Veltrix::UpdateManager::ProductKey(key, type))));

    // Kept alive for the whole function, so the TLS setup covers the request below.
    Poco::Veltrix::SSLContextInitializer tls;
    Veltrix::UpdateManager::HeaderMap headers;
    if (haveAffinity)
        headers[Veltrix::UpdateManager::kAffinityHeaderName] = affinity;
    // Keys come out in map order, sorted and without repeats: `query ... b a b` asks for a;b.
    std::vector<std::string> uniqueKeys;
    for (const auto& entry : products)
        uniqueKeys.push_back(entry.first);
    // Asks for the "latest" release of every key for the updater's own platform key.
    const std::string url = Veltrix::UpdateManager::BuildResourcesUrl(
        server, type, uniqueKeys, Veltrix::UpdateManager::kPlatformKey, "latest");
    Veltrix::UpdateManager::WebRequest request;
    boost::property_tree::ptree tree;
    if (!request.QueryJson(url, tree, headers))
    {
        // A connection failure gets its own message; every other failure is reported as a missing
        // or invalid response for all keys.
        if (request.status == RequestStatus::ConnectionFailed)
            std::cerr << "updater-cli query: Could not connect to resources server.\n";
        else
            std::cerr << "updater-cli query: Could not get product information for "
                      << boost::algorithm::join(uniqueKeys, ";")
                      << ": invalid response (no response or invalid json format)\n";
        return 1;
    }

    // Only keys the merge actually described are printed; keys the server never mentioned are left
    // out.
    std::map<std::string, bool> described;
    MergeResources(
        tree,
        [&](const std::string& key) -> ProductDescription*
        {
            auto found = products.find(key);
            return found == products.end() ? nullptr : &found->second;
        },
        [&](MergeOutcome outcome, const std::string&, const std::string&, const std::string& key)
        {
            // A merged product is marked as described, invalid data is reported on standard error,
            // and other outcomes are skipped silently.
            if (outcome == MergeOutcome::Merged)
                described[key] = true;
            else if (outcome == MergeOutcome::InvalidDescription)
                std::cerr << "updater-cli query: Could not get product information for " << key
                          << ": invalid description data\n";
        });

    // Products print in map order (sorted by key) under a single "products" array.
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (const auto& entry : products)
        if (described.count(entry.first) != 0)
            list->add(ToJson(entry.second));
    Poco::JSON::Object output(Poco::JSON_PRESERVE_KEY_ORDER);
    output.set("products", list);
    output.stringify(std::cout);
    std::cout << "\n";
    // Ends with 0 once the request succeeded, even when some keys got no description.
    return 0;
}

CliRegistrar registrar{
    {"query", "ask the resources server about products and print their descriptions", &RunQuery}};
}  // namespace
