// updater-cli publish: puts a release into a resources server's catalogue.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "CliOptions.h"
#include "CliRegistry.h"
#include "ReleasePublisher.h"
#include "ReleaseSigner.h"

namespace
{
using Veltrix::ResourcesServer::Catalogue;
using Veltrix::ResourcesServer::PublishedRelease;
using Veltrix::ResourcesServer::PublishError;
using Veltrix::ResourcesServer::Release;
using Veltrix::ResourcesServer::ReleasePublisher;

const char* const kUsage =
    "Usage: updater-cli publish INSTALLER --catalogue DIR --sku SKU --version VERSION --base-url URL\n"
    "                           [--type TYPE] [--name NAME] [--platform KEY] [--release-notes FILE]\n"
    "                           [--channel NAME] [--product-page URL]\n"
    "                           [--sign-key SECRET_KEY_FILE [--password-file FILE]]\n"
    "Copies INSTALLER into DIR/files and writes the product's description with the installer's\n"
    "size and MD5, so that a resources-server serving DIR at URL offers the release at once.\n"
    "  --type       product type (default soft)\n"
    "  --name       product name (default the SKU)\n"
    "  --platform   platform key (default the updater's own)\n"
    "  --channel    publish into the channel's sub-catalogue instead of the main one\n"
    "  --product-page  product page link (default URL)\n"
    "  --sign-key   sign the installer with this minisign secret key and put the signature\n"
    "               (and the SHA-256) into the description\n"
    "  --password-file  first line: the password of an encrypted secret key\n";

int RunPublish(const std::vector<std::string>& args)
{
    // The platform default is set before parsing, so --platform overwrites it.
    Release release;
    release.platform = Veltrix::UpdateManager::kPlatformKey;
    std::string catalogue;
    std::string releaseNotes;
    std::string signKey;
    std::string passwordFile;
    std::vector<std::string> positional;
    CliOptions options("publish", kUsage, "--");
    // Each option writes straight into its Release field or local string. Fields left unset keep
    // their defaults, which the usage text gives as soft for the type, the SKU for the name and
    // the base URL for the product page.
    options.WordMissingValue([](const std::string& word) { return "missing value for " + word; })
        .Value("--catalogue", catalogue)
        .Value("--sku", release.sku)
        .Value("--version", release.version)
        .Value("--base-url", release.baseUrl)
        .Value("--type", release.type)
        .Value("--name", release.name)
        .Value("--platform", release.platform)
        .Value("--channel", release.channel)
        .Value("--product-page", release.productPage)
        .Value("--release-notes", releaseNotes)
        .Value("--sign-key", signKey)
        .Value("--password-file", passwordFile)
        .Positional(positional);
    if (const std::optional<std::string> problem = options.Read(args))
        return options.UsageError(*problem);
    // Exactly one positional word, the installer, is accepted.
    if (positional.size() != 1)
        return options.UsageError("expected exactly one INSTALLER");
    // Pairs of name and pointer let one loop check every required option and report the first
    // missing one by name.
    const std::pair<const char*, const std::string*> required[] = {{"--catalogue", &catalogue},
                                                                   {"--sku", &release.sku},
                                                                   {"--version", &release.version},
                                                                   {"--base-url", &release.baseUrl}};
    for (const auto& [word, value] : required)
    {
        if (value->empty())
            return options.UsageError(std::string(word) + " is required");
    }
    // The installer is set only after all checks pass, with the path taken from the single
    // positional word.
    release.installer = positional[0];
    release.releaseNotes = releaseNotes;
    // A password file only decrypts a signing key, so giving one without --sign-key is rejected.
    if (!passwordFile.empty() && signKey.empty())
        return options.UsageError("--password-file needs --sign-key");

    try
    {
        // Stays empty unless signing happens, and it decides whether the sha256 and signer lines
        // are printed.
        std::string signedBy;
        if (!signKey.empty())
        {
            // Signing reads the key (with the password when given) and signs the installer. The
            // signature and SHA-256 are stored in the release before Publish, so Publish can write
            // them into the description.
            const ReleaseSigner signer(signKey, passwordFile);
            const ReleaseSigner::Signed result =
                signer.Sign(release.installer.string(), release.sku, release.version);
            release.signature = result.signature;
            release.sha256 = result.sha256;
            signedBy = signer.KeyIdText();
        }
        // The catalogue directory given by --catalogue is where Publish copies the installer and
        // writes the description.
        Catalogue target{std::filesystem::path(catalogue)};
        // Publish returns where it put the description and the installer, plus the permalink, size
        // and MD5 it recorded.
        PublishedRelease published = ReleasePublisher(target).Publish(release);
        std::cout << "published " << release.sku << " " << release.version
                  << (release.channel.empty() ? "" : " on channel " + release.channel) << "\n"
                  << "  description: " << published.descriptionPath.string() << "\n"
                  << "  installer:   " << published.installerPath.string() << "\n"
                  << "  permalink:   " << published.permalink << "\n"
                  << "  size:        " << published.size << "\n"
                  << "  md5:         " << published.md5 << "\n";
        if (!signedBy.empty())
            std::cout << "  sha256:      " << release.sha256 << "\n"
                      << "  signed by:   " << signedBy << "\n";
        return 0;
    }
    catch (const PublishError& e)
    {
        std::cerr << "updater-cli publish: " << e.what() << "\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "updater-cli publish: " << e.what() << "\n";
        return 1;
    }
}

CliRegistrar registrar{{"publish", "put a release into a resources server's catalogue", &RunPublish}};
}  // namespace
