#include "web/WebRequest.h"

#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/NumberParser.h>
#include <Poco/URI.h>

#include <boost/algorithm/string/predicate.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/InertText.h"
#include "support/LogChannel.h"
#include "web/AbortableSession.h"
#include "web/BodyReader.h"
#include "web/ProxySettings.h"
#include "web/SSLContextInitializer.h"
#include "web/TransferLimits.h"
#include "web/UrlText.h"

namespace Veltrix::UpdateManager
{
namespace
{
// The status code as the server sent it. Poco keeps it in its HTTPStatus enumeration, whose range
// ends at 511, so reading a larger code through getStatus() is undefined behaviour; the status
// line that Poco writes back carries it as a plain number.
int StatusCodeOf(const Poco::Net::HTTPResponse& response)
{
    std::ostringstream head;
    response.write(head);
    std::istringstream line(head.str());
    std::string version;
    int code = 0;
    line >> version >> code;
    return code;
}

// The response head for a log line, one line per header, with the server's texts made inert.
std::string InertHead(const Poco::Net::HTTPResponse& response)
{
    std::string head = InertText(response.getVersion() + " " + std::to_string(StatusCodeOf(response)) + " " +
                                 response.getReason()) +
                       "\n";
    for (const auto& [name, value] : response)
        head += InertText(name) + ": " + InertText(value) + "\n";
    return head + "\n";
}

bool IsRedirect(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool IsSuccess(int code)
{
    return code == 200 || code == 201 || code == 202 || code == 206;
}

// Scheme, host (case-insensitive) and port: what credentials are bound to.
struct Origin
{
    bool secure = false;
    std::string host;
    unsigned short port = 0;

    bool operator==(const Origin& other) const
    {
        return secure == other.secure && port == other.port && boost::iequals(host, other.host);
    }
};

// Splits a Content-Disposition value at ";" and blanks; the extension of its "filename=" piece.
std::string ExtensionFromDisposition(const std::string& value)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : value + ";")
    {
        if (c == ';' || c == ' ' || c == '\t')
        {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        }
        else
        {
            piece += c;
        }
    }
    for (const std::string& p : pieces)
    {
        if (p.rfind("filename=", 0) != 0)
            continue;
        std::string name = p.substr(9);
        const size_t first = name.find_first_not_of('"');
        name = first == std::string::npos ? std::string()
                                          : name.substr(first, name.find_last_not_of('"') - first + 1);
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            return {};
        return name.substr(dot);
    }
    return {};
}

// A server-chosen extension is later part of a local file name: it must stay a plain suffix.
bool IsSafeExtension(const std::string& ext)
{
    return ext.find_first_of("/\\") == std::string::npos && !urltext::HasControlCharacter(ext);
}

Origin OriginOf(const std::string& url, const Poco::URI& uri)
{
    return Origin{boost::istarts_with(url, "https://"), uri.getHost(), uri.getPort()};
}

// A CR or LF would reach the wire unchanged (and could add a header or a request).
void RefuseControlCharacters(const std::string& url, const HeaderMap& headers)
{
    bool refused = urltext::HasControlCharacter(url);
    for (const auto& header : headers)
        refused = refused || urltext::HasControlCharacter(header.first) ||
                  urltext::HasControlCharacter(header.second);
    if (refused)
        throw std::invalid_argument("control character in the URL or in a header");
}

std::string WithHttpScheme(const std::string& url)
{
    if (boost::istarts_with(url, "https://") || boost::istarts_with(url, "http://"))
        return url;
    return "http://" + url;
}

// The user information of the URL first asked for, and the origin it belongs to.
struct Credentials
{
    Origin origin;
    bool given = false;
    std::string user;
    std::string password;
};

Credentials CredentialsOf(const std::string& url)
{
    const Poco::URI uri(url);
    Credentials credentials;
    credentials.origin = OriginOf(url, uri);
    const std::string& userInfo = uri.getUserInfo();
    credentials.given = !userInfo.empty();
    if (credentials.given)
    {
        const size_t colon = userInfo.find(':');
        Poco::URI::decode(userInfo.substr(0, colon), credentials.user);
        if (colon != std::string::npos)
            Poco::URI::decode(userInfo.substr(colon + 1), credentials.password);
    }
    return credentials;
}

// Authentication and the caller's headers; a server other than the credentials' own gets
// neither the URL's credentials nor an Authorization header.
void AddHeaders(Poco::Net::HTTPRequest& request, const HeaderMap& headers, const Credentials& credentials,
                bool credentialsAllowed)
{
    if (credentials.given && credentialsAllowed)
    {
        kWebLog.Log(Debug, "Authenticate with ", InertText(credentials.user));
        Poco::Net::HTTPBasicCredentials(credentials.user, credentials.password).authenticate(request);
    }
    for (const auto& header : headers)
        if (credentialsAllowed || !boost::iequals(header.first, "Authorization"))
            request.set(header.first, header.second);
}

// The address a redirect answer sends us on to; empty when the answer is no redirect or the
// redirect must not be followed (too many, https to http, another scheme), which is logged.
std::string RedirectToFollow(const Poco::Net::HTTPResponse& response, const std::string& current, bool secure,
                             int hop)
{
    if (!IsRedirect(StatusCodeOf(response)) || !response.has("Location"))
        return {};
    const std::string next = urltext::ResolveLocation(current, response.get("Location"));
    const bool toHttp = secure && !boost::istarts_with(next, "https://");
    const bool knownScheme = boost::istarts_with(next, "https://") || boost::istarts_with(next, "http://");
    if (hop < WebRequest::kMaxRedirects && !toHttp && knownScheme && !urltext::HasControlCharacter(next))
        return next;
    kWebLog.Log(Error, "Redirect to ", urltext::Redacted(next), " not followed (",
                hop >= WebRequest::kMaxRedirects ? "too many redirects" : "not an allowed scheme", ")");
    return {};
}

std::string ErrorText(const std::exception& e)
{
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&e))
        return poco->displayText();
    return e.what();
}

}  // namespace

