#include "download/ComputeFileMd5.h"

#include <Poco/Crypto/DigestEngine.h>
#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/MD5Engine.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <memory>
#include <vector>

namespace Veltrix::UpdateManager
{
namespace
{
// OpenSSL's MD5 (through Poco's crypto digest engine) is about a fifth faster than the
// portable engine, which matters for installers of a gigabyte. The portable engine stays
// as the fallback for an OpenSSL that refuses MD5 (FIPS mode).
std::unique_ptr<Poco::DigestEngine> MakeMd5Engine()
{
    try
    {
        return std::make_unique<Poco::Crypto::DigestEngine>("MD5");
    }
    catch (const Poco::Exception&)
    {
        return std::make_unique<Poco::MD5Engine>();
    }
}

// Blocks of 8192 bytes are digested one by one, but the stream fills them from a larger
// buffer, so the file is read with a few big system calls instead of many small ones.
const std::size_t kReadBufferSize = 256 * 1024;
}  // namespace

std::string ComputeFileMd5(const boost::filesystem::path& path)
{
    try
    {
        if (!boost::filesystem::exists(path))
            return std::string();
        std::vector<char> streamBuffer(kReadBufferSize);
        boost::filesystem::ifstream file;
        file.rdbuf()->pubsetbuf(streamBuffer.data(), static_cast<std::streamsize>(streamBuffer.size()));
        file.open(path, std::ios::in | std::ios::binary);
        if (!file.is_open())
            return std::string();

        std::unique_ptr<Poco::DigestEngine> engine = MakeMd5Engine();
        char block[8192];
        while (file.read(block, sizeof(block)), file.gcount() > 0)
        {
            engine->update(block, static_cast<std::size_t>(file.gcount()));
            if (!file)
                break;
        }
        // A read error (bad) is not the end of the file: no digest of a partial read.
        if (file.bad())
            return std::string();
        return Poco::DigestEngine::digestToHex(engine->digest());
    }
    catch (const boost::filesystem::filesystem_error&)
    {
        return std::string();
    }
}
}  // namespace Veltrix::UpdateManager
