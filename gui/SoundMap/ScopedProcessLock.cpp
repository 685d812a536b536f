/*
 * Counts nested takers of the process lock; fetch_add returns the previous count, so only the
 * taker that raises it from 0 sleeps.
 */
#include "ScopedProcessLock.h"

#include <juce_core/juce_core.h>

ScopedProcessLock::ScopedProcessLock(ProcessLockImpl& l)
    : lock(l)
{
    if (lock.lockCount.fetch_add(1) == 0)
        juce::Thread::sleep(kFirstTakerPauseMs);
}

ScopedProcessLock::~ScopedProcessLock()
{
    lock.lockCount.fetch_sub(1);
}
