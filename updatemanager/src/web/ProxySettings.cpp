/*
 * Chooses the proxy for a request from proxy environment variables. Through a lookup callback, the
 * constructor picks one variable for https and one for http by precedence, and splits no_proxy
 * into normalised entries. For checks the host against those entries with Matches. It parses the
 * chosen value into a ProxyServer only when a proxy will be used, so a malformed value throws only
 * for such a request.
 */
#include "web/ProxySettings.h"

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/NumberParser.h>
#include <Poco/URI.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cstdlib>
#include <stdexcept>

#include "web/UrlText.h"

namespace Veltrix::UpdateManager
{
namespace
{
// curl's default when a proxy address names no port.
const unsigned short kDefaultProxyPort = 1080;

// Host names compare without letter case, brackets or a trailing dot (the root label).
std::string Normalised(std::string name)
{
    // " Example.COM. " becomes "example.com", and "[::1]" becomes "::1".
    boost::algorithm::trim(name);
    boost::algorithm::to_lower(name);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> entries;
    std::string entry;
    // The appended comma flushes the last entry. Empty entries, as in "a,,b" or after a trailing
    // comma, are dropped once normalised.
    for (char c : list + ",")
    {
        if (c == ',')
        {
            entry = Normalised(entry);
            if (!entry.empty())
                entries.push_back(entry);
            entry.clear();
        }
        else
        {
            entry += c;
        }
    }
    return entries;
}

// "address/bits" against an address of the same family.
bool InNetwork(const std::string& entry, const Poco::Net::IPAddress& address)
{
    const size_t slash = entry.find('/');
    Poco::Net::IPAddress network;
    unsigned bits = 0;
    // A parse failure, a family mismatch, or a prefix longer than the address (over 32 bits for
    // IPv4) makes the entry match nothing.
    if (!Poco::Net::IPAddress::tryParse(entry.substr(0, slash), network) ||
        !Poco::NumberParser::tryParseUnsigned(entry.substr(slash + 1), bits) ||
        network.family() != address.family() || bits > network.length() * 8)
        return false;
    const Poco::Net::IPAddress mask(bits, network.family());
    return (address & mask) == (network & mask);
}

bool Matches(const std::string& entry, const std::string& host)
{
    if (entry == "*")
        return true;
    Poco::Net::IPAddress hostAddress;
    if (Poco::Net::IPAddress::tryParse(host, hostAddress))
    {
        // An address is never a "suffix" of another: 1.2.3.4 must not match 11.2.3.4.
        if (entry.find('/') != std::string::npos)
            return InNetwork(entry, hostAddress);
        Poco::Net::IPAddress entryAddress;
        return Poco::Net::IPAddress::tryParse(entry, entryAddress) && entryAddress == hostAddress;
    }
    // A leading dot is ignored, so ".example.com" and "example.com" both match "example.com" and
    // "a.example.com". Neither matches "badexample.com", because the suffix test adds the dot.
    const std::string domain = entry.front() == '.' ? entry.substr(1) : entry;
    if (domain.empty())
        return false;
    return host == domain || boost::algorithm::ends_with(host, "." + domain);
}

ProxyServer Parse(const std::string& name, const std::string& value)
{
    const std::string text = boost::algorithm::trim_copy(value);
    const bool hasScheme = text.find("://") != std::string::npos;
    if (hasScheme && !boost::algorithm::istarts_with(text, "http://"))
        throw std::invalid_argument(name +
                                    " names a proxy type that is not supported (only http:// proxies)");
    if (urltext::HasControlCharacter(text))
        throw std::invalid_argument(name + " holds a control character");
    ProxyServer proxy;
    try
    {
        // The library's messages may quote parts of the value, which can hold a password.
        const Poco::URI uri(hasScheme ? text : "http://" + text);
        proxy.host = uri.getHost();
        proxy.port = uri.getSpecifiedPort() != 0 ? uri.getSpecifiedPort() : kDefaultProxyPort;
        const std::string& userInfo = uri.getUserInfo();
        // Only the first colon splits the user from the password, so the password may itself hold
        // colons. Both halves go through URI::decode.
        const size_t colon = userInfo.find(':');
        Poco::URI::decode(userInfo.substr(0, colon), proxy.user);
        if (colon != std::string::npos)
            Poco::URI::decode(userInfo.substr(colon + 1), proxy.password);
    }
    catch (const Poco::Exception&)
    {
        throw std::invalid_argument(name + " is not a proxy address");
    }
    if (proxy.host.empty())
        throw std::invalid_argument(name + " names no proxy host");
    return proxy;
}
}  // namespace

// all_proxy is the fallback for both schemes. https_proxy is accepted in either letter case, but
// http_proxy only in lower case.
ProxySettings::ProxySettings(const Lookup& lookup)
    : https(Pick(lookup, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})),
      http(Pick(lookup, {"http_proxy", "all_proxy", "ALL_PROXY"}))
{
    // Only the first spelling present counts, even when empty, so an empty no_proxy hides
    // NO_PROXY.
    const Choice exceptions = Pick(lookup, {"no_proxy", "NO_PROXY"});
    noProxy = SplitList(exceptions.value);
}

ProxySettings ProxySettings::FromEnvironment()
{
    return ProxySettings(
        [](const std::string& name) -> std::optional<std::string>
        {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
}

ProxySettings::Choice ProxySettings::Pick(const Lookup& lookup, const std::vector<std::string>& names)
{
    // The first name present wins even with an empty value, which then means no proxy for that
    // scheme instead of falling through to the next name.
    for (const std::string& name : names)
        if (std::optional<std::string> value = lookup(name))
            return {name, *value};
    return {};
}

std::optional<ProxyServer> ProxySettings::For(bool secure, const std::string& host) const
{
    const Choice& choice = secure ? https : http;
    // Bypass is checked before parsing, so a host on the no_proxy list never raises an error from
    // a malformed proxy value.
    if (boost::algorithm::trim_copy(choice.value).empty() || Bypasses(host))
        return std::nullopt;
    return Parse(choice.name, choice.value);
}

bool ProxySettings::Bypasses(const std::string& host) const
{
    const std::string name = Normalised(host);
    for (const std::string& entry : noProxy)
        if (Matches(entry, name))
            return true;
    return false;
}
}  // namespace Veltrix::UpdateManager
