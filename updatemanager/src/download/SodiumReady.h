#pragma once

namespace Veltrix::UpdateManager
{
/// Initialises libsodium once per process (thread-safe); every user of its functions calls this
/// first. Throws std::runtime_error when the library cannot be initialised.
void SodiumReady();
}  // namespace Veltrix::UpdateManager
