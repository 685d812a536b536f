// A fixed ring of requests with exactly one producer and one consumer,
// neither of which waits or allocates.
//
// Capacity is `Size` items kept in Size + 1 slots: the ring is full when
// advancing the write index would make it equal to the read index. The
// producer writes a slot before it publishes the advanced write index; the
// consumer reads a slot before it publishes the advanced read index.
// Thread-safety: push from one thread, pop from one other thread; copying
// is for a ring that no thread is using.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

template<class T, uint32_t Size> class CircularFifo
{
public:
    static constexpr uint32_t kCapacity = Size;
    static constexpr uint32_t kSlots = Size + 1;

    CircularFifo() = default;
    explicit CircularFifo(const T& empty) { slots_.fill(empty); }
    CircularFifo(const CircularFifo& other) { *this = other; }
    CircularFifo& operator=(const CircularFifo& other)
    {
        if (this != &other)
        {
            slots_ = other.slots_;
            write_.store(other.write_.load(std::memory_order_acquire), std::memory_order_release);
            read_.store(other.read_.load(std::memory_order_acquire), std::memory_order_release);
        }
        return *this;
    }

    /// Producer: false (the item dropped) when the ring is full.
    bool push(const T& item)
    {
        const uint32_t write = write_.load(std::memory_order_relaxed);
        const uint32_t next = (write + 1) % kSlots;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        slots_[write] = item;
        write_.store(next, std::memory_order_release);
        return true;
    }

    /// Consumer: false when the ring is empty.
    bool pop(T& item)
    {
        const uint32_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire))
            return false;
        item = slots_[read];
        read_.store((read + 1) % kSlots, std::memory_order_release);
        return true;
    }

    bool isEmpty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }

    uint32_t writeIndex() const { return write_.load(std::memory_order_acquire); }
    uint32_t readIndex() const { return read_.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> write_{0};
    std::array<T, kSlots> slots_{};
    std::atomic<uint32_t> read_{0};
};
