// The resources server's answer: the body is parsed as the query parses it, and every element of
// "resources" is merged into a product record. Nothing throws; a refused element leaves the record
// as it was, except that a component list failing part way keeps what was read before it (the
// documented merge rule); the local half of the record never changes.
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "support/BoundedJson.h"
#include "web/ProductDescription.h"

using Veltrix::UpdateManager::ProductDescription;
using Veltrix::UpdateManager::ProductKey;

namespace
{
bool SameRecord(const ProductDescription& a, const ProductDescription& b)
{
    if (a.components.size() != b.components.size())
        return false;
    for (size_t i = 0; i < a.components.size(); ++i)
    {
        const auto& x = a.components[i];
        const auto& y = b.components[i];
        if (x.checksum != y.checksum || x.kind != y.kind || x.hash != y.hash || x.size != y.size ||
            x.permalink != y.permalink)
            return false;
    }
    return a.key == b.key && a.type == b.type && a.name == b.name && a.version == b.version &&
           a.properties == b.properties && a.latestVersion == b.latestVersion && a.permalink == b.permalink &&
           a.productPageUrl == b.productPageUrl && a.releaseNotesUrl == b.releaseNotesUrl &&
           a.platformMinVersion == b.platformMinVersion && a.platformMaxVersion == b.platformMaxVersion &&
           a.platformDisplayVersion == b.platformDisplayVersion && a.is64Bit == b.is64Bit &&
           a.productResourcesUrl == b.productResourcesUrl && a.faqUrl == b.faqUrl && a.size == b.size &&
           a.checksum == b.checksum && a.buyUrl == b.buyUrl;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    boost::property_tree::ptree tree;
    try
    {
        // As WebRequest::QueryJson reads the body.
        ReadBoundedJson(std::string(reinterpret_cast<const char*>(data), size), tree);
    }
    catch (const boost::property_tree::ptree_error&)
    {
        return 0;
    }

    // Seeded as the updater seeds its product, with a property that the 64-bit rule reads.
    ProductDescription record(ProductKey("app", "soft"));
    record.name = "app";
    record.version = "0.0";
    record.properties.put("first_64bit_only", "2.0");
    FUZZ_NO_THROW({
        const auto resources = tree.get_child_optional("resources");
        if (!resources)
            return 0;
        for (const auto& entry : *resources)
        {
            const ProductDescription before = record;
            const bool merged = record.AddResourceServerInfo(entry.second);
            const auto& element = entry.second;
            // The product's local half is never the server's to change.
            FUZZ_CHECK(record.key == before.key && record.type == before.type && record.name == before.name &&
                           record.version == before.version && record.properties == before.properties,
                       "a merge changed the local record");
            if (merged || !SameRecord(before, record))
            {
                // Whatever was stored comes from this element: a refused element changes nothing.
                FUZZ_CHECK(merged, "a refused element changed the record");
                FUZZ_CHECK(record.latestVersion == element.get<std::string>("version") &&
                               record.permalink == element.get<std::string>("permalink"),
                           "a merge stored the version or the installer URL of something else");
                const auto list = element.get_child_optional("components");
                FUZZ_CHECK(record.components.size() <= (list ? list->size() : 0u),
                           "more components than the element lists");
                for (const auto& component : record.components)
                    FUZZ_CHECK(
                        !component.permalink.empty() && !component.hash.empty() && component.kind != "ovt",
                        "a component that should have been left out");
            }
        }
    });
    return 0;
}
