// Slow and idle clients against an in-process server: they must neither block the answers to
// others nor hold a connection longer than the head deadline and the idle time-out allow.
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "Server.h"
#include "ServerTestSupport.h"
#include "common/TempDir.h"

using namespace ServerTest;
using Veltrix::ResourcesServer::Server;
using Veltrix::ResourcesServer::ServerConfig;
using namespace std::chrono_literals;

namespace
{
const std::string kA = R"({"product_sku":"A","version":"1.0"})";
const std::string kQuery = "/api/resources/soft/A/windows/latest";

class ServerLoadTest : public ::testing::Test
{
protected:
    void StartServer(std::chrono::milliseconds headDeadline, std::chrono::milliseconds idleTimeout)
    {
        WriteFile(std::filesystem::path(folder_.Path()) / "resources/soft/windows/A.json", kA);
        ServerConfig config;
        config.catalogue = folder_.Path();
        config.port = 0;
        config.headDeadline = headDeadline;
        config.idleTimeout = idleTimeout;
        server_ = std::make_unique<Server>(config, log_);
        server_->Start();
    }

    Poco::Net::StreamSocket Connect() const
    {
        return Poco::Net::StreamSocket(Poco::Net::SocketAddress("127.0.0.1", server_->Port()));
    }

    static void Send(Poco::Net::StreamSocket& socket, const std::string& bytes)
    {
        socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
    }

    // True while the server has neither closed the connection nor answered on it.
    static bool StillOpen(Poco::Net::StreamSocket& socket)
    {
        return !socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ);
    }

    // Reads until the server closes the connection, answering everything it sent; `tick` runs
    // between polls (a slow client sends its next byte there). Gives up after a minute so that a
    // server that never closes fails the test instead of hanging it.
    static std::string AwaitClose(const char* what, Poco::Net::StreamSocket& socket,
                                  const std::function<void()>& tick = {})
    {
        std::string received;
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < giveUp)
        {
            try
            {
                if (socket.poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                {
                    int got = socket.receiveBytes(buffer, sizeof buffer);
                    if (got <= 0)
                        return received;
                    received.append(buffer, static_cast<std::size_t>(got));
                }
                else if (tick)
                {
                    tick();
                }
            }
            catch (const Poco::Exception&)
            {
                return received;  // reset by the server
            }
        }
        ADD_FAILURE() << "the server kept the " << what << " connection open; received: " << received;
        return received;
    }

    testcommon::TempDir folder_;
    std::ostringstream log_;
    std::unique_ptr<Server> server_;
};

TEST_F(ServerLoadTest, NormalRequestsAreAnsweredWhileTwoHundredSlowClientsHoldConnections)
{
    // Deadlines far beyond the test's length: the slow clients hold their connections all along.
    StartServer(10min, 10min);
    std::vector<Poco::Net::StreamSocket> slow;
    std::vector<Poco::Net::StreamSocket> idle;
    for (int i = 0; i < 100; ++i)
    {
        slow.push_back(Connect());
        Send(slow.back(), "GET " + kQuery + " HTTP/1.1\r\nHost: x\r\nX-Slow: ");
        idle.push_back(Connect());
    }

    // The slow clients go on sending a byte now and then while the others ask.
    std::atomic<bool> asking{true};
    std::thread trickle(
        [&]
        {
            while (asking)
            {
                for (auto& socket : slow)
                    Send(socket, "x");
                std::this_thread::sleep_for(100ms);  // the pace of a slow client, not a wait for a condition
            }
        });

    std::atomic<long long> slowestMicroseconds{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t)
    {
        askers.emplace_back(
            [&]
            {
                for (int i = 0; i < 25; ++i)
                {
                    auto start = std::chrono::steady_clock::now();
                    Reply reply = Fetch(server_->Port(), "GET", kQuery);
                    auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
                    if (reply.status == 200 && reply.body == "{\"resources\":[" + kA + "]}\n")
                        ++answered;
                    long long seen = slowestMicroseconds;
                    while (took > seen && !slowestMicroseconds.compare_exchange_weak(seen, took))
                    {
                    }
                }
            });
    }
    for (auto& asker : askers)
        asker.join();
    asking = false;
    trickle.join();

    EXPECT_EQ(answered, 100);
    std::cout << "slowest of 100 normal requests beside 200 slow and idle clients: "
              << slowestMicroseconds / 1000.0 << " ms" << std::endl;
    RecordProperty("slowest_normal_request_us", static_cast<int>(slowestMicroseconds));
    for (auto* group : {&slow, &idle})
    {
        for (auto& socket : *group)
            EXPECT_TRUE(StillOpen(socket));
    }
}

TEST_F(ServerLoadTest, SlowIdleAndKeptAliveConnectionsAreClosed)
{
    StartServer(300ms, 300ms);

    // Nothing sent at all.
    Poco::Net::StreamSocket silent = Connect();
    AwaitClose("silent", silent);

    // A header byte at a time, never ending: each read succeeds, the head as a whole is late.
    Poco::Net::StreamSocket slowloris = Connect();
    Send(slowloris, "GET " + kQuery + " HTTP/1.1\r\nX-Slow: ");
    AwaitClose("slowloris", slowloris, [&] { Send(slowloris, "x"); });

    // One answered request, then silence on the kept-alive connection.
    Poco::Net::StreamSocket keptAlive = Connect();
    Send(keptAlive, "GET " + kQuery + " HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string received = AwaitClose("kept-alive", keptAlive);
    EXPECT_EQ(received.rfind("HTTP/1.1 200", 0), 0u) << received;
    EXPECT_NE(received.find(kA), std::string::npos) << received;

    EXPECT_EQ(Fetch(server_->Port(), "GET", kQuery).status, 200);
}
}  // namespace
