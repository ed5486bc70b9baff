#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Veltrix::ResourcesServer
{
/// Bounds the time a connection may take to deliver a request head, as a whole: a per-read
/// time-out alone lets a client that sends one byte every few seconds hold a server thread
/// forever. One watchdog thread shuts down the socket of every connection whose deadline has
/// passed, which ends the blocked read on that connection's thread.
///
/// A connection is armed when it starts (the head is due within `headTime`), disarmed once its
/// head has been read, and armed again after each answer (the next head is due within
/// `idleTime + headTime`, since a kept-alive connection may first wait idle). The calls after
/// Begin come from the connection's own thread and find its entry through that thread.
class HeadDeadlines
{
public:
    using Clock = std::chrono::steady_clock;

    HeadDeadlines(std::chrono::milliseconds headTime, std::chrono::milliseconds idleTime);
    ~HeadDeadlines();
    HeadDeadlines(const HeadDeadlines&) = delete;
    HeadDeadlines& operator=(const HeadDeadlines&) = delete;

    /// Starts watching the socket `fd` for the calling thread's connection.
    void Begin(int fd);
    /// Stops watching the calling thread's connection; call before its socket is closed.
    void End();

    /// The calling thread's connection has read a whole request head. No effect outside a
    /// watched connection.
    static void HeadRead();
    /// The calling thread's connection has answered and may wait for its next request.
    static void AnswerSent();

private:
    void Arm(int fd, Clock::duration within);
    void Disarm(int fd);
    void Watch();

    const std::chrono::milliseconds headTime_;
    const std::chrono::milliseconds idleTime_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Clock::time_point> deadlines_;  // by socket; an absent socket is not watched
    bool stopping_ = false;
    std::thread watcher_;
};
}  // namespace Veltrix::ResourcesServer
