// Whether the calling thread holds a lock, for the exit handler (an exit()
// on a thread may come while its frame holds one): the C library keeps the
// holder's thread id in the mutex (its recursive mutexes need it).
#pragma once

#include <pthread.h>
#include <unistd.h>

namespace vyr {
template<typename Mutex> bool heldHere(Mutex& mutex)
{
    return mutex.native_handle()->__data.__owner == static_cast<int>(gettid());
}
}  // namespace vyr
