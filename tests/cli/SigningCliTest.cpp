// Release signing against the reference tool: what minisign signs verifies here, and what
// `updater-cli publish` signs verifies with minisign; keys go both ways, encrypted or not.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <filesystem>

#include "common/RunProcess.h"
#include "common/TempDir.h"

using testcommon::TempDir;

namespace
{
// These tests need minisign at this fixed path, and RunProcess is given the path directly.
const std::string kMinisign = "/usr/bin/minisign";

class SigningCliTest : public ::testing::Test
{
protected:
    // Cli removes UPDATER_LOG from the child's environment. Minisign runs the tool with the test's
    // environment unchanged.
    testcommon::ProcessResult Cli(const std::vector<std::string>& arguments)
    {
        return testcommon::RunProcess(testcommon::CliPath(), arguments, {{"UPDATER_LOG", std::nullopt}});
    }

    testcommon::ProcessResult Minisign(const std::vector<std::string>& arguments)
    {
        return testcommon::RunProcess(kMinisign, arguments);
    }

    // minisign reads passwords from its standard input only.
    testcommon::ProcessResult MinisignWithPassword(const std::vector<std::string>& arguments,
                                                   const std::string& answers)
    {
        // The answers go to a file in the test directory and reach minisign as standard input
        // through sh. "$0" is kMinisign and "$@" is the remaining arguments, so exec replaces the
        // shell with minisign reading the answers, e.g. two password lines for -G.
        const std::string input = dir.Write("answers", answers);
        std::vector<std::string> all{"-c", "exec \"$0\" \"$@\" < " + input, kMinisign};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return testcommon::RunProcess("/bin/sh", all);
    }

    // Publishes `installer` as APP 1.2 signed with `secretKey`; returns the description's
    // signature text, written to `signatureFile`.
    std::string PublishSigned(const std::string& installer, const std::string& secretKey,
                              const std::string& passwordFile, const std::string& signatureFile)
    {
        // --password-file is added only when a password file is named, so an empty passwordFile
        // means signing with an unencrypted key.
        std::vector<std::string> arguments{
            "publish",    installer,   "--catalogue", dir.File("catalogue"), "--sku",
            "APP",        "--version", "1.2",         "--base-url",          "http://updates.example.invalid",
            "--sign-key", secretKey};
        if (!passwordFile.empty())
            arguments.insert(arguments.end(), {"--password-file", passwordFile});
        const testcommon::ProcessResult published = Cli(arguments);
        EXPECT_EQ(published.exitCode, 0) << published.err;
        boost::property_tree::ptree description;
        // publish writes the description JSON under the catalogue at
        // resources/soft/windows/APP.json. Its signature field reads as an empty string when
        // absent, so callers can test for a missing signature.
        boost::property_tree::read_json(dir.File("catalogue/resources/soft/windows/APP.json"), description);
        const std::string signature = description.get<std::string>("signature", "");
        // The signature text is saved so that minisign can verify against it with -x.
        dir.Write(signatureFile, signature);
        return signature;
    }

    TempDir dir{"signing-cli"};
};
}  // namespace

TEST_F(SigningCliTest, WhatMinisignSignsVerifiesHere)
{
    // -W makes the key pair without a password, so the -S calls below need no input.
    ASSERT_EQ(Minisign({"-G", "-W", "-p", dir.File("minisign.pub"), "-s", dir.File("minisign.key")}).exitCode,
              0);
    const std::string file = dir.Write("setup.sh", "#!/bin/sh\necho installing\n");
    ASSERT_EQ(
        Minisign({"-S", "-W", "-s", dir.File("minisign.key"), "-m", file, "-t", "product:APP version:2.0"})
            .exitCode,
        0);
    // -l writes a second signature, to legacy.minisig, which the legacy case below must accept
    // with the same trusted comment.
    ASSERT_EQ(Minisign({"-S", "-W", "-l", "-s", dir.File("minisign.key"), "-m", file, "-x",
                        dir.File("legacy.minisig"), "-t", "product:APP version:2.0"})
                  .exitCode,
              0);
    // A key pair from updater-cli supplies a public key whose key id does not match minisign's
    // signature.
    ASSERT_EQ(Cli({"keygen", "--public-key", dir.File("other.pub"), "--secret-key", dir.File("other.key")})
                  .exitCode,
              0);
    // Without -x, minisign wrote the signature beside the file, with .minisig appended.
    const std::string signature = file + ".minisig";
    const std::string key = dir.File("minisign.pub");

    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    };
    // The trusted comment "product:APP version:2.0" is what --product and --version are checked
    // against. Only a matching pair verifies, and --product without --version is a usage error
    // with exit code 2.
    const Case cases[] = {
        {"signature alone", {file, "--signature", signature, "--key", key}, 0, "valid\n"},
        {"for this release",
         {file, "--signature", signature, "--key", key, "--product", "APP", "--version", "2.0"},
         0,
         "valid\n"},
        {"legacy signature",
         {file, "--signature", dir.File("legacy.minisig"), "--key", key, "--product", "APP", "--version",
          "2.0"},
         0,
         "valid\n"},
        {"for another release",
         {file, "--signature", signature, "--key", key, "--product", "APP", "--version", "2.1"},
         1,
         "signed for product APP version 2.0\n"},
        {"another key",
         {file, "--signature", signature, "--key", dir.File("other.pub")},
         1,
         "unknown key id "},
        {"product without version",
         {file, "--signature", signature, "--key", key, "--product", "APP"},
         2,
         ""},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> arguments{"verify"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const testcommon::ProcessResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.err;
        // Only the start of standard output is compared, so "unknown key id " matches whatever id
        // follows it.
        EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << c.what;
    }

    // Changing the file after signing must fail with exit code 1 and exactly "bad signature".
    dir.Write("setup.sh", "#!/bin/sh\necho something else\n");
    const testcommon::ProcessResult tampered = Cli({"verify", file, "--signature", signature, "--key", key});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_EQ(tampered.out, "bad signature\n");
}

