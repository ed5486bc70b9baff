#pragma once

#include <array>
#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <memory>
#include <string>

namespace Veltrix::UpdateManager
{
/// The digests a download is checked with, accumulated together so that a file is read once
/// whatever is asked of it: MD5 and SHA-256 (OpenSSL), and BLAKE2b-512 (libsodium), the message
/// a prehashed minisign signature signs. Feed the bytes in order with Update (from a file or as
/// they arrive), then Finish once and read the results.
class FileDigests
{
public:
    enum Which : unsigned
    {
        Md5 = 1,
        Sha256 = 2,
        Blake2b512 = 4,
    };

    /// Accumulates the digests named by `which` (a combination of Which); the others stay empty.
    explicit FileDigests(unsigned which);
    ~FileDigests();
    FileDigests(const FileDigests&) = delete;
    FileDigests& operator=(const FileDigests&) = delete;

    void Update(const void* data, std::size_t size);
    /// Completes the digests; Update must not be called any more.
    void Finish();

    /// Reads the whole file through Update in large blocks and finishes. False, with nothing
    /// finished, when the file is missing or a read fails part-way.
    bool ReadFile(const boost::filesystem::path& path);

    /// The digests asked for at construction.
    unsigned Which() const;

    /// Lower-case hexadecimal results after Finish; empty when not selected.
    const std::string& Md5Hex() const { return md5Hex; }
    const std::string& Sha256Hex() const { return sha256Hex; }
    /// The BLAKE2b-512 digest after Finish (zeros when not selected).
    const std::array<unsigned char, 64>& Blake2b() const { return blake2b; }

private:
    struct Engines;
    std::unique_ptr<Engines> engines;
    std::string md5Hex;
    std::string sha256Hex;
    std::array<unsigned char, 64> blake2b{};
};
}  // namespace Veltrix::UpdateManager
