// Requests against a server that drips, floods or never answers: each ends within its bound,
// with a clear error, and without reading more than its limit.
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <future>

#include "common/Eventually.h"
#include "common/LogCapture.h"
#include "common/ScriptedHttpServer.h"
#include "common/TestPki.h"
#include "web/TransferLimits.h"
#include "web/WebRequest.h"

using namespace std::chrono_literals;
using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using Veltrix::UpdateManager::RequestStatus;
using Veltrix::UpdateManager::TransferLimits;
using Veltrix::UpdateManager::WebRequest;

namespace
{
// No Content-Length and no end of data, so only a byte limit on the client side can stop reading
// this reply.
ScriptedReply Endless(ScriptedReply reply)
{
    reply.endless = true;
    reply.sendContentLength = false;
    return reply;
}

// The one-second drip interval is twice the 500 ms bound the dripping rows use, so the bound
// passes before the reply is complete.
ScriptedReply Dripping(ScriptedReply reply)
{
    reply.dripEvery = 1000ms;
    return reply;
}

// The head drips too, so the client is still waiting for headers when the deadline passes. That is
// why this row logs the 0.5 s deadline rather than a connection failure.
ScriptedReply DrippingHead(ScriptedReply reply)
{
    reply.dripEvery = 1000ms;
    reply.dripHead = true;
    return reply;
}
}  // namespace

TEST(HostileAnswer, ResourcesQueryEndsWithinItsBound)
{
    struct Row
    {
        const char* server;
        ScriptedReply reply;
        RequestStatus status;
        // The query deadline too: the real 30 s, shortened where the deadline is what ends the row.
        std::chrono::milliseconds bound;
        const char* logged;
    };
    const Row rows[] = {
        {"drips the answer", Dripping(ScriptedReply::Ok("{\"resources\":[]}")),
         RequestStatus::ConnectionFailed, 500ms, "Failed to get resources, connection failed."},
        {"drips the head", DrippingHead(ScriptedReply::Ok("{\"resources\":[]}")),
         RequestStatus::ConnectionFailed, 500ms, "The resources query did not complete within 0.5 s."},
        {"sends an endless answer", Endless(ScriptedReply::Ok("{\"resources\":[")), RequestStatus::Failed,
         30s, "Failed to get resources: the answer is larger than 8388608 bytes."},
        {"sends an endless error page", Endless(ScriptedReply::Status(500, "<html>")), RequestStatus::Failed,
         30s, "is larger than 65536 bytes; the rest is not read"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.server);
        // The query deadline is global, so each row sets its own. It is set back to 0 ms after the
        // loop for the tests that follow.
        TransferLimits::SetQueryDeadlineForTests(row.bound);
        testcommon::LogCapture log;
        ScriptedHttpServer http;
        http.Push(row.reply);
        WebRequest request;
        boost::property_tree::ptree tree;
        auto query =
            std::async(std::launch::async, [&] { return request.QueryJson(http.Url("/q"), tree, {}); });
        ASSERT_EQ(query.wait_for(row.bound + 5s), std::future_status::ready) << "no end within the bound";
        EXPECT_FALSE(query.get());
        EXPECT_EQ(request.status, row.status);
        // Exactly one matching error per row: each ending is logged once, not once per attempt or
        // per chunk.
        EXPECT_EQ(log.Count("web", "error", row.logged), 1u) << log.Text();
    }
    TransferLimits::SetQueryDeadlineForTests(0ms);
}

// Waits out the real 10 s connection time-out: the handshake must share it, not get its own
// (it once took 30 s). Abort ends the same wait at once.
TEST(HostileAnswer, TlsServerThatNeverAnswersCostsOneTimeOut)
{
    const testcommon::TlsIdentity identity =
        (testcommon::TestPki::Get(), testcommon::TestPki::Get().Identity(testcommon::TestPki::Kind::Valid));
    // In the aborted pass, the test waits until the server has accepted a connection, so Abort
    // lands in the stalled handshake rather than before the request starts. Its bound is 1 s
    // instead of kTimeoutSeconds.
    for (const bool aborted : {true, false})
    {
        SCOPED_TRACE(aborted ? "aborted" : "left to time out");
        ScriptedHttpServer https(&identity);
        https.StallConnections();
        WebRequest request;
        auto send = std::async(std::launch::async, [&] { request.Send(https.Url("/f"), {}); });
        if (aborted)
        {
            ASSERT_TRUE(testcommon::Eventually([&] { return https.Connections() > 0; }));
            request.Abort();
        }
        const auto bound = aborted ? 1s : std::chrono::seconds(WebRequest::kTimeoutSeconds);
        ASSERT_EQ(send.wait_for(bound + 5s), std::future_status::ready) << "no end within the bound";
        EXPECT_FALSE(request.success);
        // Both passes end as ConnectionFailed, so an abort during the handshake is reported the
        // same way as a time-out.
        EXPECT_EQ(request.status, RequestStatus::ConnectionFailed);
    }
}
