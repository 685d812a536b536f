// The delayed-save timer of the preferences store, as an interface so that
// tests can fire it by hand instead of waiting.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>

class ISaveTimer
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        /// The delay passed. Runs on the timer's thread (JUCE's message
        /// thread for JuceSaveTimer).
        virtual void saveTimerFired() = 0;
    };

    virtual ~ISaveTimer() = default;
    /// The object told when the delay passes (not owned).
    virtual void setClient(Client* client) = 0;
    /// (Re)starts the delay: fires once, delayMs after the last start,
    /// unless stopped before. Any thread.
    virtual void start(int delayMs) = 0;
    /// Any thread.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

/// The timer on JUCE's timer service: fires on JUCE's message thread, so
/// it needs a running message loop (see JuceMessageThread.h); without one
/// the save waits for an explicit flush.
///
/// JUCE's timer thread counts a new or restarted timer down from the last
/// time it woke, up to 100 ms before the start, so its callback may come
/// that much early. The deadline is therefore kept here: a callback before
/// it waits again for the rest.
class JuceSaveTimer final : public ISaveTimer, private juce::Timer
{
public:
    JuceSaveTimer() = default;
    ~JuceSaveTimer() override { stopTimer(); }

    void setClient(Client* c) override { client = c; }
    void start(int delayMs) override
    {
        deadlineMs = juce::Time::getMillisecondCounterHiRes() + delayMs;
        startTimer(delayMs);
    }
    void stop() override { stopTimer(); }
    bool isRunning() const override { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        const double early = deadlineMs - juce::Time::getMillisecondCounterHiRes();
        if (early > 0.0)
        {
            startTimer(static_cast<int>(std::ceil(early)));
            return;
        }
        stopTimer();
        if (client != nullptr)
            client->saveTimerFired();
    }

    Client* client = nullptr;
    std::atomic<double> deadlineMs{0.0};
};
