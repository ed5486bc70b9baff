/*
 * Unit tests for ProxySettings, which decides from environment-style variables whether a request
 * to a host goes direct or through an HTTP proxy. Variables come from a map through the lookup
 * function the constructor takes, so the real environment is not read. Decision flattens each
 * result of For into one string, so the tables can compare the proxy address, credentials, a
 * direct decision and an invalid_argument message in the same way.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "web/ProxySettings.h"

using Veltrix::UpdateManager::ProxyServer;
using Veltrix::UpdateManager::ProxySettings;

namespace
{
using Variables = std::map<std::string, std::string>;

// The lambda captures the map by value, so the settings still work after the caller's temporary
// map is gone. A missing name gives nullopt, which differs from a variable set to an empty string.
ProxySettings SettingsOf(const Variables& variables)
{
    return ProxySettings(
        [variables](const std::string& name) -> std::optional<std::string>
        {
            const auto found = variables.find(name);
            return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
}

// "direct", "host:port", "host:port user/password", or "error: <message>".
std::string Decision(const ProxySettings& settings, bool secure, const std::string& host)
{
    try
    {
        const std::optional<ProxyServer> proxy = settings.For(secure, host);
        // An empty optional from For means the request goes direct.
        if (!proxy)
            return "direct";
        // The host is printed as stored, so an IPv6 proxy appears without brackets, as in
        // ::1:3128.
        std::string text = proxy->host + ":" + std::to_string(proxy->port);
        // Credentials are shown when either part is non-empty, so u@p:1 prints "p:1 u/" with an
        // empty password.
        if (!proxy->user.empty() || !proxy->password.empty())
            text += " " + proxy->user + "/" + proxy->password;
        return text;
    }
    catch (const std::invalid_argument& e)
    {
        // Only invalid_argument is turned into text; any other exception leaves Decision and fails
        // the test.
        return std::string("error: ") + e.what();
    }
}
}  // namespace

TEST(ProxySettings, ChoosesTheVariableAndParsesTheAddress)
{
    struct Case
    {
        const char* name;
        Variables variables;
        bool secure;
        const char* expected;
    };
    // Lookup order as the rows show it: for https, https_proxy then HTTPS_PROXY; for http, only
    // http_proxy; then all_proxy, then ALL_PROXY. The first variable that is set decides, even
    // when it is empty. A value without a scheme is accepted, and a missing port means 1080. Error
    // messages name the variable but never repeat its value, so credentials in it stay out of the
    // text.
    const Case cases[] = {
        {"nothing set", {}, true, "direct"},
        {"https_proxy for https", {{"https_proxy", "http://p:8080"}}, true, "p:8080"},
        {"https_proxy is not for http", {{"https_proxy", "http://p:8080"}}, false, "direct"},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", "p:8080"}}, true, "p:8080"},
        {"lower case wins", {{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:2"}}, true, "low:1"},
        {"http_proxy for http", {{"http_proxy", "p:3128"}}, false, "p:3128"},
        {"HTTP_PROXY is never read", {{"HTTP_PROXY", "p:3128"}}, false, "direct"},
        {"ALL_PROXY as the fallback", {{"ALL_PROXY", "all:9"}}, false, "all:9"},
        {"all_proxy before ALL_PROXY", {{"all_proxy", "low:1"}, {"ALL_PROXY", "up:2"}}, true, "low:1"},
        {"the scheme's own variable before ALL_PROXY",
         {{"https_proxy", "s:1"}, {"ALL_PROXY", "all:9"}},
         true,
         "s:1"},
        {"an empty variable means no proxy", {{"http_proxy", ""}, {"ALL_PROXY", "all:9"}}, false, "direct"},
        {"default port 1080", {{"http_proxy", "http://p"}}, false, "p:1080"},
        {"scheme letter case", {{"http_proxy", "HTTP://p:1"}}, false, "p:1"},
        {"path ignored", {{"http_proxy", "http://p:1/"}}, false, "p:1"},
        {"IPv6 proxy", {{"http_proxy", "http://[::1]:3128"}}, false, "::1:3128"},
        {"credentials percent-decoded",
         {{"http_proxy", "http://us%20er:p%40ss%3Aw@p:1"}},
         false,
         "p:1 us er/p@ss:w"},
        {"user without password", {{"https_proxy", "u@p:1"}}, true, "p:1 u/"},
        {"socks is refused",
         {{"https_proxy", "socks5://u:secret@p:1"}},
         true,
         "error: https_proxy names a proxy type that is not supported (only http:// proxies)"},
        {"a TLS proxy is refused",
         {{"ALL_PROXY", "https://p:1"}},
         false,
         "error: ALL_PROXY names a proxy type that is not supported (only http:// proxies)"},
        {"bad port, value not quoted",
         {{"http_proxy", "http://u:secret@p:99999"}},
         false,
         "error: http_proxy is not a proxy address"},
        {"no host", {{"http_proxy", "http://u:secret@:1"}}, false, "error: http_proxy names no proxy host"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The host stays example.com because no no_proxy variable is set in this table.
        EXPECT_EQ(Decision(SettingsOf(c.variables), c.secure, "example.com"), c.expected);
    }
}

TEST(ProxySettings, NoProxyListsHostsDomainsAndAddresses)
{
    struct Case
    {
        const char* noProxy;
        const char* host;
        bool bypassed;
    };
    const Case cases[] = {
        {"*", "anything.example", true},
        {"example.com", "example.com", true},
        {"example.com", "downloads.example.com", true},
        {".example.com", "example.com", true},
        {".example.com", "a.b.example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil.net", false},
        {"EXAMPLE.com.", "Downloads.Example.COM.", true},
        {"other.org, example.com ,", "example.com", true},
        {"other.org,example.com", "example.org", false},
        {"", "example.com", false},
        {"192.168.1.5", "192.168.1.5", true},
        {"2.3.4", "1.2.3.4", false},
        {"192.168.1.5", "192.168.1.50", false},
        {"10.0.0.0/8", "10.20.30.40", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"::1", "::1", true},
        {"[::1]", "::1", true},
        {"fd00::/8", "fd12::1", true},
        {"fd00::/8", "10.0.0.1", false},
        {"localhost", "127.0.0.1", false},  // loopback is proxied unless listed, as curl does
        {"example.com", "127.0.0.1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.noProxy) + " / " + c.host);
        const ProxySettings settings =
            SettingsOf({{"https_proxy", "p:1"}, {"http_proxy", "p:1"}, {"no_proxy", c.noProxy}});
        // Bypasses and For must agree: a bypassed host goes direct for both schemes, and every
        // other host gets the proxy p:1.
        EXPECT_EQ(settings.Bypasses(c.host), c.bypassed);
        EXPECT_EQ(Decision(settings, true, c.host), c.bypassed ? "direct" : "p:1");
        EXPECT_EQ(Decision(settings, false, c.host), c.bypassed ? "direct" : "p:1");
    }
}

TEST(ProxySettings, NoProxyVariableNames)
{
    // NO_PROXY is used when no_proxy is absent.
    EXPECT_TRUE(SettingsOf({{"NO_PROXY", "example.com"}}).Bypasses("example.com"));
    // The lower-case name decides when both are set, even when empty.
    EXPECT_FALSE(SettingsOf({{"no_proxy", ""}, {"NO_PROXY", "*"}}).Bypasses("example.com"));
    // A bypassed host needs no usable proxy variable.
    EXPECT_EQ(Decision(SettingsOf({{"https_proxy", "socks5://p:1"}, {"no_proxy", "*"}}), true, "example.com"),
              "direct");
}