TEST_F(SigningCliTest, WhatPublishSignsVerifiesWithMinisign)
{
    const testcommon::ProcessResult keygen =
        Cli({"keygen", "--public-key", dir.File("release.pub"), "--secret-key", dir.File("release.key")});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
    const std::string installer = dir.Write("app-1.2-setup.sh", "#!/bin/sh\necho installing 1.2\n");
    // publish places the installer under catalogue/files, which is the path minisign verifies
    // below.
    const std::string signature = PublishSigned(installer, dir.File("release.key"), "", "published.minisig");
    ASSERT_NE(signature, "");

    const testcommon::ProcessResult verified =
        Minisign({"-V", "-p", dir.File("release.pub"), "-m", dir.File("catalogue/files/app-1.2-setup.sh"),
                  "-x", dir.File("published.minisig")});
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    // The trusted comment publish writes starts with a timestamp, followed by tab-separated file,
    // product and version fields, e.g. file:app-1.2-setup.sh, product:APP, version:1.2.
    EXPECT_NE(verified.out.find("Trusted comment: timestamp:"), std::string::npos) << verified.out;
    EXPECT_NE(verified.out.find("\tfile:app-1.2-setup.sh\tproduct:APP\tversion:1.2\n"), std::string::npos)
        << verified.out;

    // minisign signs with a key made here, too.
    const std::string other = dir.Write("other.bin", "other");
    // -S without -x writes other.bin.minisig, which -V then finds beside the file.
    ASSERT_EQ(Minisign({"-S", "-W", "-s", dir.File("release.key"), "-m", other}).exitCode, 0);
    EXPECT_EQ(Minisign({"-V", "-p", dir.File("release.pub"), "-m", other}).exitCode, 0);
}

// Each step derives a key from a password with minisign's scrypt limits (1 GiB, seconds).
TEST_F(SigningCliTest, EncryptedSecretKeysBothWays)
{
    // minisign receives the same password as a typed line. For the two tools to agree on the keys,
    // the trailing newline in this file cannot count as part of the password.
    const std::string password = dir.Write("password", "correct horse\n");
    const std::string installer = dir.Write("setup.sh", "#!/bin/sh\necho installing\n");

    // A key minisign encrypted signs a release here.
    const testcommon::ProcessResult generated =
        MinisignWithPassword({"-G", "-p", dir.File("minisign.pub"), "-s", dir.File("minisign.key")},
                             "correct horse\ncorrect horse\n");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    // Signing with minisign's encrypted key goes through the password file, and minisign then
    // verifies the result with its own public key.
    ASSERT_NE(PublishSigned(installer, dir.File("minisign.key"), password, "published.minisig"), "");
    EXPECT_EQ(Minisign({"-V", "-p", dir.File("minisign.pub"), "-m", dir.File("catalogue/files/setup.sh"),
                        "-x", dir.File("published.minisig")})
                  .exitCode,
              0);
    // The same key without --password-file must fail with exit code 1 and say how to give the
    // password. catalogue2 keeps this run apart from the first catalogue.
    const testcommon::ProcessResult noPassword =
        Cli({"publish", installer, "--catalogue", dir.File("catalogue2"), "--sku", "APP", "--version", "1.2",
             "--base-url", "http://updates.example.invalid", "--sign-key", dir.File("minisign.key")});
    EXPECT_EQ(noPassword.exitCode, 1);
    EXPECT_NE(noPassword.err.find("is encrypted: give its password with --password-file"), std::string::npos)
        << noPassword.err;

    // A key encrypted here is one minisign can decrypt and sign with.
    const testcommon::ProcessResult keygen =
        Cli({"keygen", "--public-key", dir.File("release.pub"), "--secret-key", dir.File("release.key"),
             "--password-file", password});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
    // minisign reads one password line to decrypt the key updater-cli encrypted. Its -t comment
    // carries the product and version that verify checks.
    const testcommon::ProcessResult signedByMinisign = MinisignWithPassword(
        {"-S", "-s", dir.File("release.key"), "-m", installer, "-t", "product:APP version:1.2"},
        "correct horse\n");
    ASSERT_EQ(signedByMinisign.exitCode, 0) << signedByMinisign.err;
    const testcommon::ProcessResult verified =
        Cli({"verify", installer, "--signature", installer + ".minisig", "--key", dir.File("release.pub"),
             "--product", "APP", "--version", "1.2"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
    EXPECT_EQ(verified.out, "valid\n");
}

TEST_F(SigningCliTest, KeygenNeverOverwrites)
{
    const std::string existing = dir.Write("taken", "keep me\n");
    // Each loop run points one of the two key paths at an existing file. keygen must refuse with
    // exit code 1, keep that file's content and create neither new file, so the check happens
    // before either key is written.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--public-key", existing, "--secret-key", dir.File("new.key")},
          std::vector<std::string>{"--public-key", dir.File("new.pub"), "--secret-key", existing}})
    {
        std::vector<std::string> all{"keygen"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const testcommon::ProcessResult result = Cli(all);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(existing + " already exists; not overwriting it"), std::string::npos)
            << result.err;
        EXPECT_EQ(TempDir::Read(existing), "keep me\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("new.key")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("new.pub")));
    }
    // Giving only --public-key is a usage error, exit code 2.
    EXPECT_EQ(Cli({"keygen", "--public-key", dir.File("k.pub")}).exitCode, 2);
}
