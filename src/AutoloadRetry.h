// An autoload pass that a start left for later, because another process held
// the data folder, tried again on a thread of its own: the start returns at
// once, and the bank files are imported as soon as the folder is free,
// never on the host's thread.
//
// Thread-safety: start and stop on the thread that owns the object (the
// plug-in's constructing and closing threads); the pass runs on the retry
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class AutoloadRetry
{
public:
    /// One try of the pass; true while it is still left for later.
    using Pass = std::function<bool()>;
    /// The pause before each try: the other process's hold is an edit or an
    /// import, milliseconds to seconds.
    static constexpr std::chrono::milliseconds kPause{100};

    AutoloadRetry() = default;
    ~AutoloadRetry() { stop(); }
    AutoloadRetry(const AutoloadRetry&) = delete;
    AutoloadRetry& operator=(const AutoloadRetry&) = delete;

    /// Starts trying `pass` after each pause until it is done; nothing while
    /// tries are under way already.
    void start(Pass pass);
    /// Ends the tries, waiting for one under way; idempotent.
    void stop();

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool running_ = false;  ///< tries under way
    std::thread thread_;
};
