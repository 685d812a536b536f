#include "AutoloadRetry.h"

#include "patterns/HostSignals.h"
#include "PluginWork.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <utility>

const char* const AutoloadRetry::kThreadName = "autoload retry";

void AutoloadRetry::start(Pass pass)
{
    const std::lock_guard<std::mutex> control(control_);
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (running_)
        {
            again_ = true;
            return;
        }
    }
    if (thread_.joinable())
        thread_.join();  // the tries that ended
    const std::lock_guard<std::mutex> guard(lock_);
    stopping_.store(false, std::memory_order_release);
    running_ = true;
    again_ = false;
    thread_ = vyr::threadLeavingSignalsToTheHost([this, pass = std::move(pass)] { run(pass); });
}

void AutoloadRetry::run(const Pass& pass)
{
    vyr::leaveSignalsToTheHost();
    const vyr::PluginThread thread;
    juce::Thread::setCurrentThreadName(kThreadName);
    auto pause = kFirstPause;
    std::unique_lock<std::mutex> guard(lock_);
    while (!wake_.wait_for(guard, pause, [this] { return stopping(); }))
    {
        again_ = false;
        guard.unlock();
        const bool left = pass();
        guard.lock();
        if (!left && !again_)
            break;
        pause = left ? std::min(pause * 2, kLongestPause) : kFirstPause;
    }
    running_ = false;
}

void AutoloadRetry::stop()
{
    const std::lock_guard<std::mutex> control(control_);
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    // An exit() on the retry's thread itself (a signal that came before it
    // left the host's signals to the host) leaves it be.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else if (thread_.joinable())
        thread_.join();
    stopping_.store(false, std::memory_order_release);
}

bool AutoloadRetry::giveUp()
{
    bool running = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_.store(true, std::memory_order_release);
        running = running_;
    }
    wake_.notify_all();
    if (running)
        return true;
    // Tries that ended may still be leaving the module's code: the thread
    // is joined (it waits for nothing by then), or counted as left while
    // another thread starts or stops the tries.
    const std::unique_lock<std::mutex> control(control_, std::try_to_lock);
    if (!control.owns_lock() || thread_.get_id() == std::this_thread::get_id())
        return true;
    if (thread_.joinable())
        thread_.join();
    return false;
}
