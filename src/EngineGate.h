// Serialises every entry into one plug-in's engine: a lock that the thread
// holding it may take again, and that the audio thread only tries.
//
// Threads: any. enter() waits; tryEnter() never waits. The owner re-enters
// without waiting; each successful enter/tryEnter is matched by leave().
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class EngineGate
{
public:
    /// Waits for the gate; true once held (always).
    bool enter()
    {
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        {
            ++depth_;
            return true;
        }
        mutex_.lock();
        take();
        return true;
    }

    /// Takes the gate when free or already held by this thread.
    bool tryEnter()
    {
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        {
            ++depth_;
            return true;
        }
        if (!mutex_.try_lock())
            return false;
        take();
        return true;
    }

    void leave()
    {
        if (--depth_ == 0)
        {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            mutex_.unlock();
        }
    }

    /// Whether the calling thread holds the gate.
    bool heldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    /// Nesting depth of the holder (1 for the outermost entry). Holder only.
    int depth() const { return depth_; }

private:
    void take()
    {
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        depth_ = 1;
    }

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
};
