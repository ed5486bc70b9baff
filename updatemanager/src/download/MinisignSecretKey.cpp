/*
 * Creates, loads, saves and uses minisign Ed25519 secret keys. A file's key line decodes to 158
 * bytes: "Ed", two bytes naming the key derivation ("Sc" or zero), "B2", a 32-byte salt, scrypt's
 * ops and mem limits as little-endian 64-bit numbers, then the key number part. With a password,
 * that part is XORed with an scrypt stream, so the same ApplyPassword call encrypts in FileText
 * and decrypts in FromFileText. Its checksum is what exposes a wrong password.
 */
#include "download/MinisignSecretKey.h"

#include <sodium.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "download/MinisignError.h"
#include "download/MinisignText.h"
#include "download/SodiumReady.h"

namespace Veltrix::UpdateManager
{
namespace
{
const std::size_t kSaltOffset = 6;
const std::size_t kOpsOffset = 38;
const std::size_t kMemOffset = 46;
const std::size_t kKeyNumOffset = 54;
// The key number part holds an 8-byte id, the 64-byte libsodium secret key and a 32-byte checksum,
// which makes kFileKeySize 54 + 104 = 158.
const std::size_t kKeyNumSize = 8 + 64 + 32;
const std::size_t kFileKeySize = kKeyNumOffset + kKeyNumSize;

uint64_t ReadLittleEndian(const unsigned char* bytes)
{
    uint64_t value = 0;
    // Byte 7 goes in first and ends up highest, so the bytes 01 00 ... 00 read as 1.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void WriteLittleEndian(uint64_t value, unsigned char* bytes)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The key line of a secret key file: the first line that is not a comment.
std::string KeyLine(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        const std::string trimmed = MinisignText::Trim(line);
        if (!trimmed.empty() && trimmed.rfind("untrusted comment:", 0) != 0)
            return trimmed;
    }
    throw MinisignError("no secret key in the file");
}

std::vector<unsigned char> DecodeKey(const std::string& text)
{
    std::vector<unsigned char> bytes;
    // Only the length, "Ed" and "B2" are checked here; bytes 2 and 3 are left to the callers.
    if (!MinisignText::DecodeBase64(KeyLine(text), bytes) || bytes.size() != kFileKeySize ||
        bytes[0] != 'E' || bytes[1] != 'd' || bytes[4] != 'B' || bytes[5] != '2')
        throw MinisignError("not a minisign secret key");
    return bytes;
}

bool Scrypt(const std::vector<unsigned char>& bytes)
{
    return bytes[2] == 'S' && bytes[3] == 'c';
}

// XORs the key number part with the stream scrypt derives from the password.
void ApplyPassword(std::vector<unsigned char>& bytes, const std::string& password)
{
    std::array<unsigned char, kKeyNumSize> stream{};
    const uint64_t ops = ReadLittleEndian(&bytes[kOpsOffset]);
    const uint64_t mem = ReadLittleEndian(&bytes[kMemOffset]);
    // The limits come from the file itself, so its writer sets the cost of this derivation;
    // FileText writes libsodium's SENSITIVE limits.
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           &bytes[kSaltOffset], ops, static_cast<std::size_t>(mem)) != 0)
        throw MinisignError("cannot derive the key from the password (out of memory?)");
    for (std::size_t i = 0; i < kKeyNumSize; ++i)
        bytes[kKeyNumOffset + i] ^= stream[i];
    // The stream alone would undo the XOR, so it is wiped before returning.
    sodium_memzero(stream.data(), stream.size());
}
}  // namespace

MinisignSecretKey MinisignSecretKey::Generate()
{
    SodiumReady();
    MinisignSecretKey key;
    std::array<unsigned char, 32> publicKey{};
    // The public key is dropped here; libsodium also keeps it in the last 32 bytes of the 64-byte
    // secret key, which is where PublicKey reads it.
    crypto_sign_keypair(publicKey.data(), key.secret.data());
    randombytes_buf(key.id.data(), key.id.size());
    return key;
}

bool MinisignSecretKey::IsEncrypted(const std::string& text)
{
    return Scrypt(DecodeKey(text));
}

