/*
 * Replaces the global new and delete operators with malloc and free wrappers, and counts an
 * allocation only when the allocating thread has switched counting on. The tally is one atomic
 * shared by all threads, read with counted().
 */
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
thread_local bool gCounting = false;  // counted on the thread that asked only

void* allocate(std::size_t size) noexcept
{
    if (gCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of zero, which operator new would treat as failure and
    // throw; asking for one byte avoids that.
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

namespace benchalloc {
void count(bool on)
{
    gCounting = on;
}

long counted()
{
    return gAllocations.load(std::memory_order_relaxed);
}
}  // namespace benchalloc

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Forwards to scalar new, so an array allocation is counted once and fails the same way.
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
