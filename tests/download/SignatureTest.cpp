// Release signatures: the digests of the one pass over a file, minisign keys and signatures,
// the trusted-key list and the verdicts of a download check.
#include <gtest/gtest.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>

#include "DownloadTestFixture.h"
#include "common/LogCapture.h"
#include "common/TempDir.h"
#include "common/TestSigner.h"
#include "download/FileDigests.h"
#include "download/MinisignError.h"
#include "download/MinisignSecretKey.h"
#include "download/SignatureCheck.h"
#include "download/TrustedKeys.h"
#include "download/VerifyDownload.h"

using namespace Veltrix::UpdateManager;
using testcommon::LogCapture;
using testcommon::TempDir;
using testcommon::TestSigner;

namespace
{
// Formats the 64 bytes as 128 lowercase hex characters, high nibble first, for comparison with a
// known BLAKE2b-512 value.
std::string Hex(const std::array<unsigned char, 64>& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes)
        text += std::string{digits[c >> 4], digits[c & 15]};
    return text;
}

// Computes the BLAKE2b-512 of the whole content through FileDigests; this is the prehash that
// SignatureCheck::Refusal receives next to the signature. Finish is called before the digest is
// read, as in the piece-by-piece test.
std::array<unsigned char, 64> Prehash(const std::string& content)
{
    FileDigests digests(FileDigests::Blake2b512);
    digests.Update(content.data(), content.size());
    digests.Finish();
    return digests.Blake2b();
}

MinisignPublicKey KeyOf(const TestSigner& signer)
{
    // Dereferences the parsed key without a check; the signer's own public key line is expected to
    // parse.
    return *MinisignPublicKey::FromBase64(signer.PublicKeyLine());
}
}  // namespace

