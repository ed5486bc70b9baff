#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Registry.h"

namespace Veltrix::UpdateManager
{
/// Access rights of a registry read, with the values the Windows API gives them.
constexpr uint32_t kKeyRead = 0x20019;
/// Added to kKeyRead: read the 64-bit view of the registry.
constexpr uint32_t kKeyWow64_64Key = 0x0100;

/// The root named at the start of a key path: a case-insensitive prefix test for
/// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" and "HKEY_CLASSES_ROOT", in this order; none when
/// the path starts with none of them.
std::optional<platform::RegistryRoot> ParseRootKey(const std::string& keyPath);

/// Reads a plain string value (REG_SZ) under root\subKey. `access` is kKeyRead, possibly with
/// kKeyWow64_64Key for the 64-bit view. Fails, leaving `value` untouched, when the key or value
/// is missing, the value is of another type (expandable and multi-strings included), or it is
/// longer than the 4096-byte UTF-16 buffer or the 2048-byte narrow text the lookup allows.
bool ReadRegistryString(platform::RegistryRoot root, const std::string& subKey, const std::string& valueName,
                        uint32_t access, std::string& value);
}  // namespace Veltrix::UpdateManager
