#pragma once

#include "ProductRecord.h"

namespace Veltrix::UpdateManager
{
/// The record of a product the updater is asked to update without scanning for it: named after
/// its key, installed version "0.0" (so that any release is newer), and asked about on the
/// resources server.
ProductRecord SeedRecord(const ProductKey& key);
}  // namespace Veltrix::UpdateManager
