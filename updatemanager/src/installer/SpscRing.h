// Lock-free ring for one producer thread and one consumer thread.
//
// N slots of which N - 1 can hold an entry at once: empty when the indices
// are equal, full when write + 1 (mod N) equals read. The producer writes the
// slot, then publishes the write index; the consumer reads the slot, then
// publishes the read index. Each index sits on a cache line of its own.
#pragma once

#include <atomic>
#include <cstdint>

namespace Tembrix {
namespace UpdateManager {
template<typename T, std::uint64_t N> class SpscRing
{
public:
    /// Producer thread. False (and nothing stored) when the ring is full.
    bool Push(const T& value)
    {
        const std::uint64_t write = mWrite.load(std::memory_order_relaxed);
        const std::uint64_t next = (write + 1) % N;
        if (next == mRead.load(std::memory_order_acquire))
            return false;
        mSlots[write] = value;
        mWrite.store(next, std::memory_order_release);
        return true;
    }
    /// Consumer thread. False when the ring is empty.
    bool Pop(T& value)
    {
        const std::uint64_t read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire))
            return false;
        value = mSlots[read];
        mRead.store((read + 1) % N, std::memory_order_release);
        return true;
    }
    /// Consumer thread.
    bool Empty() const { return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire); }

private:
    alignas(64) std::atomic<std::uint64_t> mWrite{0};
    alignas(64) std::atomic<std::uint64_t> mRead{0};
    alignas(64) T mSlots[N] = {};
};
}  // namespace UpdateManager
}  // namespace Tembrix
