#include "download/FileDigests.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "download/SodiumReady.h"

namespace Veltrix::UpdateManager
{
namespace
{
// Blocks of 8192 bytes are digested one by one, but the stream fills them from a larger
// buffer, so the file is read with a few big system calls instead of many small ones.
const std::size_t kReadBufferSize = 256 * 1024;

std::string Hex(const unsigned char* bytes, std::size_t size)
{
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

struct EvpContext
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~EvpContext() { EVP_MD_CTX_free(context); }
    bool Init(const EVP_MD* md) { return context != nullptr && EVP_DigestInit_ex(context, md, nullptr) == 1; }
    std::string FinishHex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context, digest, &size);
        return Hex(digest, size);
    }
};
}  // namespace

struct FileDigests::Engines
{
    unsigned which = 0;
    std::optional<EvpContext> md5;
    // OpenSSL's MD5 is about a fifth faster than the portable engine, which matters for
    // installers of a gigabyte; the portable one stays for an OpenSSL that refuses MD5 (FIPS).
    std::optional<Poco::MD5Engine> portableMd5;
    std::optional<EvpContext> sha256;
    crypto_generichash_state blake2b;
};

FileDigests::FileDigests(unsigned which) : engines(std::make_unique<Engines>())
{
    engines->which = which;
    if (which & Md5)
    {
        engines->md5.emplace();
        if (!engines->md5->Init(EVP_md5()))
        {
            engines->md5.reset();
            engines->portableMd5.emplace();
        }
    }
    if (which & Sha256)
    {
        engines->sha256.emplace();
        if (!engines->sha256->Init(EVP_sha256()))
            throw std::runtime_error("SHA-256 is not available");
    }
    if (which & Blake2b512)
    {
        SodiumReady();
        crypto_generichash_init(&engines->blake2b, nullptr, 0, blake2b.size());
    }
}

FileDigests::~FileDigests() = default;

unsigned FileDigests::Which() const
{
    return engines->which;
}

void FileDigests::Update(const void* data, std::size_t size)
{
    if (engines->md5)
        EVP_DigestUpdate(engines->md5->context, data, size);
    if (engines->portableMd5)
        engines->portableMd5->update(data, static_cast<unsigned>(size));
    if (engines->sha256)
        EVP_DigestUpdate(engines->sha256->context, data, size);
    if (engines->which & Blake2b512)
        crypto_generichash_update(&engines->blake2b, static_cast<const unsigned char*>(data), size);
}

void FileDigests::Finish()
{
    if (engines->md5)
        md5Hex = engines->md5->FinishHex();
    if (engines->portableMd5)
        md5Hex = Poco::DigestEngine::digestToHex(engines->portableMd5->digest());
    if (engines->sha256)
        sha256Hex = engines->sha256->FinishHex();
    if (engines->which & Blake2b512)
        crypto_generichash_final(&engines->blake2b, blake2b.data(), blake2b.size());
}

bool FileDigests::ReadFile(const boost::filesystem::path& path)
{
    try
    {
        if (!boost::filesystem::exists(path))
            return false;
        std::vector<char> streamBuffer(kReadBufferSize);
        boost::filesystem::ifstream file;
        file.rdbuf()->pubsetbuf(streamBuffer.data(), static_cast<std::streamsize>(streamBuffer.size()));
        file.open(path, std::ios::in | std::ios::binary);
        if (!file.is_open())
            return false;
        char block[8192];
        while (file.read(block, sizeof(block)), file.gcount() > 0)
        {
            Update(block, static_cast<std::size_t>(file.gcount()));
            if (!file)
                break;
        }
        // A read error (bad) is not the end of the file: no digest of a partial read.
        if (file.bad())
            return false;
        Finish();
        return true;
    }
    catch (const boost::filesystem::filesystem_error&)
    {
        return false;
    }
}
}  // namespace Veltrix::UpdateManager
