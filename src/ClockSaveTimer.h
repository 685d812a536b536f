// The preferences' save timer on the process clock: the save comes on the
// clock's thread, which wakes for it only when a save waits. So a process
// that saves its preferences keeps no thread waking on a period for it (the
// GUI framework's timer service, once started, wakes ten times a second for
// good).
//
// Threads: start, stop and isRunning on any thread but the audio thread
// (atomics and a poke of the clock, no lock); the client is told on the
// clock's thread, under the clock's lock. Made and deleted outside the
// store's lock (add and remove take the clock's lock).
#pragma once

#include "ProcessClock.h"
#include "SaveTimer.h"

#include <atomic>
#include <cstdint>

class ClockSaveTimer final : public ISaveTimer, private ProcessClock::Client
{
public:
    ClockSaveTimer() { ProcessClock::instance().add(*this); }
    ~ClockSaveTimer() override { ProcessClock::instance().remove(*this); }
    ClockSaveTimer(const ClockSaveTimer&) = delete;
    ClockSaveTimer& operator=(const ClockSaveTimer&) = delete;

    void setClient(ISaveTimer::Client* c) override { client_.store(c); }
    void start(int delayMs) override
    {
        dueNs_.store(ProcessClock::nowNs() + static_cast<int64_t>(delayMs) * kNsPerMs);
        ProcessClock::instance().poke();
    }
    void stop() override { dueNs_.store(ProcessClock::kNever); }
    bool isRunning() const override { return dueNs_.load() != ProcessClock::kNever; }

private:
    static constexpr int64_t kNsPerMs = 1'000'000;

    int64_t tick(int64_t nowNs) override
    {
        int64_t due = dueNs_.load();
        if (due == ProcessClock::kNever || nowNs < due)
            return due;
        // A start meanwhile moved the time on: that one is waited for.
        if (!dueNs_.compare_exchange_strong(due, ProcessClock::kNever))
            return dueNs_.load();
        if (ISaveTimer::Client* c = client_.load())
            c->saveTimerFired();
        return dueNs_.load();
    }

    std::atomic<ISaveTimer::Client*> client_{nullptr};
    std::atomic<int64_t> dueNs_{ProcessClock::kNever};
};
