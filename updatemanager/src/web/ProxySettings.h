#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "web/ProxyServer.h"

namespace Veltrix::UpdateManager
{
/// Which proxy a request uses, from the environment variables curl reads and with curl's rules:
/// - https URLs: `https_proxy`, else `HTTPS_PROXY`; http URLs: `http_proxy` only (the upper-case
///   name is what a CGI program gets from a client's "Proxy:" header, so it is never trusted);
///   neither set: `all_proxy`, else `ALL_PROXY`. The first variable that is set decides, and an
///   empty one means no proxy.
/// - A proxy is written `[http://][user[:password]@]host[:port]`; the port defaults to 1080, user
///   and password are percent-decoded. Other schemes (socks, https) are refused, never bypassed.
/// - `no_proxy`, else `NO_PROXY`: entries separated by commas (blanks around them ignored). `*`
///   bypasses every host; a name matches itself and every name below it, with or without a
///   leading dot ("example.com" and ".example.com" both match "a.example.com"); an IP address
///   matches that address only, an address with "/bits" a whole network. Letter case and a
///   trailing dot do not matter. Loopback hosts are not bypassed unless listed.
class ProxySettings
{
public:
    /// Answers the value of an environment variable; nullopt when it is not set.
    using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

    /// Reads the variables through `lookup`, once.
    explicit ProxySettings(const Lookup& lookup);

    /// The settings of this process's environment, read now.
    static ProxySettings FromEnvironment();

    /// The proxy for a request to `host` (as in the URL, IPv6 without brackets) over https when
    /// `secure`, else http; nullopt: connect directly. Throws std::invalid_argument, naming the
    /// variable but not its value, when the variable that applies is not a usable proxy address.
    std::optional<ProxyServer> For(bool secure, const std::string& host) const;

    /// Whether `no_proxy` says `host` is reached directly.
    bool Bypasses(const std::string& host) const;

private:
    // The variable that decides for one scheme; `name` empty when none is set.
    struct Choice
    {
        std::string name;
        std::string value;
    };

    static Choice Pick(const Lookup& lookup, const std::vector<std::string>& names);

    Choice https;
    Choice http;
    std::vector<std::string> noProxy;
};
}  // namespace Veltrix::UpdateManager
