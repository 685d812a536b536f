// Holds the sound map's process lock for one scope: the plug-in's audio
// callbacks render silence from the first taker's increment to the last
// taker's decrement. Takers nest; only the first one (count 0 before) pauses
// 10 ms, so an audio callback that began before the lock ends first.
//
// Threads: the GUI thread and the map builder's worker. Released on every
// way out of the scope, an exception included.
#pragma once

#include "ProcessLockImpl.h"

class ScopedProcessLock
{
public:
    explicit ScopedProcessLock(ProcessLockImpl& lock);
    ~ScopedProcessLock();
    ScopedProcessLock(const ScopedProcessLock&) = delete;
    ScopedProcessLock& operator=(const ScopedProcessLock&) = delete;

    /// Pause of the first taker, in milliseconds.
    static constexpr int kFirstTakerPauseMs = 10;

private:
    ProcessLockImpl& lock;
};
