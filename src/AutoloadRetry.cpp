#include "AutoloadRetry.h"

#include <utility>

void AutoloadRetry::start(Pass pass)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (running_)
            return;
    }
    stop();  // the thread of tries that ended
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this, pass = std::move(pass)] {
        std::unique_lock<std::mutex> guard(lock_);
        while (!wake_.wait_for(guard, kPause, [this] { return stopping_; }))
        {
            guard.unlock();
            const bool left = pass();
            guard.lock();
            if (!left)
                break;
        }
        running_ = false;
    });
}

void AutoloadRetry::stop()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}
