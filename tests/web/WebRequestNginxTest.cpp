#include <gtest/gtest.h>

#include "FetchResult.h"
#include "common/NginxServer.h"
#include "web/WebRequest.h"

using testcommon::NginxServer;
using Veltrix::UpdateManager::RequestStatus;
using Veltrix::UpdateManager::WebRequest;
using webtest::Fetch;
using webtest::Name;

namespace
{
class Nginx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!NginxServer::Available())
            GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<NginxServer>();
        nginx->Put("files/setup.exe", "0123456789");
    }
    std::unique_ptr<NginxServer> nginx;
};
}  // namespace

TEST_F(Nginx, ConsecutiveRequestsShareOneConnection)
{
    WebRequest request;
    const std::string first = Fetch(request, nginx->Url("/connection")).body;
    EXPECT_EQ(Fetch(request, nginx->Url("/files/setup.exe")).body, "0123456789");
    const std::string third = Fetch(request, nginx->Url("/connection")).body;
    const std::string serial = first.substr(0, first.find(' '));
    EXPECT_EQ(first, serial + " 1");
    EXPECT_EQ(third, serial + " 3") << nginx->ErrorLog();
}

TEST_F(Nginx, RangeAnd416)
{
    struct Case
    {
        int64_t rangeStart;
        bool success;
        RequestStatus status;
        int64_t contentLength;
        const char* body;
    };
    const Case cases[] = {
        {0, true, RequestStatus::Complete, 10, "0123456789"},
        {4, true, RequestStatus::Complete, 6, "456789"},
        {10, true, RequestStatus::Complete, 0, ""},  // the caller already holds the whole file
        {12, false, RequestStatus::Failed, -2, ""},
    };
    WebRequest request;  // one object for all: every answer must leave the connection usable
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rangeStart);
        request.rangeStart = c.rangeStart;
        const webtest::FetchResult result = Fetch(request, nginx->Url("/files/setup.exe"));
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(Name(result.status), Name(c.status));
        EXPECT_EQ(result.contentLength, c.contentLength);
        EXPECT_EQ(result.body, c.body);
    }
    request.rangeStart = 0;
    EXPECT_EQ(Fetch(request, nginx->Url("/files/setup.exe")).body, "0123456789");
}
