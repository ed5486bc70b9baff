#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform
{
/// The registry roots the core reads from.
enum class RegistryRoot
{
    ClassesRoot,   ///< HKEY_CLASSES_ROOT: HKEY_LOCAL_MACHINE\Software\Classes
    CurrentUser,   ///< HKEY_CURRENT_USER: $WINEPREFIX/user.reg
    LocalMachine,  ///< HKEY_LOCAL_MACHINE: $WINEPREFIX/system.reg
};

/// Which registry view a lookup uses.
enum class RegistryView
{
    Default,   ///< the 32-bit view of a 32-bit process: "Software\" reads "Software\Wow6432Node\"
    Native64,  ///< the 64-bit view: the key as written
};

/// The kind of a stored value, as far as the core needs to tell them apart.
enum class RegistryValueType
{
    String,        ///< "text"  (REG_SZ)
    ExpandString,  ///< str(2):"text" or hex(2):...  (REG_EXPAND_SZ)
    MultiString,   ///< str(7):"..." or hex(7):...  (REG_MULTI_SZ)
    Dword,         ///< dword:0000002a
    Other,         ///< hex:, hex(N): and anything else
};

/// One value read from the registry. `text` holds the unescaped UTF-8 text of the string kinds
/// written in quotes, and the raw text after the "=" otherwise.
struct RegistryValue
{
    RegistryValueType type = RegistryValueType::Other;
    std::string text;
};

/// Reads one value from the read-only registry stand-in: the export files in the text format
/// that regedit writes and Wine keeps its registry in. Sections may name keys relative to the
/// hive (Wine's files) or with their full HKEY_... name (regedit exports); both match. Key and
/// value names compare case-insensitively (ASCII); an empty `valueName` reads the default value
/// ("@"). `subKey` separates its parts with "\". Answers false when the hive file is missing or
/// unreadable, or the key or the value is absent; a UTF-16 export (with its byte order mark) is
/// read as well as a UTF-8 one. A hive that is not a regular file or is larger than
/// kMaxRegistryFileSize is not read; `problem`, when given, then says why.
bool ReadRegistryValue(RegistryRoot root, const std::string& subKey, const std::string& valueName,
                       RegistryView view, RegistryValue& value, std::string* problem = nullptr);

/// Largest hive file read; real ones stay well below (a full Wine prefix's is a few tens of MiB).
constexpr std::uint64_t kMaxRegistryFileSize = 256ull * 1024 * 1024;

/// The Wine prefix: $WINEPREFIX, else $HOME/.wine; empty when neither is set.
std::filesystem::path WinePrefix();

/// The file-system path of a Windows path that a registry value holds: a drive-letter path
/// ("C:\Program Files\Vendor", the letter in either case) goes through the drive's link
/// $WINEPREFIX/dosdevices/<letter>: (Wine's "c:" links to drive_c), its "\" turned into "/".
/// Any other text (a Linux path already) is returned as it is.
std::filesystem::path HostPathOf(const std::string& windowsPath);

/// The export file that holds a root's hive: system.reg or user.reg under $WINEPREFIX, which
/// defaults to $HOME/.wine. Empty when neither WINEPREFIX nor HOME is set.
std::filesystem::path RegistryHiveFile(RegistryRoot root);
}  // namespace platform
