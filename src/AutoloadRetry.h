// The process's one thread that tries an autoload pass again which a start
// left for later, because another process held the data folder: the start
// returns at once, and the bank files are imported once the folder is free,
// never on the host's thread. The pause before each try grows from
// kFirstPause to kLongestPause while the folder stays held, so that a long
// hold (a long import, a host stopped in a debugger) costs one wake-up every
// few seconds, however many instances the process has.
//
// Thread-safety: start and stop from any thread but the tries' own;
// stopping from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "HeldHere.h"

class AutoloadRetry
{
public:
    /// One try of the pass; true while it is still left for later.
    using Pass = std::function<bool()>;
    /// The pauses: the other process's hold is an edit (milliseconds) or an
    /// import (seconds), or lasts.
    static constexpr std::chrono::milliseconds kFirstPause{100};
    static constexpr std::chrono::milliseconds kLongestPause{3200};
    /// The name of the tries' thread.
    static const char* const kThreadName;  // "autoload retry"

    AutoloadRetry() = default;
    ~AutoloadRetry() { stop(); }
    AutoloadRetry(const AutoloadRetry&) = delete;
    AutoloadRetry& operator=(const AutoloadRetry&) = delete;

    /// Starts trying `pass` after each pause until a try is done. While
    /// tries are under way, one more follows the one under way instead.
    void start(Pass pass);
    /// Ends the tries, waiting for one under way, which sees stopping();
    /// idempotent.
    void stop();
    /// Has a try under way give up and the tries end, without waiting for
    /// it; true when tries (or their thread) may still be under way.
    bool giveUp();
    /// Whether the calling thread holds this object's locks (in start()).
    bool lockedHere() { return vyr::heldHere(control_) || vyr::heldHere(lock_); }
    /// True while stop() waits for a try under way: it should give up.
    bool stopping() const { return stopping_.load(std::memory_order_acquire); }

private:
    void run(const Pass& pass);

    std::mutex control_;  ///< start and stop, one at a time
    std::mutex lock_;     ///< the fields below
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    bool running_ = false;  ///< tries under way
    bool again_ = false;    ///< one more try asked for meanwhile
    std::thread thread_;
};
