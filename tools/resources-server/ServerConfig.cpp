/*
 * Turns command-line arguments into a ServerConfig: every option takes exactly one value, numbers
 * are range-checked through ParseDecimal, and an unknown option or unusable value stops parsing
 * with one message on `errors`. Options not given keep the values a ServerConfig is constructed
 * with; the affinity header default can be set at build time through
 * RESOURCES_SERVER_AFFINITY_HEADER.
 */
#include "ServerConfig.h"

#include <limits>

#include "support/ParseDecimal.h"

#ifndef RESOURCES_SERVER_AFFINITY_HEADER
#define RESOURCES_SERVER_AFFINITY_HEADER "X-Updater-Affinity"
#endif

namespace Veltrix::ResourcesServer
{
namespace
{
// The upper bound goes to ParseDecimal and the lower one is checked here; "--threads 0" fails the
// minimum of 1 and is reported as a bad value.
bool ParseInt(const std::string& text, long min, long max, long& value)
{
    const std::optional<std::uint64_t> parsed = ParseDecimal(text, static_cast<std::uint64_t>(max));
    if (!parsed || *parsed < static_cast<std::uint64_t>(min))
        return false;
    value = static_cast<long>(*parsed);
    return true;
}
}  // namespace

std::string ServerConfig::DefaultAffinityHeader()
{
    return RESOURCES_SERVER_AFFINITY_HEADER;
}

const char* ServerConfig::Usage()
{
    return "Usage: resources-server --catalogue DIR [--port N] [--bind ADDRESS]\n"
           "                        [--cert FILE --key FILE] [--affinity-header NAME] [--threads N]\n"
           "Serves the catalogue DIR: /api/resources/TYPE/KEY1;KEY2/PLATFORM/latest and /files/NAME.\n"
           "  --port N        port to listen on (default 8080; 0 picks a free one)\n"
           "  --bind ADDRESS  address to listen on (default 127.0.0.1)\n"
           "  --cert, --key   PEM certificate and private key: serve HTTPS\n"
           "  --affinity-header NAME  request header naming a channel "
           "(default " RESOURCES_SERVER_AFFINITY_HEADER
           ")\n"
           "  --threads N     most connections served at once (default 512)\n"
           "The first line on standard output is the base URL, e.g. http://127.0.0.1:8080;\n"
           "one line per request goes to standard error.\n";
}

std::optional<ServerConfig> ServerConfig::Parse(const std::vector<std::string>& args, std::ostream& errors)
{
    ServerConfig config;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        // An argument with nothing after it ends parsing: a final "--port" is reported as a
        // missing value, a final "foo" as unexpected.
        if (i + 1 >= args.size())
        {
            errors << "resources-server: "
                   << (option.rfind("--", 0) == 0 ? "missing value for " : "unexpected ") << option << "\n";
            return std::nullopt;
        }
        // The value is consumed even when the option proves bad, so "foo bar" is reported as one
        // bad pair.
        const std::string& value = args[++i];
        long number = 0;
        // A repeated option overwrites its earlier value; an empty --affinity-header or an
        // out-of-range number drops to the error below.
        if (option == "--catalogue")
            config.catalogue = value;
        else if (option == "--bind")
            config.bindAddress = value;
        else if (option == "--cert")
            config.certificateFile = value;
        else if (option == "--key")
            config.privateKeyFile = value;
        else if (option == "--affinity-header" && !value.empty())
            config.affinityHeader = value;
        else if (option == "--port" && ParseInt(value, 0, std::numeric_limits<std::uint16_t>::max(), number))
            config.port = static_cast<std::uint16_t>(number);
        else if (option == "--threads" && ParseInt(value, 1, 4096, number))
            config.maxThreads = static_cast<int>(number);
        else
        {
            errors << "resources-server: bad option or value: " << option << " " << value << "\n";
            return std::nullopt;
        }
    }
    if (config.catalogue.empty())
    {
        errors << "resources-server: --catalogue is required\n";
        return std::nullopt;
    }
    // TLS needs both files; one without the other is refused here rather than when Start builds
    // the context.
    if (config.certificateFile.empty() != config.privateKeyFile.empty())
    {
        errors << "resources-server: --cert and --key go together\n";
        return std::nullopt;
    }
    return config;
}
}  // namespace Veltrix::ResourcesServer
