// The sound map's process lock: a counter that its takers raise around loads
// and writes of the live programme. While it is above 0 the plug-in's audio
// callbacks render nothing.
//
// Threads: the GUI thread and the sound map's rebuild worker change the
// counter; the audio thread only reads it.
#pragma once

#include <atomic>
#include <cstdint>

class ProcessLockImpl
{
public:
    std::atomic<int32_t> lockCount{0};
};
