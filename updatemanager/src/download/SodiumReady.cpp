#include "download/SodiumReady.h"

#include <sodium.h>

#include <stdexcept>

namespace Veltrix::UpdateManager
{
void SodiumReady()
{
    // sodium_init is itself safe to call repeatedly and from several threads.
    static const int result = sodium_init();
    if (result < 0)
        throw std::runtime_error("libsodium could not be initialised");
}
}  // namespace Veltrix::UpdateManager