TEST(FileDigestsTest, KnownDigestsFromOneReadAndFromPieces)
{
    TempDir dir;
    // All three digests are requested at once, and one read of "abc" must give each of their
    // standard test values.
    FileDigests abc(FileDigests::Md5 | FileDigests::Sha256 | FileDigests::Blake2b512);
    ASSERT_TRUE(abc.ReadFile(dir.Write("abc", "abc")));
    EXPECT_EQ(abc.Md5Hex(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(abc.Sha256Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(abc.Blake2b()),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");

    // Larger than the read buffer: the file read and uneven pieces agree, and only what was
    // asked for is computed.
    const std::string large = downloadtest::Pattern(3 * 256 * 1024 + 8192 * 5 + 17);
    FileDigests fromFile(FileDigests::Md5 | FileDigests::Blake2b512);
    ASSERT_TRUE(fromFile.ReadFile(dir.Write("large", large)));
    FileDigests fromPieces(FileDigests::Md5 | FileDigests::Blake2b512);
    // Piece sizes run 1, 4, 13, 40, 121 and so on (each is three times the last plus one), clipped
    // at the end, so the pieces are uneven and do not line up with the file reads.
    for (size_t at = 0, piece = 1; at < large.size(); at += piece, piece = piece * 3 + 1)
        fromPieces.Update(large.data() + at, std::min(piece, large.size() - at));
    fromPieces.Finish();
    EXPECT_EQ(fromFile.Md5Hex(), downloadtest::ReferenceMd5(large));
    EXPECT_EQ(fromPieces.Md5Hex(), fromFile.Md5Hex());
    EXPECT_EQ(fromPieces.Blake2b(), fromFile.Blake2b());
    // SHA-256 was not requested, so its text stays empty.
    EXPECT_EQ(fromFile.Sha256Hex(), "");

    FileDigests missing(FileDigests::Md5);
    // A missing file makes ReadFile return false instead of giving digests.
    EXPECT_FALSE(missing.ReadFile(dir.File("missing")));
}

TEST(SignatureCheckTest, AcceptsOnlyTrustedKeysSigningThisRelease)
{
    const TestSigner first;
    const TestSigner second;
    const TestSigner stranger;
    const std::string content = "installer bytes";
    // The trusted comment the signature covers; the check reads the product: and version: words
    // from it.
    const std::string release = "timestamp:1700000000 file:setup.sh product:APP version:1.2";
    const std::string good = first.Sign(content, release);
    std::string crlf = good;
    // The same signature with every line ending turned into CRLF.
    boost::replace_all(crlf, "\n", "\r\n");
    std::string editedComment = good;
    // Changes one digit of the trusted comment after signing. The global signature covers that
    // comment, so the row expects bad signature.
    boost::replace_first(editedComment, "timestamp:1700000000", "timestamp:1700000001");
    // Drops the last line. good ends with a newline, so rfind from size - 2 finds the newline
    // before the last line, and the substring ends right after it, leaving three of the four
    // lines.
    const std::string threeLines = good.substr(0, good.rfind('\n', good.size() - 2) + 1);
    std::string notBase64 = good;
    // Replaces the first two characters of the first line starting with RU by characters outside
    // base64; the row expects the signature line to be refused.
    boost::replace_first(notBase64, "\nRU", "\n!!");

    struct Case
    {
        const char* what;
        std::string signature;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"signed by the first trusted key", good, ""},
        {"signed by the second trusted key", second.Sign(content, release), ""},
        {"words separated by tabs", first.Sign(content, "file:setup.sh\tproduct:APP\tversion:1.2"), ""},
        {"Windows line ends", crlf, ""},
        {"unsigned", "", "no signature"},
        {"blank", " \n\n", "no signature"},
        {"unknown key", stranger.Sign(content, release), "unknown key id " + stranger.KeyId()},
        {"another file", first.Sign("other bytes", release), "bad signature"},
        {"trusted comment edited after signing", editedComment, "bad signature"},
        {"another version", first.SignRelease(content, "APP", "1.1"), "signed for product APP version 1.1"},
        {"another product", first.SignRelease(content, "APPX", "1.2"), "signed for product APPX version 1.2"},
        {"no release named", first.Sign(content, "timestamp:1700000000 file:setup.sh"),
         "signed for product  version "},
        {"two products named", first.Sign(content, "product:APP product:OTHER version:1.2"),
         "signed for product  version 1.2"},
        {"three lines", threeLines, "malformed signature: a signature has four lines, this one has 3"},
        {"signature line not base64", notBase64, "malformed signature: the signature line is not valid"},
    };
    TempDir dir;
    const std::string file = dir.Write("setup.sh", content);
    // Trusts two keys and binds signatures to product APP, version 1.2. Per the rows, a missing or
    // repeated product word names no product.
    const SignatureCheck check({KeyOf(first), KeyOf(second)}, "APP", "1.2");
    for (const Case& c : cases)
        EXPECT_EQ(check.Refusal(c.signature, Prehash(content), file), c.refusal) << c.what;

    // Without a release to bind to, any verified signature of the file is accepted.
    EXPECT_EQ(
        SignatureCheck({KeyOf(first)}).Refusal(first.SignRelease(content, "X", "9"), Prehash(content), file),
        "");
}

TEST(MinisignSecretKeyTest, UnencryptedKeyFileRoundTripsAndCorruptionIsRefused)
{
    const MinisignSecretKey key = MinisignSecretKey::Generate();
    // An empty password gives an unencrypted key file, so IsEncrypted is false and the password
    // passed when reading is not needed.
    const std::string text = key.FileText("");
    EXPECT_FALSE(MinisignSecretKey::IsEncrypted(text));
    const MinisignSecretKey read = MinisignSecretKey::FromFileText(text, "ignored");
    // The round trip is checked through the public key, which the read key must reproduce.
    EXPECT_EQ(read.PublicKey().ToBase64(), key.PublicKey().ToBase64());

    // One flipped bit in the secret key breaks its checksum.
    const std::string line = text.substr(text.find('\n') + 1);
    // Drops the first line and toggles the character at index 100 between 'A' and 'B', which
    // always changes it.
    std::string corrupt = line;
    corrupt[100] = corrupt[100] == 'A' ? 'B' : 'A';
    EXPECT_THROW(MinisignSecretKey::FromFileText(corrupt, ""), MinisignError);
    // Both text that is no key and a public key file are refused by throwing MinisignError.
    EXPECT_THROW(MinisignSecretKey::FromFileText("untrusted comment: x\nnot a key\n", ""), MinisignError);
    EXPECT_THROW(MinisignSecretKey::FromFileText(key.PublicKey().FileText(), ""), MinisignError);
}

TEST(TrustedKeysTest, ConcatenatedPublicKeyFilesAndMalformedLines)
{
    const TestSigner a;
    const TestSigner b;
    const TestSigner c;
    const std::string text = a.PublicKeyFile() + "# rotated in 2026\n\n" + b.PublicKeyLine() + "\n" +
                             "RWQnotakey\n" + "  " + c.PublicKeyLine() + " \r\n" + b.SecretKeyFile();
    LogCapture capture;
    const std::vector<MinisignPublicKey> keys = TrustedKeys::Parse(text, "/opt/app/trusted-keys.pub");
    // Comment, blank and bad lines are skipped, surrounding spaces and a CR are tolerated, and the
    // three good keys keep their order.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].IdText(), a.KeyId());
    EXPECT_EQ(keys[1].IdText(), b.KeyId());
    EXPECT_EQ(keys[2].IdText(), c.KeyId());
    EXPECT_EQ(capture.Count("download", "error", "/opt/app/trusted-keys.pub, line 6: not a public key"), 1u)
        << capture.Text();
    // A secret key pasted by mistake is not a public key either (and is not echoed).
    EXPECT_EQ(capture.Count("download", "error", "/opt/app/trusted-keys.pub, line 9: not a public key"), 1u);
    EXPECT_EQ(capture.Count("download", "error", ""), 2u) << capture.Text();
}

TEST(VerifyDownloadTest, SignatureAndSha256Verdicts)
{
    const TestSigner signer;
    const std::string content = "0123456789";
    const std::string md5 = "781e5e245d69b566979b86e28d23f2c7";
    const std::string sha256 = "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882";
    const std::string tampered = "0123456780";
    // A signature of the untampered content bound to APP 1.2, shared by the rows that carry one.
    const std::string signature = signer.SignRelease(content, "APP", "1.2");
    struct Case
    {
        const char* what;
        std::string written;
        std::string checksum;
        std::string sha256;
        std::string signature;
        bool trusted;
        DownloadState state;
        std::string error;  // empty: no Error line
        bool kept;
    };
    // With a trusted key a signature is required: unsigned or mismatching files fail and are
    // deleted, while a SHA-256 mismatch fails but leaves the file. With no trusted key, an
    // unsigned file passes on its MD5 alone.
    const Case cases[] = {
        {"signed, SHA-256 matches", content, md5, sha256, signature, true, DownloadState::Done, "", true},
        {"SHA-256 in capitals", content, md5, boost::algorithm::to_upper_copy(sha256), signature, true,
         DownloadState::Done, "", true},
        {"SHA-256 differs", content, md5, std::string(64, '0'), signature, true, DownloadState::Failed,
         "Bad SHA-256 for ", true},
        {"unsigned", content, md5, "", "", true, DownloadState::Failed, ": no signature", false},
        {"tampered file with its own MD5", tampered, downloadtest::ReferenceMd5(tampered), "", signature,
         true, DownloadState::Failed, ": bad signature", false},
        {"no trusted key: unsigned is today's download", content, md5, "", "", false, DownloadState::Done, "",
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        LogCapture capture;
        const std::string path = dir.Write("setup.sh", c.written);
        DownloadRequest request;
        request.targetPath = path;
        request.checksum = c.checksum;
        request.sha256 = c.sha256;
        request.signature = c.signature;
        request.signedProduct = "APP";
        request.signedVersion = "1.2";
        int64_t measured = 0;
        std::string computed;
        const std::vector<MinisignPublicKey> trusted =
            c.trusted ? std::vector<MinisignPublicKey>{KeyOf(signer)} : std::vector<MinisignPublicKey>{};
        // The expected total of 10 matches both ten-byte contents, so size never decides a row.
        EXPECT_EQ(VerifyDownload(request, 10, path, measured, computed, trusted), c.state);
        EXPECT_EQ(capture.Count("download", "error", ""), c.error.empty() ? 0u : 1u) << capture.Text();
        if (!c.error.empty())
        {
            EXPECT_EQ(capture.Count("download", "error", c.error), 1u) << capture.Text();
        }
        // Only the signature refusals remove the file.
        EXPECT_EQ(boost::filesystem::exists(path), c.kept);
    }
}
