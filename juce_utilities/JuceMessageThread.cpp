#include "JuceMessageThread.h"

#include "patterns/HostSignals.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <new>

namespace juce {
// JUCE's Linux event loop step (juce_linux_Messaging.cpp), the one its own
// plug-in wrappers use: dispatches one pending event, waiting for one unless
// told to return.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace vyr {
namespace {
class DispatchThread final : public juce::Thread
{
public:
    DispatchThread()
        : juce::Thread("VYR7391 message thread")
    {}

    bool waitUntilReady() { return ready.wait(10000); }

    void run() override
    {
        leaveSignalsToTheHost();
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ready.signal();
        // Blocks until an event arrives; stop() posts one to wake it.
        while (!threadShouldExit())
            juce::dispatchNextMessageOnSystemQueue(false);
    }

private:
    juce::WaitableEvent ready;
};

// The framework keeps the objects it deletes at its shut-down in a list it
// makes when the first of them is made (often a timer's thread, long after
// the start). Made at the start instead, the list outlives every exit
// handler registered after it, one that shuts the framework down included.
struct ListMaker final : juce::DeletedAtShutdown
{};

std::mutex gLock;
/// How long stop() waits for the dispatch thread before waking it again.
constexpr int kWakeIntervalMs = 20;
// A plain pointer on purpose: a process that exits while the thread still
// runs (a host calling exit() with plug-ins open) must not run a destructor
// that waits for a thread blocked in the event wait; the system ends it.
DispatchThread* gThread = nullptr;
/// The framework was started by the process this one was forked from.
bool gParents = false;
}  // namespace

void JuceMessageThread::start()
{
    const std::lock_guard<std::mutex> guard(gLock);
    if (gThread != nullptr || gParents)
        return;
    delete new ListMaker;
    auto thread = std::make_unique<DispatchThread>();
    bool started = false;
    startLeavingSignalsToTheHost([&thread, &started] { started = thread->startThread(); });
    if (started && thread->waitUntilReady())
        gThread = thread.release();
}

void JuceMessageThread::stop()
{
    const std::lock_guard<std::mutex> guard(gLock);
    if (gThread == nullptr)
        return;
    gThread->signalThreadShouldExit();
    // Wake the waiting dispatch step until the thread has left its loop: one
    // wake was seen to be lost after windows had been closed on the thread,
    // leaving it asleep in the event wait for good.
    do
        juce::MessageManager::callAsync([] {});
    while (!gThread->waitForThreadToExit(kWakeIntervalMs));
    gThread->stopThread(-1);
    delete gThread;
    gThread = nullptr;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::shutdownJuce_GUI();
}

void JuceMessageThread::forgetAfterFork()
{
    new (&gLock) std::mutex();
    gParents = gParents || gThread != nullptr;
    gThread = nullptr;  // the parent's, never deleted here
}

bool JuceMessageThread::isRunning()
{
    const std::lock_guard<std::mutex> guard(gLock);
    return gThread != nullptr;
}
}  // namespace vyr
