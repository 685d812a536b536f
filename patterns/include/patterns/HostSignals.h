// The plug-ins' own threads leave the host's asynchronous signals (SIGTERM,
// SIGINT, SIGHUP, SIGUSR1, SIGPROF, ...) to the host's threads: a handler
// the host installed, one that calls exit() among them, then never runs on
// a thread the plug-in would stop or join at its end. They are born so (a
// thread started from a host thread would otherwise take the host's mask
// until its first instruction). The signals of a fault stay. A host's own
// threads are never touched: their signal mask and handlers stay as the
// host set them, in its calls into the plug-in too.
#pragma once

#include <csignal>
#include <exception>
#include <initializer_list>
#include <thread>
#include <utility>

#include <pthread.h>

namespace vyr {
/// The host's asynchronous signals: every one but those of a fault.
inline sigset_t hostSignals()
{
    sigset_t set;
    sigfillset(&set);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&set, fault);
    return set;
}

/// Called first thing on a thread the plug-in starts; the threads it starts
/// in turn inherit the mask.
inline void leaveSignalsToTheHost()
{
    const sigset_t set = hostSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

/// Runs start on a short-lived thread born with the host's signals blocked
/// and waits for it: the threads start makes are born so too, and the
/// calling (host) thread's mask stays as it is. Runs it here when no such
/// thread can be made.
template<typename Start> void startLeavingSignalsToTheHost(Start start)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const sigset_t set = hostSignals();
    pthread_attr_setsigmask_np(&attributes, &set);
    pthread_t starter;
    const bool made = pthread_create(
                          &starter, &attributes,
                          [](void* argument) -> void* {
                              (*static_cast<Start*>(argument))();
                              return nullptr;
                          },
                          &start)
        == 0;
    pthread_attr_destroy(&attributes);
    if (made)
        pthread_join(starter, nullptr);
    else
        start();
}

/// A std::thread running body, born with the host's signals blocked; throws
/// what std::thread throws when no thread can be made.
template<typename Body> std::thread threadLeavingSignalsToTheHost(Body body)
{
    std::thread thread;
    std::exception_ptr failure;
    startLeavingSignalsToTheHost([&thread, &body, &failure] {
        try
        {
            thread = std::thread(std::move(body));
        }
        catch (...)
        {
            failure = std::current_exception();  // not through the starter's C frames
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return thread;
}
}  // namespace vyr
