#pragma once

#include <cstdint>

namespace platform
{
/// The process's file-creation mask (umask), the permission bits the user wants off on every
/// file a program creates. Read without changing it (umask() can only be read by setting it,
/// which would race with other threads creating files); 022 when it cannot be read.
std::uint32_t FileCreationMask();
}  // namespace platform
