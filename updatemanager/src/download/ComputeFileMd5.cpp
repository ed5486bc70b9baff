#include "download/ComputeFileMd5.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

namespace Veltrix::UpdateManager
{
std::string ComputeFileMd5(const boost::filesystem::path& path)
{
    try
    {
        if (!boost::filesystem::exists(path))
            return std::string();
        boost::filesystem::ifstream file(path, std::ios::in | std::ios::binary);
        if (!file.is_open())
            return std::string();

        // The engine is fed the read buffer directly: a digest stream would cut every
        // block into its own small pieces first, for the same result.
        Poco::MD5Engine engine;
        char buffer[8192];
        while (file.read(buffer, sizeof(buffer)), file.gcount() > 0)
        {
            engine.update(buffer, static_cast<unsigned>(file.gcount()));
            if (!file)
                break;
        }
        // A read error (bad) is not the end of the file: no digest of a partial read.
        if (file.bad())
            return std::string();
        return Poco::DigestEngine::digestToHex(engine.digest());
    }
    catch (const boost::filesystem::filesystem_error&)
    {
        return std::string();
    }
}
}  // namespace Veltrix::UpdateManager
