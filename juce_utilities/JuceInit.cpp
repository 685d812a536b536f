#include "JuceInit.h"

#include "JuceMessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

juce::LookAndFeel* shinyLook = nullptr;

namespace juce {
// JUCE's Linux event loop step: dispatches one pending event, or returns.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace {
// Runs fn on the framework's message thread and waits for it.
template<typename Fn> void onMessageThread(Fn fn)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* context) -> void* {
            (*static_cast<Fn*>(context))();
            return nullptr;
        },
        &fn);
}

// Deletes every window still on the desktop (message thread).
void closeDesktopWindows()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int n = desktop.getNumComponents(); n > 0; --n)
    {
        juce::Component* window = desktop.getComponent(0);
        if (window == nullptr)
            break;
        window->removeFromDesktop();
        delete window;
        // Let the window system finish with it.
        for (int i = 0; i < 3; ++i)
        {
            juce::dispatchNextMessageOnSystemQueue(true);
            juce::Thread::sleep(2);
        }
    }
}
}  // namespace

void juceInit(juce::LookAndFeel* (*makeDefaultLook)())
{
    vyr::JuceMessageThread::start();
    // Without a message thread nothing could run the GUI work below.
    if (!vyr::JuceMessageThread::isRunning() || makeDefaultLook == nullptr)
        return;
    onMessageThread([makeDefaultLook] {
        if (shinyLook == nullptr)
            shinyLook = makeDefaultLook();
        juceSetDesktopLook(shinyLook);
    });
}

void juceTerminate()
{
    if (!vyr::JuceMessageThread::isRunning())
        return;
    onMessageThread([] {
        // Asking for the desktop would create it, and connect to a display,
        // in a process that never showed a window.
        if (juceReleaseDesktop())
            closeDesktopWindows();
        juceSetDesktopLook(nullptr);
        delete shinyLook;
        shinyLook = nullptr;
    });
    vyr::JuceMessageThread::stop();
}
