#include "LogBuffers.h"

#include "DyLib.h"

#include <chrono>
#include <cstring>
#include <iostream>

namespace Tembrix
{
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

CLogBuffers::CLogBuffers()
    : mName(GetDyLibFullPath()), mBlock(new char[kRingSize * (kRingCount + 1)]())
{
}

CLogBuffers::~CLogBuffers()
{
    StopWorkingThread();
}

void CLogBuffers::StartWorkingThread()
{
    if (mLaunched.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLaunched.load(std::memory_order_relaxed))
        return;
    WriteConsole("LOG - START THREAD " + mName + "\n");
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
    for (int i = 0; i < kRingCount; ++i)
    {
        Slot& slot = mSlots[i];
        if (!slot.inUse.load(std::memory_order_acquire))
            continue;
        const std::uint64_t w = slot.write.load(std::memory_order_acquire);
        const std::uint64_t r = slot.read.load(std::memory_order_relaxed);
        if (w == r)
            continue;
        const char* ring = Ring(i);
        std::size_t copied = 0;
        if (w > r)
        {
            copied = w - r;
            std::memcpy(scratch, ring + r, copied);
        }
        else
        {
            const std::size_t tail = kRingSize - r;
            std::memcpy(scratch, ring + r, tail);
            std::memcpy(scratch + tail, ring, w);
            copied = tail + w;
        }
        slot.read.exchange(w, std::memory_order_acq_rel);
        // Written by length: a full ring fills the whole scratch area.
        WriteConsole(std::string(scratch, copied));
    }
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
        if (slot.inUse.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        {
            slot.owner.store(me, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void CLogBuffers::WriteDataInBuffer(const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return;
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
    char* ring = Ring(index);
    const std::uint64_t w = slot.write.load(std::memory_order_relaxed);
    const std::uint64_t r = slot.read.load(std::memory_order_acquire);
    const std::uint64_t end = w + size;
    if ((w < r && end > r) || (r < w && end > r + kRingSize))
        WriteConsole(" [WRITE] Writing too fast, no time to read ! Msg: " + std::string(data, size) + "\n");
    if (end <= kRingSize)
    {
        std::memcpy(ring + w, data, size);
        slot.write.store(end, std::memory_order_release);
    }
    else
    {
        const std::size_t first = kRingSize - w;
        std::memcpy(ring + w, data, first);
        std::memcpy(ring, data + first, size - first);
        slot.write.store(size - first, std::memory_order_release);
    }
}

CLogBuffers::SlotState CLogBuffers::GetSlotState(int slot) const
{
    const Slot& s = mSlots[slot];
    return {s.inUse.load(), s.read.load(), s.write.load()};
}
} // namespace Tembrix
