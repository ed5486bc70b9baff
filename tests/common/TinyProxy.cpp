/*
 * Runs the installed tinyproxy as a foreground child (-d) from a configuration written to a
 * temporary folder, retrying with a newly probed port when a start fails. Readiness is read from
 * tinyproxy's log file, and Requests() parses the same log for request lines. Log() joins that
 * file with what the running process printed and what stopped ones printed, so output survives
 * StopProcess().
 */
#include "common/TinyProxy.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/Eventually.h"
#include "common/ScriptedHttpServer.h"

namespace testcommon
{
namespace
{
const char* const kTinyProxy = "/usr/bin/tinyproxy";
// Log lines for received requests contain this text, and the request line itself follows the next
// "): " after it.
const char* const kRequestMark = "]: Request (file descriptor ";
}  // namespace

bool TinyProxy::Available()
{
    return ::access(kTinyProxy, X_OK) == 0;
}

TinyProxy::TinyProxy(const std::string& extraConfig)
{
    // The port is free when probed but may be taken before tinyproxy binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (Start(extraConfig))
            return;
    throw std::runtime_error("tinyproxy did not start:\n" + Log());
}

TinyProxy::~TinyProxy()
{
    StopProcess();
}

bool TinyProxy::Start(const std::string& extraConfig)
{
    // A fresh port for each attempt, since the one from a failed attempt may be held by another
    // process.
    port = ClosedPort();
    std::ofstream conf(folder.File("tinyproxy.conf"), std::ios::trunc);
    conf << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
         << "LogFile \"" << folder.File("tinyproxy.log") << "\"\nLogLevel Info\n"
         << "Allow 127.0.0.1\n"
         << extraConfig << "\n";
    conf.close();
    // The old log is deleted so an earlier attempt's "Accepting connections" cannot pass as
    // readiness for this one.
    std::remove(folder.File("tinyproxy.log").c_str());

    process = std::make_unique<BackgroundProcess>(
        kTinyProxy, std::vector<std::string>{"-d", "-c", folder.File("tinyproxy.conf")});

    // tinyproxy logs this line once its socket listens; a taken port ends the process instead.
    if (Eventually(
            [this]
            { return !process->Running() || Log().find("Accepting connections") != std::string::npos; },
            std::chrono::seconds(20)) &&
        process->Running())
        return true;
    StopProcess();
    return false;
}

void TinyProxy::StopProcess()
{
    if (!process)
        return;
    // SIGTERM, then Wait, so the process's output is complete before it is kept in stoppedOutput.
    process->Signal(SIGTERM);
    process->Wait();
    stoppedOutput += process->Out() + process->Err();
    process.reset();
}

std::string TinyProxy::Url() const
{
    return "http://127.0.0.1:" + std::to_string(port);
}

std::vector<std::string> TinyProxy::Requests() const
{
    std::vector<std::string> requests;
    std::istringstream log(Log());
    std::string line;
    while (std::getline(log, line))
    {
        const size_t mark = line.find(kRequestMark);
        if (mark == std::string::npos)
            continue;
        const size_t text = line.find("): ", mark);
        if (text != std::string::npos)
            requests.push_back(line.substr(text + 3));
    }
    return requests;
}

void UnsetProxyVariables(ScopedEnv& env)
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        env.Set(name, std::nullopt);
}

std::string TinyProxy::Log() const
{
    const std::string printed = stoppedOutput + (process ? process->Out() + process->Err() : std::string());
    return TempDir::Read(folder.File("tinyproxy.log")) + printed;
}
}  // namespace testcommon
