/*
 * Reads, writes, creates and checks minisign signature texts. Parse splits the text into lines,
 * checks the two comment prefixes, decodes each base64 line to an exact size and reads the
 * algorithm tag. Create signs a prehash and then the global message, and Text writes the same four
 * lines back. VerifiedBy checks the key id, then the main signature, then the global one.
 * GlobalMessage is shared by Create and VerifiedBy, so both build the bytes the global signature
 * covers in the same way.
 */
#include "download/MinisignSignature.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "download/MinisignError.h"
#include "download/MinisignSecretKey.h"
#include "download/MinisignText.h"

namespace Veltrix::UpdateManager
{
namespace
{
const std::string kUntrustedPrefix = "untrusted comment: ";
const std::string kTrustedPrefix = "trusted comment: ";

// Splits on "\n" and drops one trailing "\r" per line, so "\r\n" files read like "\n" ones.
// Trailing lines that are empty after Trim are dropped, but blank lines before or between the four
// lines are kept and count toward the four.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && MinisignText::Trim(lines.back()).empty())
        lines.pop_back();
    return lines;
}

// Throws unless the trimmed line is base64 of exactly `size` bytes, so the fixed-offset copies
// that follow cannot run past the data; `what` only names the line in the message.
std::vector<unsigned char> Decode(const std::string& line, std::size_t size, const char* what)
{
    std::vector<unsigned char> bytes;
    if (!MinisignText::DecodeBase64(MinisignText::Trim(line), bytes) || bytes.size() != size)
        throw MinisignError(std::string("the ") + what + " line is not valid");
    return bytes;
}

// The bytes the global signature covers are the 64 signature bytes followed by the trusted comment
// without its prefix; e.g. a 20-character comment gives an 84-byte message.
std::vector<unsigned char> GlobalMessage(const std::array<unsigned char, 64>& signature,
                                         const std::string& trustedComment)
{
    std::vector<unsigned char> message(signature.begin(), signature.end());
    message.insert(message.end(), trustedComment.begin(), trustedComment.end());
    return message;
}
}  // namespace

MinisignSignature MinisignSignature::Parse(const std::string& text)
{
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() != 4)
        throw MinisignError("a signature has four lines, this one has " + std::to_string(lines.size()));
    // rfind at position 0 is a prefix test: it matches only where the line starts with the prefix.
    if (lines[0].rfind(kUntrustedPrefix, 0) != 0)
        throw MinisignError("the first line is not an untrusted comment");
    if (lines[2].rfind(kTrustedPrefix, 0) != 0)
        throw MinisignError("the third line is not a trusted comment");

    MinisignSignature result;
    // 74 bytes: the 2-byte algorithm tag, the 8-byte key id at offsets 2..9 and the 64-byte
    // signature at offsets 10..73.
    const std::vector<unsigned char> bytes = Decode(lines[1], 74, "signature");
    if (bytes[0] == 'E' && bytes[1] == 'D')
        result.prehashed = true;
    else if (bytes[0] == 'E' && bytes[1] == 'd')
        result.prehashed = false;
    else
        throw MinisignError("unknown signature algorithm");
    std::copy(bytes.begin() + 2, bytes.begin() + 10, result.keyId.begin());
    std::copy(bytes.begin() + 10, bytes.end(), result.signature.begin());
    result.untrustedComment = lines[0].substr(kUntrustedPrefix.size());
    result.trustedComment = lines[2].substr(kTrustedPrefix.size());
    const std::vector<unsigned char> global = Decode(lines[3], 64, "global signature");
    std::copy(global.begin(), global.end(), result.globalSignature.begin());
    return result;
}

MinisignSignature MinisignSignature::Create(const MinisignSecretKey& key,
                                            const std::array<unsigned char, 64>& prehash,
                                            const std::string& trustedComment,
                                            const std::string& untrustedComment)
{
    // A line break would split a comment over two lines, and Text() would then no longer give the
    // four lines that Parse accepts.
    if (trustedComment.find_first_of("\r\n") != std::string::npos ||
        untrustedComment.find_first_of("\r\n") != std::string::npos)
        throw MinisignError("a comment must be one line");
    MinisignSignature result;
    result.prehashed = true;
    result.keyId = key.PublicKey().Id();
    // Create only makes the prehashed "ED" form: the signed message is the 64-byte prehash itself.
    result.signature = key.Sign(prehash.data(), prehash.size());
    result.untrustedComment = untrustedComment;
    result.trustedComment = trustedComment;
    const std::vector<unsigned char> global = GlobalMessage(result.signature, trustedComment);
    result.globalSignature = key.Sign(global.data(), global.size());
    return result;
}

std::string MinisignSignature::Text() const
{
    std::vector<unsigned char> bytes{'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    bytes.insert(bytes.end(), keyId.begin(), keyId.end());
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    return kUntrustedPrefix + untrustedComment + "\n" +
           MinisignText::EncodeBase64(bytes.data(), bytes.size()) + "\n" + kTrustedPrefix + trustedComment +
           "\n" + MinisignText::EncodeBase64(globalSignature.data(), globalSignature.size()) + "\n";
}

bool MinisignSignature::VerifiedBy(const MinisignPublicKey& key, const unsigned char* message,
                                   std::size_t size) const
{
    // A different key id fails before any signature is checked, and the global signature is
    // checked only when the main one holds.
    if (key.Id() != keyId || !key.Verifies(message, size, signature))
        return false;
    const std::vector<unsigned char> global = GlobalMessage(signature, trustedComment);
    return key.Verifies(global.data(), global.size(), globalSignature);
}
}  // namespace Veltrix::UpdateManager