WebRequest::WebRequest()
    : session(new AbortableSession<Poco::Net::HTTPClientSession>(abort, std::chrono::seconds(kTimeoutSeconds),
                                                                 "", static_cast<Poco::UInt16>(0))),
      buffer(kChunkSize)
{
}

WebRequest::~WebRequest()
{
    body.reset();
    delete session;
}

void WebRequest::Abort()
{
    abort.Abort();
}

void WebRequest::ClearAbort()
{
    abort.Clear();
}

Poco::Net::HTTPClientSession* WebRequest::CreateSession(bool secure, const std::string& host,
                                                        unsigned short port,
                                                        const std::optional<ProxyServer>& proxy)
{
    Poco::Net::HTTPClientSession* created;
    if (secure)
    {
        // Whoever forgot the start-up set-up must not get the library's own default context,
        // which would accept any certificate.
        static Poco::Veltrix::SSLContextInitializer* tls = new Poco::Veltrix::SSLContextInitializer();
        (void)tls;
        created = new AbortableSession<Poco::Net::HTTPSClientSession>(
            abort, std::chrono::seconds(kTimeoutSeconds), host, port,
            Poco::Net::SSLManager::instance().defaultClientContext());
    }
    else
    {
        created = new AbortableSession<Poco::Net::HTTPClientSession>(
            abort, std::chrono::seconds(kTimeoutSeconds), host, port);
    }
    // Set even for a direct session, so that a process-wide default of the library never applies.
    Poco::Net::HTTPClientSession::ProxyConfig config;
    if (proxy)
    {
        config.host = proxy->host;
        config.port = proxy->port;
        config.username = proxy->user;
        config.password = proxy->password;
        // The library would otherwise send empty Basic credentials, which a proxy takes as wrong ones.
        config.authMethod = proxy->user.empty() ? Poco::Net::HTTPClientSession::PROXY_AUTH_NONE
                                                : Poco::Net::HTTPClientSession::PROXY_AUTH_HTTP_BASIC;
    }
    created->setProxyConfig(config);
    const Poco::Timespan timeout(kTimeoutSeconds, 0);
    created->setTimeout(timeout, timeout, timeout);
    created->setKeepAlive(true);
    return created;
}

