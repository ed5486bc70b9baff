// resources-server: answers the updater's resources queries and serves installer files
// from a catalogue folder (see docs/deployment.md).
#include <Poco/Exception.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Server.h"
#include "UpdaterVersion.h"

using Veltrix::ResourcesServer::Server;
using Veltrix::ResourcesServer::ServerConfig;

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
    {
        std::cout << ServerConfig::Usage();
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version")
    {
        std::cout << "resources-server " << UPDATER_VERSION << "\n";
        return 0;
    }
    std::optional<ServerConfig> config = ServerConfig::Parse(args, std::cerr);
    if (!config)
    {
        std::cerr << ServerConfig::Usage();
        return 2;
    }

    // Blocked before any server thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Server server(*config, std::cerr);
    try
    {
        server.Start();
    }
    catch (const Poco::Exception& e)
    {
        std::cerr << "resources-server: cannot start: " << e.displayText() << "\n";
        return 1;
    }
    // The first line is for scripts: the base URL to pass to the updater as --server.
    std::cout << server.BaseUrl() << std::endl;
    std::cerr << "resources-server: serving " << config->catalogue.string() << " at " << server.BaseUrl()
              << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    std::cerr << "resources-server: stopping" << std::endl;
    server.Stop();
    return 0;
}
