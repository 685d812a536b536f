/*
 * Replaces the global operator new and delete so that every heap allocation in the test binary
 * goes through malloc and free and is counted. Take and Give keep shared relaxed atomics: the
 * total allocations, the allocations still live and their usable bytes, plus a per-thread total.
 * The non-throwing forms also pass through a countdown, so one chosen call returns null. Every
 * delete form routes to Give.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {
std::atomic<std::size_t> gAllocations{0};
std::atomic<long> gLive{0};
std::atomic<long> gLiveBytes{0};
thread_local std::size_t tThisThread = 0;
std::atomic<std::size_t> gNothrow{0};
std::atomic<long> gFailIn{-1};  // non-throwing allocations until the one that fails

void* Take(std::size_t size)
{
    // malloc(0) may return null, which operator new would turn into bad_alloc; asking for one byte
    // avoids that.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr)
    {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        gLive.fetch_add(1, std::memory_order_relaxed);
        // The usable size, not the requested one, is counted, so Give subtracts exactly what was
        // added here.
        gLiveBytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
        ++tThisThread;
    }
    return p;
}

void* TakeNothrow(std::size_t size)
{
    gNothrow.fetch_add(1, std::memory_order_relaxed);
    long left = gFailIn.load(std::memory_order_relaxed);
    // The decrement only happens while the countdown is at least 0. The call that reads 0 fails
    // and leaves the countdown at -1, so only one call fails. With skip 2, calls read 2, 1 and 0,
    // and the third returns null.
    while (left >= 0 && !gFailIn.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
    {}
    return left == 0 ? nullptr : Take(size);
}

void Give(void* p)
{
    if (p == nullptr)
        return;
    gLive.fetch_sub(1, std::memory_order_relaxed);
    gLiveBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

namespace alloccount {
std::size_t Allocations()
{
    return gAllocations.load();
}
long Live()
{
    return gLive.load();
}
long LiveBytes()
{
    return gLiveBytes.load();
}
std::size_t ThisThreadAllocations()
{
    return tThisThread;
}
std::size_t NothrowAllocations()
{
    return gNothrow.load();
}
void FailNothrowAllocation(long skip)
{
    // Any negative value becomes -1, the state in which no call fails.
    gFailIn.store(skip < 0 ? -1 : skip);
}
}  // namespace alloccount

void* operator new(std::size_t size)
{
    void* p = Take(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return TakeNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return TakeNothrow(size);
}
void operator delete(void* p) noexcept
{
    Give(p);
}
void operator delete[](void* p) noexcept
{
    Give(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Give(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Give(p);
}
