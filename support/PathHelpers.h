#pragma once

#include <string>

#include "platform/KnownFolders.h"

namespace Veltrix
{
/// The path of a known folder as UTF-8 text. Answers false and leaves `out` unchanged
/// when the platform has no path for it or the path is not valid UTF-8; the latter also
/// prints "GetLastError after WideCharToMultiByte returned <errno>" to standard output.
bool GetKnownFolderPath(platform::KnownFolder folder, std::string& out);

/// Full path of the running executable, or the empty text (after printing
/// "GetModuleFileNameA returned <errno>" to standard error) when it cannot be read.
std::string GetDyLibFullPath();

/// The folder part of a path, written with "/": trailing "/" and "\" are removed, every
/// "\" becomes "/", and the text before the last "/" is the answer ("" when there is none).
/// "/a/b/" gives "/a"; "file.txt", "/" and "/a" give "".
std::string ParentPath(const std::string& path);
}  // namespace Veltrix
