#include "HeadDeadlines.h"

#include <sys/socket.h>

namespace Veltrix::ResourcesServer
{
namespace
{
struct WatchedConnection
{
    HeadDeadlines* deadlines = nullptr;
    int fd = -1;
};
thread_local WatchedConnection current;
}  // namespace

HeadDeadlines::HeadDeadlines(std::chrono::milliseconds headTime, std::chrono::milliseconds idleTime)
    : headTime_(headTime), idleTime_(idleTime), watcher_([this] { Watch(); })
{
}

HeadDeadlines::~HeadDeadlines()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}

void HeadDeadlines::Begin(int fd)
{
    current = {this, fd};
    Arm(fd, headTime_);
}

void HeadDeadlines::End()
{
    if (current.deadlines == this)
    {
        Disarm(current.fd);
        current = {};
    }
}

void HeadDeadlines::HeadRead()
{
    if (current.deadlines)
        current.deadlines->Disarm(current.fd);
}

void HeadDeadlines::AnswerSent()
{
    if (current.deadlines)
        current.deadlines->Arm(current.fd, current.deadlines->idleTime_ + current.deadlines->headTime_);
}

void HeadDeadlines::Arm(int fd, Clock::duration within)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deadlines_[fd] = Clock::now() + within;
    }
    changed_.notify_all();
}

void HeadDeadlines::Disarm(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    deadlines_.erase(fd);
}

void HeadDeadlines::Watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_)
    {
        Clock::time_point next = Clock::time_point::max();
        Clock::time_point now = Clock::now();
        for (auto it = deadlines_.begin(); it != deadlines_.end();)
        {
            if (it->second <= now)
            {
                // A raw shutdown, not Poco's: on a TLS socket Poco's would write a close alert
                // from this thread while the connection's thread is inside the TLS library.
                // The entry goes before the connection closes its socket (End holds the
                // lock), so the number cannot belong to another connection yet.
                ::shutdown(it->first, SHUT_RDWR);
                it = deadlines_.erase(it);
            }
            else
            {
                next = std::min(next, it->second);
                ++it;
            }
        }
        if (next == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, next);
    }
}
}  // namespace Veltrix::ResourcesServer
