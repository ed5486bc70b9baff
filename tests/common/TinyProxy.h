#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/BackgroundProcess.h"
#include "common/ScopedEnv.h"
#include "common/TempDir.h"

namespace testcommon
{
/// tinyproxy started from its own configuration in a temporary folder, listening on 127.0.0.1 on
/// a free port and accepting clients from 127.0.0.1 only. It forwards plain requests and opens
/// CONNECT tunnels to any port unless the extra configuration says otherwise. Stopped by the
/// destructor.
///
///   TinyProxy proxy("BasicAuth user secret");
///   env.Set("http_proxy", proxy.Url());
///   ... EXPECT_EQ(proxy.Requests().size(), 1u);
class TinyProxy
{
public:
    /// `extraConfig`: configuration lines added at the end (BasicAuth, ConnectPort, ...).
    explicit TinyProxy(const std::string& extraConfig = "");
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    /// False when no tinyproxy binary is installed (tests then skip).
    static bool Available();

    unsigned short Port() const { return port; }
    /// "http://127.0.0.1:PORT", what a proxy variable holds.
    std::string Url() const;
    /// The request lines the proxy received so far, in order ("GET http://h:p/x HTTP/1.1",
    /// "CONNECT h:p HTTP/1.1"), refused ones included.
    std::vector<std::string> Requests() const;
    /// The proxy's log and what it printed, for failure messages.
    std::string Log() const;

private:
    bool Start(const std::string& extraConfig);
    void StopProcess();

    TempDir folder{"updater-tinyproxy"};
    unsigned short port = 0;
    std::unique_ptr<BackgroundProcess> process;
    // What a stopped process printed (a configuration error), kept for Log().
    std::string stoppedOutput;
};

/// Unsets every variable that chooses a proxy (both letter cases of http_proxy, https_proxy,
/// all_proxy and no_proxy) for the lifetime of `env`, so a test starts from direct connections.
void UnsetProxyVariables(ScopedEnv& env);
}  // namespace testcommon
