#include <gtest/gtest.h>

#include "FetchResult.h"
#include "common/LogCapture.h"
#include "common/ScriptedHttpServer.h"
#include "web/WebRequest.h"

using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using Veltrix::UpdateManager::HeaderMap;
using Veltrix::UpdateManager::RequestStatus;
using Veltrix::UpdateManager::WebRequest;
using webtest::Fetch;
using webtest::Name;

namespace
{
ScriptedReply Cut(std::string body, long long after, bool withLength = true)
{
    ScriptedReply reply = ScriptedReply::Ok(std::move(body));
    reply.cutAfter = after;
    reply.sendContentLength = withLength;
    return reply;
}

ScriptedReply NoLength(std::string body)
{
    ScriptedReply reply = ScriptedReply::Ok(std::move(body));
    reply.sendContentLength = false;
    return reply;
}
}  // namespace

TEST(WebRequest, ResponseEvaluation)
{
    struct Case
    {
        const char* name;
        const char* path;
        int64_t rangeStart;
        ScriptedReply reply;
        bool success;
        RequestStatus status;
        int64_t contentLength;
        const char* body;
        const char* extension;
        const char* logged;  // a text some log line must hold, or ""
    };
    const Case cases[] = {
        {"complete body", "/f/setup.exe", 0, ScriptedReply::Ok("0123456789"), true, RequestStatus::Complete,
         10, "0123456789", ".exe", "Request URI: /f/setup.exe"},
        {"201 is a success", "/f", 0, ScriptedReply::Status(201, "ab"), true, RequestStatus::Complete, 2,
         "ab", "", ""},
        {"no Content-Length", "/f/a.zip", 0, NoLength("abc"), true, RequestStatus::Complete, -1, "abc",
         ".zip", "ContentLength not found in response of request /f/a.zip"},
        {"cut after 4 of 10", "/f", 0, Cut("0123456789", 4), true, RequestStatus::Interrupted, 10, "0123", "",
         ""},
        {"cut at 0 of 10", "/f", 0, Cut("0123456789", 0), true, RequestStatus::Interrupted, 10, "", "", ""},
        {"chunked with an extension and a trailer", "/f", 0,
         NoLength("3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nX-Sum: 5\r\n\r\n")
             .Header("Transfer-Encoding", "chunked"),
         true, RequestStatus::Complete, -1, "abcde", "", ""},
        {"chunked with a chunk size that is no number", "/f", 0,
         NoLength("3\r\nabc\r\nzz\r\nmore\r\n0\r\n\r\n").Header("Transfer-Encoding", "chunked"), true,
         RequestStatus::Interrupted, -1, "abc", "", ""},
        {"404", "/missing", 0, ScriptedReply::Status(404, "not here"), false, RequestStatus::Failed, 8, "",
         "", "Request /missing failed,\n  response:\nHTTP/1.1 404 Not Found"},
        {"500", "/f", 0, ScriptedReply::Status(500, "boom"), false, RequestStatus::Failed, 4, "", "", "boom"},
        {"206 taken as it is", "/f", 1000,
         ScriptedReply::Status(206, "rest").Header("Content-Range", "bytes 1000-1003/1004"), true,
         RequestStatus::Complete, 4, "rest", "", ""},
        {"200 to a ranged request", "/f", 1000, ScriptedReply::Ok("whole"), true, RequestStatus::Complete, 5,
         "whole", "", ""},
        {"416, caller holds it all", "/f", 1000,
         ScriptedReply::Status(416, "<html>range</html>").Header("Content-Range", "bytes */1000"), true,
         RequestStatus::Complete, 0, "", "", ""},
        {"416, resource is larger", "/f", 1000,
         ScriptedReply::Status(416).Header("Content-Range", "bytes */1500"), false, RequestStatus::Failed,
         500, "", "", "Request /f failed"},
        {"416 without Content-Range", "/f", 1000, ScriptedReply::Status(416), false,
         RequestStatus::ConnectionFailed, 0, "", "", "Error connecting to http://"},
        {"416 with a bad total", "/f", 1000,
         ScriptedReply::Status(416).Header("Content-Range", "bytes */lots"), false, RequestStatus::Failed, 0,
         "", "", "Bad response header: Content-Range: bytes */lots"},
        {"Content-Length not a number", "/f", 0, ScriptedReply::Ok("x").Header("Content-Length", "ten"),
         false, RequestStatus::ConnectionFailed, 0, "", "", "Error connecting to http://"},
        {"redirect without Location", "/f", 0, ScriptedReply::Status(302, "not the file"), false,
         RequestStatus::Failed, 12, "", "", "Request /f failed"},
        {"quoted file name", "/download/latest", 0,
         ScriptedReply::Ok("x").Header("Content-Disposition", "attachment; filename=\"setup-1.2.exe\""), true,
         RequestStatus::Complete, 1, "x", ".exe", ""},
        {"bare file name", "/download/a.bin", 0,
         ScriptedReply::Ok("x").Header("Content-Disposition", "attachment;filename=setup.msi"), true,
         RequestStatus::Complete, 1, "x", ".msi", ""},
        {"file name cut at a blank", "/download/a.bin", 0,
         ScriptedReply::Ok("x").Header("Content-Disposition", "attachment; filename=\"my setup.exe\""), true,
         RequestStatus::Complete, 1, "x", ".bin", ""},
        {"file name that would leave the folder", "/download/a.bin", 0,
         ScriptedReply::Ok("x").Header("Content-Disposition", "attachment; filename=\"a./../../x\""), true,
         RequestStatus::Complete, 1, "x", ".bin", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testcommon::LogCapture log;
        ScriptedHttpServer server;
        server.Push(c.reply);
        WebRequest request;
        request.rangeStart = c.rangeStart;
        const webtest::FetchResult result = Fetch(request, server.Url(c.path));
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(Name(result.status), Name(c.status));
        if (c.status != RequestStatus::ConnectionFailed)
        {
            EXPECT_EQ(result.contentLength, c.contentLength);
        }
        EXPECT_EQ(result.body, c.body);
        if (c.success)
        {
            EXPECT_EQ(request.bytesRead, static_cast<int64_t>(result.body.size()));
        }
        EXPECT_EQ(request.extension, c.extension);
        if (*c.logged != '\0')
        {
            EXPECT_EQ(log.Count(c.logged), 1u) << log.Text();
        }
    }
}

TEST(WebRequest, RequestLineAndHeadersAsSent)
{
    struct Case
    {
        const char* path;
        int64_t rangeStart;
        HeaderMap headers;
        const char* requestLine;
        const char* range;  // expected Range value, "" for none
    };
    const Case cases[] = {
        {"/api/resources/soft/A;B/windows/latest",
         0,
         {},
         "GET /api/resources/soft/A%3BB/windows/latest HTTP/1.1",
         ""},
        {"/cdn/setup.exe?X-Sig=ab%2Bcd%3D&e=1",
         0,
         {},
         "GET /cdn/setup.exe?X-Sig=ab%2Bcd%3D&e=1 HTTP/1.1",
         ""},
        {"/a b", 1000, {}, "GET /a%20b HTTP/1.1", "bytes=1000-"},
        {"", 1, {{"X-Updater-Affinity", "beta"}}, "GET / HTTP/1.1", "bytes=1-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ScriptedHttpServer server;
        server.Push(ScriptedReply::Ok("ok"));
        WebRequest request;
        request.rangeStart = c.rangeStart;
        Fetch(request, server.Url(c.path), c.headers);
        ASSERT_EQ(server.Requests().size(), 1u);
        const testcommon::RecordedRequest sent = server.Requests()[0];
        EXPECT_EQ(sent.requestLine, c.requestLine);
        EXPECT_EQ(sent.HasHeader("Range"), *c.range != '\0');
        EXPECT_EQ(sent.Header("Range"), c.range);
        for (const auto& header : c.headers)
            EXPECT_EQ(sent.Header(header.first), header.second);
        EXPECT_FALSE(sent.HasHeader("Authorization"));
    }
}

TEST(WebRequest, UserInformationBecomesBasicAuthenticationWithoutLoggingThePassword)
{
    testcommon::LogCapture log;
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Ok("ok"));
    WebRequest request;
    const std::string url = "http://alice:s3cr%40t@127.0.0.1:" + std::to_string(server.Port()) + "/x";
    Fetch(request, url);
    EXPECT_EQ(request.status, RequestStatus::Complete);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic YWxpY2U6czNjckB0");  // alice:s3cr@t
    EXPECT_EQ(log.Count("Authenticate with alice"), 1u);

    const std::string closed =
        "http://alice:s3cr%40t@127.0.0.1:" + std::to_string(testcommon::ClosedPort()) + "/x";
    Fetch(request, closed);
    EXPECT_EQ(request.status, RequestStatus::ConnectionFailed);
    EXPECT_EQ(log.Count("Error connecting to http://alice:***@127.0.0.1:"), 1u) << log.Text();
    EXPECT_EQ(log.Count("s3cr"), 0u) << log.Text();
}

TEST(WebRequest, RefusedBeforeAnythingIsSent)
{
    struct Case
    {
        const char* name;
        std::string path;
        HeaderMap headers;
    };
    const Case cases[] = {
        {"CR LF in the query", "/x?a=1\r\nX-Evil: 1", {}},
        {"LF in the path", "/x\n", {}},
        {"other control character", std::string("/x\x01y"), {}},
        {"DEL", "/x\x7f", {}},
        {"CR LF in a header value", "/x", {{"X-Updater-Affinity", "beta\r\nX-Evil: 1"}}},
        {"LF in a header name", "/x", {{"X-A\nB", "1"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testcommon::LogCapture log;
        ScriptedHttpServer server;
        WebRequest request;
        request.Send(server.Url(c.path), c.headers);
        EXPECT_FALSE(request.success);
        EXPECT_EQ(request.status, RequestStatus::ConnectionFailed);
        EXPECT_EQ(log.Count("web", "error", "Error connecting to http://127.0.0.1:"), 1u) << log.Text();
        EXPECT_EQ(log.Text().find('\r'), std::string::npos);
        server.Stop();
        EXPECT_EQ(server.Connections(), 0);
    }
}

TEST(WebRequest, UnusableUrlsAreConnectionFailures)
{
    const std::string urls[] = {"http://[::1", "http://127.0.0.1:99999/x", "http:///x",
                                "http://127.0.0.1:" + std::to_string(testcommon::ClosedPort()) + "/x"};
    for (const std::string& url : urls)
    {
        SCOPED_TRACE(url);
        testcommon::LogCapture log;
        WebRequest request;
        request.Send(url, {});
        EXPECT_FALSE(request.success);
        EXPECT_EQ(request.status, RequestStatus::ConnectionFailed);
        EXPECT_EQ(log.Count("web", "error", "Error connecting to " + url + ": "), 1u) << log.Text();
        EXPECT_FALSE(request.HasMoreData());
    }
}

TEST(WebRequest, UrlWithoutSchemeGoesOutOverPlainHttp)
{
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Ok("plain"));
    WebRequest request;
    EXPECT_EQ(Fetch(request, "127.0.0.1:" + std::to_string(server.Port()) + "/x").body, "plain");
}

TEST(WebRequest, OneSessionPerSchemeHostAndPort)
{
    ScriptedHttpServer first;
    ScriptedHttpServer second;
    for (int i = 0; i < 3; ++i)
        first.Push(ScriptedReply::Ok("one"));
    second.Push(ScriptedReply::Ok("two"));
    WebRequest request;
    EXPECT_EQ(Fetch(request, first.Url("/a")).body, "one");
    EXPECT_EQ(Fetch(request, first.Url("/b")).body, "one");
    EXPECT_EQ(first.Connections(), 1);  // kept alive
    EXPECT_EQ(Fetch(request, second.Url("/c")).body, "two");
    EXPECT_EQ(Fetch(request, first.Url("/d")).body, "one");
    EXPECT_EQ(first.Connections(), 2);  // the other port replaced the session
    EXPECT_EQ(second.Connections(), 1);
}

TEST(WebRequest, BodyLeftUnreadDoesNotSpoilTheNextRequest)
{
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Ok(std::string(100000, 'a')));
    server.Push(ScriptedReply::Ok("second"));
    server.Push(ScriptedReply::Status(416, "<html>long enough</html>").Header("Content-Range", "bytes */5"));
    server.Push(ScriptedReply::Ok("fourth"));
    WebRequest request;
    request.Send(server.Url("/big"), {});
    ASSERT_TRUE(request.success);
    EXPECT_EQ(Fetch(request, server.Url("/second")).body, "second");

    request.rangeStart = 5;
    EXPECT_TRUE(Fetch(request, server.Url("/whole")).success);
    request.rangeStart = 0;
    EXPECT_EQ(Fetch(request, server.Url("/fourth")).body, "fourth");
}

TEST(WebRequest, ChunkedBodiesEndAtTheirLastChunkAndKeepTheConnection)
{
    ScriptedHttpServer server;
    for (size_t size : {8192u * 2, 100u, 0u})
    {
        ScriptedReply reply = ScriptedReply::Ok(std::string(size, 'c'));
        reply.chunked = true;
        reply.chunkSize = 8192;
        server.Push(reply);
    }
    WebRequest request;
    for (size_t size : {8192u * 2, 100u, 0u})
    {
        SCOPED_TRACE(size);
        const webtest::FetchResult result = Fetch(request, server.Url("/f"));
        EXPECT_EQ(result.status, RequestStatus::Complete);
        EXPECT_EQ(result.body.size(), size);
    }
    for (const auto& sent : server.Requests())
        EXPECT_EQ(sent.connection, 0);
}

TEST(WebRequest, ProgressIsTheShareOfTheWholeFileWritten)
{
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Status(206, std::string(30000, 'b'))
                    .Header("Content-Range", "bytes 10000-39999/40000"));
    WebRequest request;
    request.rangeStart = 10000;
    request.Send(server.Url("/f"), {});
    std::ostringstream file;
    file << std::string(10000, 'a');  // the partial file already on disk
    int64_t total = 10000;
    while (request.HasMoreData())
    {
        // A read hands over what has arrived, at most one chunk; 0 only when the body ends.
        const int64_t n = request.ReadChunk(file);
        EXPECT_LE(n, WebRequest::kChunkSize);
        total += n;
        EXPECT_DOUBLE_EQ(request.progress, static_cast<double>(total) / 40000.0);
    }
    EXPECT_EQ(request.status, RequestStatus::Complete);
    EXPECT_EQ(request.written, 40000);
    EXPECT_EQ(request.bytesRead, 30000);
    EXPECT_DOUBLE_EQ(request.progress, 1.0);
}

TEST(WebRequest, RedirectsAreFollowedForTheSameGet)
{
    for (int code : {301, 302, 303, 307, 308})
    {
        SCOPED_TRACE(code);
        ScriptedHttpServer server;
        server.Push(ScriptedReply::Redirect(code, "/files/setup.exe"));
        server.Push(ScriptedReply::Status(206, "payload").Header("Content-Range", "bytes 7-13/14"));
        WebRequest request;
        request.rangeStart = 7;
        const webtest::FetchResult result =
            Fetch(request, server.Url("/latest"), {{"X-Updater-Affinity", "beta"}});
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.body, "payload");
        EXPECT_EQ(request.extension, ".exe");
        const auto sent = server.Requests();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].requestLine, "GET /files/setup.exe HTTP/1.1");
        EXPECT_EQ(sent[1].Header("Range"), "bytes=7-");
        EXPECT_EQ(sent[1].Header("X-Updater-Affinity"), "beta");
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST(WebRequest, RedirectLoopEndsAfterTenHops)
{
    testcommon::LogCapture log;
    ScriptedHttpServer server;
    server.SetHandler([](const testcommon::RecordedRequest&)
                      { return ScriptedReply::Redirect(302, "again"); });
    WebRequest request;
    const webtest::FetchResult result = Fetch(request, server.Url("/start"));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.status, RequestStatus::Failed);
    EXPECT_EQ(server.Requests().size(), 1u + WebRequest::kMaxRedirects);
    EXPECT_EQ(log.Count("too many redirects"), 1u);
}

TEST(WebRequest, CredentialsGoOnlyToTheNamedHost)
{
    ScriptedHttpServer named;
    ScriptedHttpServer other;
    const std::string port = std::to_string(named.Port());
    named.Push(ScriptedReply::Redirect(302, "/moved"));  // same host: keeps them
    named.Push(
        ScriptedReply::Redirect(302, "http://localhost:" + port + "/"));  // other host name: drops them
    named.Push(ScriptedReply::Redirect(302, other.Url("/x")));            // other port: drops them
    other.Push(ScriptedReply::Ok("done"));
    WebRequest request;
    const webtest::FetchResult result =
        Fetch(request, "http://bob:pw@127.0.0.1:" + port + "/start", {{"Authorization", "Bearer t"}});
    EXPECT_EQ(result.body, "done");
    const auto sent = named.Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer t");  // the caller's header wins on the named host
    EXPECT_TRUE(sent[1].HasHeader("Authorization"));
    EXPECT_FALSE(sent[2].HasHeader("Authorization"));
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
}
