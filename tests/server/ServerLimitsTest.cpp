// Requests that would make the server answer far more than they ask: repeated keys, too many
// keys, and answers large enough to be streamed.
#include <gtest/gtest.h>

#include <sstream>

#include "Server.h"
#include "ServerTestSupport.h"
#include "common/TempDir.h"

using namespace ServerTest;
using Veltrix::ResourcesServer::Server;
using Veltrix::ResourcesServer::ServerConfig;

namespace
{
std::string Description(const std::string& key)
{
    // About 2 KB each, so that a hundred of them make an answer that streams.
    return R"({"product_sku":")" + key + R"(","version":"1.0","release_notes":")" + std::string(2000, 'n') +
           "\"}";
}

std::string Keys(int count, const std::string& prefix = "K")
{
    std::string keys;
    for (int i = 0; i < count; ++i)
        keys += (i ? ";" : "") + prefix + std::to_string(i);
    return keys;
}

class ServerLimitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 101; ++i)
            WriteFile(std::filesystem::path(folder_.Path()) /
                          ("resources/soft/windows/K" + std::to_string(i) + ".json"),
                      Description("K" + std::to_string(i)));
        ServerConfig config;
        config.catalogue = folder_.Path();
        config.port = 0;
        server_ = std::make_unique<Server>(config, log_);
        server_->Start();
    }

    Reply Query(const std::string& keys, const std::string& method = "GET") const
    {
        return Fetch(server_->Port(), method, "/api/resources/soft/" + keys + "/windows/latest");
    }

    testcommon::TempDir folder_;
    std::ostringstream log_;
    std::unique_ptr<Server> server_;
};

TEST_F(ServerLimitsTest, AKeyNamedThousandsOfTimesIsAnsweredOnce)
{
    std::string keys;
    for (int i = 0; i < 4500; ++i)  // about 14 KB, near the longest request target accepted
        keys += "K1;";
    Reply reply = Query(keys);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"resources\":[" + Description("K1") + "]}\n");

    // Repeats do not count towards the limit; distinct keys do.
    EXPECT_EQ(Query(Keys(100) + ";" + Keys(100)).status, 200);
    EXPECT_EQ(Query(Keys(101)).status, 400);
}

TEST_F(ServerLimitsTest, LargeAnswersAreStreamedWhole)
{
    std::string expected = "{\"resources\":[";
    for (int i = 0; i < 100; ++i)
        expected += (i ? "," : "") + Description("K" + std::to_string(i));
    expected += "]}\n";

    Reply reply = Query(Keys(100));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["Transfer-Encoding"], "chunked");
    EXPECT_EQ(reply.body, expected);

    Reply head = Query(Keys(100), "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
}
}  // namespace
