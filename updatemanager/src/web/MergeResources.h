#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <functional>
#include <string>

#include "web/ProductDescription.h"

namespace Veltrix::UpdateManager
{
/// How one element of a resources answer ended in MergeResources.
enum class MergeOutcome
{
    Merged,              // the description took the element
    UnknownProduct,      // neither its id nor its SKU is a product asked about
    InvalidDescription,  // the product was found but refused the element (see AddResourceServerInfo)
};

/// Finds the description of the product with key `key`, or answers nullptr.
using FindDescription = std::function<ProductDescription*(const std::string& key)>;

/// Hears the outcome of one element: its "product_sku" and "product_id", and the key it was
/// matched by (empty for UnknownProduct).
using MergeReport = std::function<void(MergeOutcome outcome, const std::string& sku, const std::string& id,
                                       const std::string& key)>;

/// Merges a resources answer (the elements of its "resources" array) into the descriptions
/// `find` knows. An element is matched by "product_id" first, then by "product_sku"; an empty
/// text is never looked up, and an element naming neither is skipped without a report.
void MergeResources(const boost::property_tree::ptree& answer, const FindDescription& find,
                    const MergeReport& report);
}  // namespace Veltrix::UpdateManager
