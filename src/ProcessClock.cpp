// The process's clock (see ProcessClock.h).
#include "ProcessClock.h"

#include "patterns/HostSignals.h"
#include "patterns/ModuleStatics.h"
#include "PluginWork.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <new>

#include <pthread.h>

namespace {
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr auto kStopPause = std::chrono::milliseconds(1);
}  // namespace

ProcessClock& ProcessClock::instance()
{
    // Kept until the module's end: an instance a host deletes from its own
    // exit handlers still finds it. The plug-in stops the thread at its last
    // close, or at the exit of the process that started it.
    static ProcessClock& clock = vyr::ModuleStatics::adopt(new ProcessClock);
    return clock;
}

ProcessClock::ProcessClock()
{
    sem_init(&wake_, 0, 0);
}

int64_t ProcessClock::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ProcessClock::start(void (*look)())
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (thread_.joinable())
        return;
    look_ = look;
    stopping_ = false;
    ended_.store(false);
    thread_ = vyr::threadLeavingSignalsToTheHost([this] {
        run();
        ended_.store(true);
    });
    pthread_setname_np(thread_.native_handle(), kThreadName);
}

void ProcessClock::stop()
{
    bool self = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!thread_.joinable())
            return;
        stopping_ = true;
        // An exit() on the clock's thread itself (a signal that came before
        // it left the host's signals to the host) leaves it be.
        self = thread_.get_id() == std::this_thread::get_id();
    }
    poke();
    if (self)
        thread_.detach();
    else
        thread_.join();
    const std::lock_guard<std::mutex> guard(lock_);
    thread_ = std::thread();
    stopping_ = false;
}

bool ProcessClock::stopWithin(int64_t boundNs)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!thread_.joinable())
            return true;
        stopping_ = true;
    }
    poke();
    const int64_t until = nowNs() + boundNs;
    while (!ended_.load() && nowNs() < until)
        std::this_thread::sleep_for(kStopPause);
    const std::lock_guard<std::mutex> guard(lock_);
    if (ended_.load())
    {
        thread_.join();
        return true;
    }
    thread_.detach();  // waits for what the exiting thread holds, or for the disk
    return false;
}

void ProcessClock::forgetAfterFork()
{
    // The parent's thread is not in this process: its handle is dropped
    // unjoined, and the lock a parent thread may have held is made anew.
    new (&thread_) std::thread();
    new (&lock_) std::mutex();
    new (&clients_) std::vector<Client*>();
    sem_init(&wake_, 0, 0);
    stopping_ = false;
    ended_.store(false);
    look_ = nullptr;
}

void ProcessClock::add(Client& client)
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (std::find(clients_.begin(), clients_.end(), &client) == clients_.end())
        clients_.push_back(&client);
}

void ProcessClock::remove(Client& client)
{
    const std::lock_guard<std::mutex> guard(lock_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), &client), clients_.end());
}

void ProcessClock::run()
{
    vyr::leaveSignalsToTheHost();
    const vyr::PluginThread thread;
    int64_t nextLook = nowNs() + kLookPeriodNs;
    int64_t nextTick = kNever;
    for (;;)
    {
        const int64_t until = std::min(nextLook, nextTick);
        const timespec at{static_cast<time_t>(until / kNsPerSecond), static_cast<long>(until % kNsPerSecond)};
        while (sem_clockwait(&wake_, CLOCK_MONOTONIC, &at) != 0 && errno == EINTR)
        {}
        // Pokes that came meanwhile are served by this tick.
        while (sem_trywait(&wake_) == 0)
        {}
        void (*look)() = nullptr;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (stopping_)
                return;
            const int64_t now = nowNs();
            nextTick = kNever;
            for (Client* client : clients_)
                nextTick = std::min(nextTick, client->tick(now));
            if (now >= nextLook)
            {
                look = look_;
                nextLook = now + kLookPeriodNs;
            }
        }
        if (look != nullptr)
            look();
    }
}
