// The plug-ins' own threads leave the host's asynchronous signals (SIGTERM,
// SIGINT, SIGHUP, SIGUSR1, SIGPROF, ...) to the host's threads: a handler
// the host installed, one that calls exit() among them, then never runs on
// a thread the plug-in would stop or join at its end. The signals of a
// fault stay. A host's own threads are never touched: their signal mask and
// handlers stay as the host set them, in its calls into the plug-in too.
#pragma once

#include <csignal>
#include <initializer_list>

#include <pthread.h>

namespace vyr {
/// Called first thing on a thread the plug-in starts; the threads it starts
/// in turn inherit the mask.
inline void leaveSignalsToTheHost()
{
    sigset_t set;
    sigfillset(&set);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
}  // namespace vyr
