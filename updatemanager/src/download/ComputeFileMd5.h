#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace Veltrix::UpdateManager
{
/// MD5 of the file's bytes as 32 lower-case hexadecimal characters, read in 8192-byte
/// blocks so that memory stays flat whatever the size. An empty file gives the digest of
/// zero bytes; a missing or unreadable file gives the empty text.
std::string ComputeFileMd5(const boost::filesystem::path& path);
}  // namespace Veltrix::UpdateManager
