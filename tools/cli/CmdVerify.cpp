// updater-cli verify: checks a file's minisign signature the way the updater does.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "ReadTextFile.h"
#include "download/FileDigests.h"
#include "download/MinisignError.h"
#include "download/MinisignPublicKey.h"
#include "download/SignatureCheck.h"

namespace
{
using namespace Veltrix::UpdateManager;

const char* const kUsage =
    "Usage: updater-cli verify FILE --signature SIG_FILE --key PUBLIC_KEY_FILE [--product KEY --version V]\n"
    "Prints \"valid\" when the key signed FILE (and, with --product and --version, when the\n"
    "signature's trusted comment names that product and version); otherwise prints why not and\n"
    "exits 1.\n";

int RunVerify(const std::vector<std::string>& args)
{
    // Each option writes into its map entry; an empty value means the option was not given.
    std::map<std::string, std::string> values{
        {"--signature", ""}, {"--key", ""}, {"--product", ""}, {"--version", ""}};
    std::vector<std::string> positional;
    CliOptions options("verify", kUsage, "--");
    options.WordMissingValue([](const std::string& word) { return "missing value for " + word; })
        .Positional(positional);
    for (auto& [word, value] : values)
        options.Value(word, value);
    if (const std::optional<std::string> problem = options.Read(args))
        return options.UsageError(*problem);
    if (positional.size() != 1)
        return options.UsageError("expected exactly one FILE");
    if (values["--signature"].empty() || values["--key"].empty())
        return options.UsageError("--signature and --key are required");
    // Either --product or --version asks for a bound check, and then both must be given.
    const bool bound = !values["--product"].empty() || !values["--version"].empty();
    if (bound && (values["--product"].empty() || values["--version"].empty()))
        return options.UsageError("--product and --version go together");

    try
    {
        // A MinisignError from here on is reported against the key file's name.
        const MinisignPublicKey key = MinisignPublicKey::FromFileText(ReadTextFile(values["--key"]));
        const std::string signature = ReadTextFile(values["--signature"]);
        // Only the file's BLAKE2b-512 digest is passed to the check, never its contents.
        FileDigests digests(FileDigests::Blake2b512);
        if (!digests.ReadFile(positional[0]))
        {
            std::cout << "cannot read " << positional[0] << "\n";
            return 1;
        }
        const SignatureCheck check =
            bound ? SignatureCheck({key}, values["--product"], values["--version"]) : SignatureCheck({key});
        // An empty refusal means the signature passed. Any other text is printed as the reason and
        // gives exit code 1.
        const std::string refusal = check.Refusal(signature, digests.Blake2b(), positional[0]);
        std::cout << (refusal.empty() ? "valid" : refusal) << "\n";
        return refusal.empty() ? 0 : 1;
    }
    catch (const MinisignError& e)
    {
        // Every result, failures included, is written to standard output, so a script reads a
        // single stream.
        std::cout << values["--key"] << ": " << e.what() << "\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cout << e.what() << "\n";
        return 1;
    }
}

CliRegistrar registrar{{"verify", "check a file's signature against a public key", &RunVerify}};
}  // namespace
