// A queue shared between threads: Push from any thread, WaitAndPop blocks
// until an element is there.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace Tembrix {
namespace UpdateManager {
template<typename T> class SharedQueue
{
public:
    /// Appends `value` and wakes one waiter. Any thread.
    void Push(T value)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(std::move(value));
        }
        mCondition.notify_one();
    }

    /// Waits until the queue holds an element, then moves the first one out.
    void WaitAndPop(T& value)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [this] { return !mQueue.empty(); });
        value = std::move(mQueue.front());
        mQueue.pop_front();
    }

    /// Moves the first element out when there is one; false when empty.
    bool TryPop(T& value)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mQueue.empty())
            return false;
        value = std::move(mQueue.front());
        mQueue.pop_front();
        return true;
    }

    bool Empty() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mQueue.empty();
    }

private:
    std::deque<T> mQueue;
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
};
}  // namespace UpdateManager
}  // namespace Tembrix
