/*
 * Computes a file's MD5 through FileDigests set to MD5 only, turning a failed read into the empty
 * text.
 */
#include "download/ComputeFileMd5.h"

#include "download/FileDigests.h"

namespace Veltrix::UpdateManager
{
std::string ComputeFileMd5(const boost::filesystem::path& path)
{
    FileDigests digests(FileDigests::Md5);
    return digests.ReadFile(path) ? digests.Md5Hex() : std::string();
}
}  // namespace Veltrix::UpdateManager
