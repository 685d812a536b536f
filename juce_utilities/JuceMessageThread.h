// JUCE's message loop inside the plug-ins on Linux.
//
// A VST 2.x host on Linux runs no JUCE message loop, so without help JUCE
// timers, async updates and change messages (the preferences store's delayed
// save among them) would never be delivered. As JUCE's own plug-in wrappers
// do on Linux, the plug-ins run one process-wide thread that initialises
// the GUI framework, becomes JUCE's message thread and dispatches its event
// queue until the last plug-in instance goes.
//
// The first instance's GUI-framework start calls start(); the last
// instance's shut-down calls stop() (both under the plug-in's start-up
// lock). Windows are created and changed on this thread: code running on a
// host thread hands GUI work to it through juce::MessageManager.
#pragma once

namespace vyr {
class JuceMessageThread
{
public:
    /// Initialises the GUI framework on a new thread that then dispatches
    /// JUCE's messages; returns once it runs. Does nothing when running.
    /// An exit handler registered after it may still stop the framework.
    /// Any thread except the audio thread.
    static void start();

    /// Stops the dispatch thread, then shuts the GUI framework down on the
    /// calling thread (deleting its process-wide objects). Does nothing when
    /// not running. Never call it on the message thread itself.
    static void stop();

    /// Whether the dispatch thread runs. Any thread.
    static bool isRunning();

    /// In a child just forked (no other thread runs): a dispatch thread of
    /// the parent is not here, and the framework's state is the parent's;
    /// start() then does nothing in this process, stop() neither.
    static void forgetAfterFork();
};
}  // namespace vyr
