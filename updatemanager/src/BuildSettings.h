#pragma once

namespace Veltrix::UpdateManager
{
/// Resources server used when the command line names none (build setting).
extern const char* const kDefaultServer;
/// Name of the request header that carries the affinity value (build setting).
extern const char* const kAffinityHeaderName;
/// Platform key sent to the resources server and matched in scanner definitions (build setting).
extern const char* const kPlatformKey;
}  // namespace Veltrix::UpdateManager