MinisignSecretKey MinisignSecretKey::FromFileText(const std::string& text, const std::string& password)
{
    SodiumReady();
    std::vector<unsigned char> bytes = DecodeKey(text);
    const bool encrypted = Scrypt(bytes);
    // An unencrypted key must have zero in both derivation bytes; any other value besides "Sc" is
    // refused.
    if (!encrypted && (bytes[2] != 0 || bytes[3] != 0))
        throw MinisignError("unknown key derivation algorithm in the secret key");
    if (encrypted)
        ApplyPassword(bytes, password);

    MinisignSecretKey key;
    const unsigned char* keyNum = &bytes[kKeyNumOffset];
    std::copy(keyNum, keyNum + 8, key.id.begin());
    std::copy(keyNum + 8, keyNum + 72, key.secret.begin());
    const std::array<unsigned char, 32> expected = key.Checksum();
    const bool checksumZero = std::all_of(keyNum + 72, keyNum + 104, [](unsigned char c) { return c == 0; });
    // An unencrypted key may come without a checksum (all zero); an encrypted one never does.
    const bool matches = sodium_memcmp(expected.data(), keyNum + 72, 32) == 0;
    sodium_memzero(bytes.data(), bytes.size());
    // A wrong password XORs the key number part into garbage whose checksum fails, so it is
    // reported as a wrong password. The decoded bytes are wiped before either the throw or the
    // return.
    if (!matches && (encrypted || !checksumZero))
        throw MinisignError(encrypted ? "wrong password for the secret key" : "the secret key is corrupt");
    return key;
}

MinisignSecretKey::~MinisignSecretKey()
{
    sodium_memzero(secret.data(), secret.size());
}

std::array<unsigned char, 32> MinisignSecretKey::Checksum() const
{
    SodiumReady();
    std::vector<unsigned char> input{'E', 'd'};
    input.insert(input.end(), id.begin(), id.end());
    input.insert(input.end(), secret.begin(), secret.end());
    std::array<unsigned char, 32> checksum{};
    // Unkeyed BLAKE2b with a 32-byte output, taken over the 74 bytes of "Ed", the id and the
    // secret key.
    crypto_generichash(checksum.data(), checksum.size(), input.data(), input.size(), nullptr, 0);
    sodium_memzero(input.data(), input.size());
    return checksum;
}

std::string MinisignSecretKey::FileText(const std::string& password) const
{
    SodiumReady();
    std::vector<unsigned char> bytes(kFileKeySize, 0);
    bytes[0] = 'E';
    bytes[1] = 'd';
    bytes[4] = 'B';
    bytes[5] = '2';
    unsigned char* keyNum = &bytes[kKeyNumOffset];
    std::copy(id.begin(), id.end(), keyNum);
    std::copy(secret.begin(), secret.end(), keyNum + 8);
    const std::array<unsigned char, 32> checksum = Checksum();
    std::copy(checksum.begin(), checksum.end(), keyNum + 72);
    // An empty password leaves bytes 2 and 3 at zero and the key number part plain, which
    // FromFileText then reads without a password.
    if (!password.empty())
    {
        bytes[2] = 'S';
        bytes[3] = 'c';
        // A fresh salt on each save means two saves with the same password give different lines.
        randombytes_buf(&bytes[kSaltOffset], 32);
        WriteLittleEndian(crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE, &bytes[kOpsOffset]);
        WriteLittleEndian(crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE, &bytes[kMemOffset]);
        ApplyPassword(bytes, password);
    }
    const std::string line = MinisignText::EncodeBase64(bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return std::string("untrusted comment: minisign ") + (password.empty() ? "" : "encrypted ") +
           "secret key\n" + line + "\n";
}

MinisignPublicKey MinisignSecretKey::PublicKey() const
{
    MinisignPublicKey::Key key{};
    std::copy(secret.begin() + 32, secret.end(), key.begin());
    return MinisignPublicKey(id, key);
}

std::array<unsigned char, 64> MinisignSecretKey::Sign(const unsigned char* message, std::size_t size) const
{
    SodiumReady();
    std::array<unsigned char, 64> signature{};
    // A detached signature of the message bytes as given; no hashing happens here.
    crypto_sign_detached(signature.data(), nullptr, message, size, secret.data());
    return signature;
}
}  // namespace Veltrix::UpdateManager
