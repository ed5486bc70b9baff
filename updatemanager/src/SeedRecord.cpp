/*
 * Builds the record of an unscanned product from its key alone, at version "0.0".
 */
#include "SeedRecord.h"

namespace Veltrix::UpdateManager
{
ProductRecord SeedRecord(const ProductKey& key)
{
    ProductRecord record(key);
    record.name = key.key;
    record.version = "0.0";
    record.getResources = true;
    return record;
}
}  // namespace Veltrix::UpdateManager
