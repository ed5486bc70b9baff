/*
 * Walks the "resources" array of a server answer and hands each element to the matching
 * ProductDescription, reporting one outcome per element through the caller's callback. An answer
 * without "resources" yields an empty tree, so nothing is reported for it.
 */
#include "web/MergeResources.h"

#include <boost/property_tree/ptree.hpp>

namespace Veltrix::UpdateManager
{
void MergeResources(const boost::property_tree::ptree& answer, const FindDescription& find,
                    const MergeReport& report)
{
    const boost::property_tree::ptree resources =
        answer.get_child("resources", boost::property_tree::ptree());
    for (const auto& entry : resources)
    {
        const boost::property_tree::ptree& element = entry.second;
        const std::string sku = element.get<std::string>("product_sku", "");
        const std::string id = element.get<std::string>("product_id", "");
        if (sku.empty() && id.empty())
            continue;
        // The id is tried first, and the SKU only when the id is empty or not found. `key` records
        // which one matched, so the report names it.
        std::string key = id;
        ProductDescription* description = id.empty() ? nullptr : find(id);
        if (description == nullptr && !sku.empty())
        {
            key = sku;
            description = find(sku);
        }
        // A refused element leaves its description as it was, because AddResourceServerInfo
        // applies nothing when it returns false.
        if (description == nullptr)
            report(MergeOutcome::UnknownProduct, sku, id, std::string());
        else if (description->AddResourceServerInfo(element))
            report(MergeOutcome::Merged, sku, id, key);
        else
            report(MergeOutcome::InvalidDescription, sku, id, key);
    }
}
}  // namespace Veltrix::UpdateManager
