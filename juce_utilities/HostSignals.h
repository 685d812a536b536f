// The plug-ins' own threads leave the host's asynchronous signals (SIGTERM,
// SIGINT, SIGHUP, SIGUSR1, ...) to the host's threads: a handler the host
// installed, one that calls exit() among them, then never runs on a thread
// the plug-in would stop or join at its end. On a host's thread, an
// instance's construction and destruction (the process's first start, its
// last close) defer them to their end: a handler that calls exit() then
// finds no lock of the plug-in held on its thread, nor the C library's
// allocator in the middle of a call. The signals of a fault stay.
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

/// Defers the host's asynchronous signals on the calling thread while it
/// lives; one that came meanwhile is delivered once it goes.
class HostSignalsDeferred
{
public:
    HostSignalsDeferred()
    {
        sigset_t set;
        sigfillset(&set);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&set, fault);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~HostSignalsDeferred() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    HostSignalsDeferred(const HostSignalsDeferred&) = delete;
    HostSignalsDeferred& operator=(const HostSignalsDeferred&) = delete;

private:
    sigset_t previous_{};
};
}  // namespace vyr
