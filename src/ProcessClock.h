// The process's clock: one thread for all the instances of a process that
// does what is due by time, so that no thread of an instance wakes on a
// timer. About once a second it runs the process's look (the plug-in's look
// whether another process changed the preset folders); and whenever one of
// its clients asks (poke), or a time a client named comes, it ticks every
// client: an instance's tick starts the instance's threads once a host call
// showed the object whole, and hands the idle rule of its MIDI hand-off to
// its loader thread when the host stopped processing.
//
// Lifetime: one per process, kept until the module's end (ModuleStatics.h;
// made at its load); started with the process-wide objects by the first
// instance and stopped by the last one, before the preset tree goes (or at
// the exit of the process that started it: the thread is not in a child the
// host forked).
//
// Threads: start, stop, add and remove on any thread but the audio thread
// (they take the clock's lock); poke on any thread, the audio thread
// included (it posts a semaphore: no lock, no allocation). Ticks run on the
// clock's thread under the clock's lock, so a client's tick may take other
// locks but never calls add, remove, start or stop; remove returns once no
// tick of that client is under way. The look runs without the clock's lock.
#pragma once

#include <cstdint>
#include <limits>
#include <atomic>
#include <mutex>
#include <thread>

#include "HeldHere.h"
#include <vector>

#include <semaphore.h>

class ProcessClock
{
public:
    /// A tick that wants no later one.
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    /// How often the look runs.
    static constexpr int64_t kLookPeriodNs = 1'000'000'000;
    /// The thread's name (as the system lists threads).
    static constexpr const char* kThreadName = "vyr clock";

    /// What the clock ticks.
    class Client
    {
    public:
        /// Does what is due at `nowNs` (steady clock); answers when it
        /// wants the next tick, or kNever.
        virtual int64_t tick(int64_t nowNs) = 0;

    protected:
        ~Client() = default;
    };

    static ProcessClock& instance();
    /// The steady clock in nanoseconds, as ticks see it.
    static int64_t nowNs();

    /// Starts the thread (nothing when it runs) with the look it runs about
    /// once a second.
    void start(void (*look)());
    /// Stops the thread, waiting for a tick or look under way; idempotent.
    void stop();
    /// At the process's end, from a thread that may hold what a tick waits
    /// for: tells the thread to stop and waits for it at most `boundNs`;
    /// one still busy then is left to the process's end (false).
    bool stopWithin(int64_t boundNs);
    /// Whether the calling thread holds the clock's lock (in start(), add()).
    bool lockedHere() { return vyr::heldHere(lock_); }
    /// Ticks `client` from the next tick on, until removed (idempotent).
    void add(Client& client);
    void remove(Client& client);
    /// Has the clock tick its clients soon.
    void poke() { sem_post(&wake_); }
    /// In a child just forked (no other thread runs): the parent's thread
    /// and clients are forgotten, never joined; the next start starts a
    /// thread of the child's own.
    void forgetAfterFork();

private:
    ProcessClock();
    void run();

    std::mutex lock_;  // guards clients_, ticks, start and stop
    std::vector<Client*> clients_;
    void (*look_)() = nullptr;
    sem_t wake_{};
    bool stopping_ = false;
    std::atomic<bool> ended_{false};  // run() returned
    std::thread thread_;
};