void WebRequest::UseSession(bool secure, const std::string& host, unsigned short port,
                            const std::optional<ProxyServer>& proxy)
{
    const bool isSecure = dynamic_cast<Poco::Net::HTTPSClientSession*>(session) != nullptr;
    if (isSecure == secure && session->getHost() == host && session->getPort() == port &&
        sessionProxy == proxy)
        return;
    Poco::Net::HTTPClientSession* created = CreateSession(secure, host, port, proxy);
    delete session;
    session = created;
    sessionProxy = proxy;
}

void WebRequest::Send(const std::string& url, const HeaderMap& headers)
{
    BeginRequest();
    // The proxy of the hop under way, for the error line.
    std::optional<ProxyServer> hopProxy;
    try
    {
        RefuseControlCharacters(url, headers);
        if (abort.Aborted())
            throw std::runtime_error("the transfer was stopped");
        std::string current = WithHttpScheme(url);
        const Credentials credentials = CredentialsOf(current);
        const ProxySettings proxies = ProxySettings::FromEnvironment();
        for (int hop = 0;; ++hop)
        {
            const Poco::URI uri(current);
            const Origin origin = OriginOf(current, uri);
            if (origin.host.empty())
                throw std::invalid_argument("no host in the URL");
            extension = urltext::ExtensionFromPath(uri.getPath());
            // Decided again for every hop: a redirect may lead to a host that no_proxy names.
            hopProxy.reset();
            hopProxy = proxies.For(origin.secure, origin.host);
            UseSession(origin.secure, origin.host, origin.port, hopProxy);

            const std::string target = urltext::RequestTarget(current);
            kWebLog.Log(Info, "Request URI: ", target);
            if (hopProxy)
                kWebLog.Log(Info, "Through proxy ", hopProxy->ForLog());
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target,
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            AddHeaders(request, headers, credentials, origin == credentials.origin);
            if (rangeStart > 0)
                request.set("Range", "bytes=" + std::to_string(rangeStart.load()) + "-");

            Poco::Net::HTTPResponse response;
            if (!Exchange(request, response))
                return;
            const std::string next = RedirectToFollow(response, current, origin.secure, hop);
            if (next.empty())
            {
                Evaluate(response, target);
                return;
            }
            DropRedirectBody(response);
            current = next;
        }
    }
    catch (const std::exception& e)
    {
        DropConnection();
        kWebLog.Log(Error, "Error connecting to ", urltext::Redacted(url), ": ", InertText(ErrorText(e)),
                    hopProxy ? " (through proxy " + hopProxy->ForLog() + ")" : std::string());
    }
}

void WebRequest::BeginRequest()
{
    status = RequestStatus::Pending;
    responseCode = 0;
    progress = 0.0;
    bytesRead = 0;
    resourceTotal = -1;
    tooLarge = false;
    if (body)
    {
        // The previous body was not read to its end: its rest must not be taken for the next head.
        body.reset();
        ResetConnection();
    }
}

bool WebRequest::Exchange(Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response)
{
    session->sendRequest(request);
    std::istream& stream = session->receiveResponse(response);
    if (stream.fail())
    {
        DropConnection();
        kWebLog.Log(Error, "Connection failed.");
        return false;
    }
    kWebLog.Log(Debug, "Response Header: ", [&](std::ostream& s) { s << InertHead(response); });
    // Only a proxy answers 407: the request never reached the server, as when the proxy is down.
    if (sessionProxy && StatusCodeOf(response) == 407)
        throw std::runtime_error("the proxy refused the request: 407 " + response.getReason());
    return true;
}

void WebRequest::DropRedirectBody(const Poco::Net::HTTPResponse& response)
{
    // Keep the connection usable: a redirect's body is short, anything longer is dropped.
    std::ostringstream ignored;
    ReadShortBody(response, ignored);
    tooLarge = false;
    bytesRead = 0;
    written = 0;
    if (status == RequestStatus::ConnectionFailed || abort.Aborted())
        throw std::runtime_error("the redirect was not followed in time");
    status = RequestStatus::Pending;
}

void WebRequest::ReadShortBody(const Poco::Net::HTTPResponse& response, std::ostream& out)
{
    const int64_t limit = maxBodyBytes;
    maxBodyBytes = TransferLimits::kMaxErrorBodyBytes;
    StartBody(response, StatusCodeOf(response));
    while (HasMoreData())
        ReadChunk(out);
    maxBodyBytes = limit;
}

