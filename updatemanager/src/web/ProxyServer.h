#pragma once

#include <string>

namespace Veltrix::UpdateManager
{
/// A proxy a request goes through: where it listens and the Basic credentials it is sent.
struct ProxyServer
{
    /// Host name or IP address (IPv6 without brackets).
    std::string host;
    unsigned short port = 0;
    /// Percent-decoded user name; empty: the proxy gets no credentials.
    std::string user;
    /// Percent-decoded password. Never part of a log line.
    std::string password;

    bool operator==(const ProxyServer& other) const
    {
        return host == other.host && port == other.port && user == other.user && password == other.password;
    }

    /// "host:port" for log lines: never the credentials.
    std::string ForLog() const { return host + ":" + std::to_string(port); }
};
}  // namespace Veltrix::UpdateManager
