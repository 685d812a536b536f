// Per-thread text rings of the diagnostic log engine and the worker that
// writes them to standard output.
//
// Each writing thread claims one of 20 rings of 10,000 bytes on its first
// record and keeps it for the life of the object; it is the ring's only
// writer and the worker its only reader. A writer never writes over text the
// worker has still to read: a record that does not fit is dropped and
// counted, and the next flush pass prints one line with the count. The
// worker makes a flush pass when it starts, then every 200 ms, and a last one
// when it is stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tembrix {
class CLogBuffers
{
public:
    static constexpr int kRingCount = 20;
    static constexpr std::size_t kRingSize = 10000;
    /// Start of the line a flush pass prints when records were dropped,
    /// followed by their count.
    static constexpr const char* kDroppedMessage = " [WRITE] Writing too fast, no time to read ! Dropped records: ";

    /// Names the buffers after the program image; the worker is not started.
    CLogBuffers();
    /// Stops the worker (its last pass flushes every ring).
    virtual ~CLogBuffers();

    /// Launches the worker unless it runs already. Any thread.
    void StartWorkingThread();
    /// Stops the worker after its last flush pass; a later write starts a
    /// new one. Any thread but the worker.
    void StopWorkingThread();
    /// Copies `length` bytes into the calling thread's ring (at most 9,999
    /// are taken), or drops the record when the ring lacks the room. No input
    /// or output, except the too-many-threads warning. Any thread.
    void WriteDataInBuffer(const char* data, int length);

    /// Positions of one ring slot (0..10,000; a position that reached the
    /// ring's end stays at 10,000 until the next record wraps), for inspection.
    struct SlotState
    {
        bool inUse;
        std::uint64_t read;
        std::uint64_t write;
    };
    SlotState GetSlotState(int slot) const;

protected:
    /// Writes `text` to standard output and flushes it, serialised with every
    /// other write of the engine. Any thread.
    static void WriteConsole(const std::string& text);
    /// Serialises every use of standard output by the engine, including
    /// the change of its destination.
    static std::mutex& ConsoleMutex();

private:
    struct Slot
    {
        std::atomic<std::thread::id> owner{};
        std::atomic<bool> inUse{false};
        // Bytes ever written and ever read; the writer alone moves `written`,
        // the worker alone moves `read`, so written - read are unread.
        std::atomic<std::uint64_t> read{0};
        std::atomic<std::uint64_t> written{0};
        std::atomic<std::uint64_t> dropped{0};  // records dropped since the last pass
    };

    static std::uint64_t RingPosition(std::uint64_t count);

    void Work();
    void FlushPass();
    int FindSlot();
    char* Ring(int slot) { return mBlock.get() + kRingSize * static_cast<std::size_t>(slot); }

    std::string mName;
    std::mutex mMutex;  // serialises starting and stopping the worker
    std::atomic<bool> mStop{true};
    std::atomic<bool> mLaunched{false};
    std::future<void> mWorker;
    std::mutex mWakeMutex;  // lets a stop cut the worker's sleep short
    std::condition_variable mWake;
    // 20 rings, then the worker's scratch area.
    std::unique_ptr<char[]> mBlock;
    Slot mSlots[kRingCount];
};
}  // namespace Tembrix