void WebRequest::DropConnection()
{
    success = false;
    body.reset();
    ResetConnection();
    status = RequestStatus::ConnectionFailed;
}

void WebRequest::ResetConnection()
{
    abort.Withdraw();
    session->reset();
}

void WebRequest::Evaluate(Poco::Net::HTTPResponse& response, const std::string& target)
{
    const auto lengthHeader = response.find("Content-Length");
    int64_t length = -1;
    if (lengthHeader != response.end() && !lengthHeader->second.empty())
    {
        length = Poco::NumberParser::parse64(lengthHeader->second);
        if (length < 0)
            throw std::invalid_argument("negative Content-Length");
    }
    contentLength = length;
    if (length == -1)
        kWebLog.Log(Warning, "ContentLength not found in response of request ", target);

    const int code = StatusCodeOf(response);
    responseCode = code;
    success = IsSuccess(code);
    if (code == 200 && length >= 0)
        resourceTotal = length;
    if (code == 206 && !CheckContentRange(response))
    {
        success = false;
        status = RequestStatus::Failed;
        body.reset();
        ResetConnection();
        return;
    }

    if (code == 416)
    {
        const std::string& range = response.get("Content-Range");  // missing: NotFoundException
        const size_t slash = range.rfind('/');
        if (!range.empty() && slash != std::string::npos)
        {
            Poco::UInt64 total = 0;
            if (Poco::NumberParser::tryParseUnsigned64(range.substr(slash + 1), total))
            {
                resourceTotal = static_cast<int64_t>(total);
                contentLength = static_cast<int64_t>(total) - rangeStart;
                success = contentLength == 0;
            }
            else
            {
                kWebLog.Log(Error, "Bad response header: Content-Range: ", InertText(range));
                status = RequestStatus::Failed;
            }
        }
        if (success)
        {
            // The caller holds the whole resource: the 416 page is no part of it.
            ResetConnection();
            status = RequestStatus::Complete;
            UpdateProgress();
            return;
        }
    }

    if (!success)
    {
        ReadFailedBody(response, target);
        return;
    }

    if (const auto disposition = response.find("Content-Disposition"); disposition != response.end())
    {
        const std::string named = ExtensionFromDisposition(disposition->second);
        if (!named.empty() && IsSafeExtension(named))
            extension = named;
    }
    StartBody(response, code);
    UpdateProgress();
}

void WebRequest::ReadFailedBody(Poco::Net::HTTPResponse& response, const std::string& target)
{
    std::ostringstream text;
    ReadShortBody(response, text);
    if (tooLarge)
        kWebLog.Log(Error, "The error answer to ", target, " is larger than ",
                    TransferLimits::kMaxErrorBodyBytes, " bytes; the rest is not read");
    tooLarge = false;
    status = RequestStatus::Failed;
    kWebLog.Log(Error, "Request ", target, " failed,\n  response:\n", InertHead(response),
                InertText(text.str()));
}

bool WebRequest::CheckContentRange(const Poco::Net::HTTPResponse& response)
{
    // "bytes FIRST-LAST/TOTAL", TOTAL possibly "*".
    const std::string range = response.get("Content-Range", "");
    const size_t dash = range.find('-');
    const size_t slash = range.find('/');
    Poco::UInt64 first = 0;
    const bool parsed = range.rfind("bytes ", 0) == 0 && dash != std::string::npos &&
                        slash != std::string::npos && dash < slash &&
                        Poco::NumberParser::tryParseUnsigned64(range.substr(6, dash - 6), first);
    if (!parsed || static_cast<int64_t>(first) != rangeStart)
    {
        kWebLog.Log(Error, "Refused a partial answer that does not start at byte ", rangeStart.load(),
                    " (Content-Range: ", InertText(range), ")");
        return false;
    }
    Poco::UInt64 total = 0;
    if (Poco::NumberParser::tryParseUnsigned64(range.substr(slash + 1), total))
        resourceTotal = static_cast<int64_t>(total);
    return true;
}
}  // namespace Veltrix::UpdateManager
