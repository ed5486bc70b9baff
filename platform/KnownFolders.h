#pragma once

#include <string>

namespace platform
{
/// The folders the core asks the system for, named after their Windows counterparts.
enum class KnownFolder
{
    Downloads,        ///< XDG_DOWNLOAD_DIR from user-dirs.dirs, else $HOME/Downloads
    Profile,          ///< $HOME
    ProgramData,      ///< <system root>/var/lib
    ProgramFilesX64,  ///< <system root>/opt
    ProgramFilesX86,  ///< <system root>/opt (Linux has no separate 32-bit tree)
    Temp,             ///< $TMPDIR, else /tmp
};

/// Resolves a known folder. Answers false and leaves `out` unchanged when it cannot be
/// resolved (Downloads and Profile need a non-empty HOME). The path has no trailing "/"
/// except when it is the root itself; it is not checked for existence.
bool KnownFolderPath(KnownFolder folder, std::string& out);

/// The root under which machine-wide folders live: $UPDATER_SYSTEM_ROOT when set and not
/// empty (so tests and packagers never touch the real /var/lib or /opt), else "/".
std::string SystemRoot();
}  // namespace platform
