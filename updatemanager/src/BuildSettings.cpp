/*
 * Binds the three update-manager build settings to values the build defines as macros.
 */
#include "BuildSettings.h"

namespace Veltrix::UpdateManager
{
const char* const kDefaultServer = UPDATER_DEFAULT_SERVER;
const char* const kAffinityHeaderName = UPDATER_AFFINITY_HEADER;
const char* const kPlatformKey = UPDATER_PLATFORM_KEY;
}  // namespace Veltrix::UpdateManager
