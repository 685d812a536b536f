/*
 * Each writer thread copies records into its own ring through WriteDataInBuffer, which also starts
 * the worker if needed. The worker loops through Work and FlushPass, copying each ring's unread
 * bytes into the scratch area and printing them. Each ring is shared by exactly one writer and the
 * worker, and they coordinate only through the slot's atomic read and written counters, so a
 * record needs no lock. Every console write goes through the one ConsoleMutex.
 */
#include "LogBuffers.h"

#include "DyLib.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>

namespace Tembrix {
std::mutex& CLogBuffers::ConsoleMutex()
{
    // Never destroyed: a worker still running at process exit may use it.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

void CLogBuffers::WriteConsole(const std::string& text)
{
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
}

// The block holds 21 zeroed areas of 10,000 bytes each (210,000 bytes). The first 20 are the rings
// and the last is the worker's scratch area.
CLogBuffers::CLogBuffers()
    : mName(GetDyLibFullPath())
    , mBlock(new char[kRingSize * (kRingCount + 1)]())
{}

CLogBuffers::~CLogBuffers()
{
    StopWorkingThread();
}

void CLogBuffers::StartWorkingThread()
{
    // This is a double check: the fast path skips the lock once the worker runs, and the check
    // under mMutex keeps two racing callers from launching two workers.
    if (mLaunched.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLaunched.load(std::memory_order_relaxed))
        return;
    WriteConsole("LOG - START THREAD " + mName + "\n");
    // mStop must be false before launch, or the worker would read a stop, make one pass and
    // return.
    mStop.store(false);
    mWorker = std::async(std::launch::async, [this] { Work(); });
    mLaunched.store(true, std::memory_order_release);
}

void CLogBuffers::StopWorkingThread()
{
    if (!mLaunched.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mLaunched.load(std::memory_order_relaxed))
        return;
    WriteConsole("LOG - STOP THREAD asked " + mName + "\n");
    {
        std::lock_guard<std::mutex> wakeLock(mWakeMutex);
        mStop.store(true);
    }
    mWake.notify_all();
    mWorker.wait();
    mLaunched.store(false, std::memory_order_release);
    WriteConsole("LOG FLUSH DONE " + mName + "\n");
}

void CLogBuffers::Work()
{
    for (;;)
    {
        // The flag is read before the pass, so a stop request always gets one full pass
        // afterwards. That pass covers every record written before the stop.
        const bool stop = mStop.load();
        FlushPass();
        if (stop)
            return;
        std::unique_lock<std::mutex> lock(mWakeMutex);
        mWake.wait_for(lock, std::chrono::milliseconds(200), [this] { return mStop.load(); });
    }
}

void CLogBuffers::FlushPass()
{
    char* scratch = mBlock.get() + kRingSize * kRingCount;
    std::uint64_t dropped = 0;
    for (int i = 0; i < kRingCount; ++i)
    {
        Slot& slot = mSlots[i];
        if (!slot.inUse.load(std::memory_order_acquire))
            continue;
        // Drop counts from all rings are summed into a single message for each pass.
        dropped += slot.dropped.exchange(0, std::memory_order_relaxed);
        // Bytes up to the written count are in place once it is seen; the
        // writer touches none of them until the read count passes them.
        const std::uint64_t written = slot.written.load(std::memory_order_acquire);
        const std::uint64_t read = slot.read.load(std::memory_order_relaxed);
        if (written == read)
            continue;
        const char* ring = Ring(i);
        const std::size_t copied = static_cast<std::size_t>(written - read);
        const std::size_t at = static_cast<std::size_t>(read % kRingSize);
        // Example: read at 9,990 with 30 unread gives first = 10 bytes from the ring's end, then
        // 20 bytes from its start.
        const std::size_t first = std::min(copied, kRingSize - at);
        std::memcpy(scratch, ring + at, first);
        std::memcpy(scratch + first, ring, copied - first);
        // The read count advances only after the copy, so the writer cannot reuse those bytes
        // while they are still being read.
        slot.read.store(written, std::memory_order_release);
        // Written by length: a full ring fills the whole scratch area.
        WriteConsole(std::string(scratch, copied));
    }
    if (dropped > 0)
        WriteConsole(std::string(kDroppedMessage) + std::to_string(dropped) + "\n");
}

int CLogBuffers::FindSlot()
{
    const std::thread::id me = std::this_thread::get_id();
    for (int i = 0; i < kRingCount; ++i)
    {
        Slot& slot = mSlots[i];
        if (slot.inUse.load(std::memory_order_acquire))
        {
            if (slot.owner.load(std::memory_order_acquire) == me)
                return i;
            continue;
        }
        bool expected = false;
        // The compare-exchange lets only one thread claim a free slot. A loser moves on to the
        // next slot.
        if (slot.inUse.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        {
            slot.owner.store(me, std::memory_order_release);
            return i;
        }
    }
    // All 20 rings are held by other threads.
    return -1;
}

void CLogBuffers::WriteDataInBuffer(const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return;
    // The cap leaves room for a whole record: at most 9,999 bytes are taken.
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(length), kRingSize - 1);
    StartWorkingThread();
    const int index = FindSlot();
    if (index < 0)
    {
        WriteConsole("WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n"
                     + std::string(data, size) + "\n");
        return;
    }
    Slot& slot = mSlots[index];
    const std::uint64_t written = slot.written.load(std::memory_order_relaxed);
    const std::uint64_t read = slot.read.load(std::memory_order_acquire);
    // Example: written - read = 4,990 unread bytes plus a 6,000-byte record makes 10,990, which
    // exceeds 10,000, so the record is dropped.
    if (written - read + size > kRingSize)
    {
        // The worker has not read far enough: the record would land on text
        // it has still to read, so it is dropped and counted instead.
        slot.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    char* ring = Ring(index);
    const std::size_t at = static_cast<std::size_t>(written % kRingSize);
    // Example: written at 9,990 with 30 bytes puts 10 bytes at the end and 20 bytes at the ring's
    // start.
    const std::size_t first = std::min(size, kRingSize - at);
    std::memcpy(ring + at, data, first);
    std::memcpy(ring, data + first, size - first);
    // The release store publishes the copied bytes to the worker's acquire load.
    slot.written.store(written + size, std::memory_order_release);
}

std::uint64_t CLogBuffers::RingPosition(std::uint64_t count)
{
    // A count that is a whole number of rings past 0 stands at the ring's end.
    return count == 0 ? 0 : (count - 1) % kRingSize + 1;
}

CLogBuffers::SlotState CLogBuffers::GetSlotState(int slot) const
{
    const Slot& s = mSlots[slot];
    return {s.inUse.load(), RingPosition(s.read.load()), RingPosition(s.written.load())};
}
}  // namespace Tembrix
