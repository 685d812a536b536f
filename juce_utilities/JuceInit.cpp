#include "JuceInit.h"

#include "JuceMessageThread.h"
#include "WithEmbeddedFaces.h"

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

/// Most events dispatched at the stop while the framework deletes what it
/// owns.
constexpr int kMaxSettleEvents = 200;

// Message thread, at the stop: the windows the framework owns go (open
// menus, boxes it deletes when dismissed); their callbacks are told they
// were cancelled. Every other window belongs to code that takes it down
// itself (the editor its dialogs, the toolbar the sound map) before the
// stop; one still on the desktop is only taken off the screen, never
// deleted here.
void releaseDesktopWindows()
{
    juce::PopupMenu::dismissAllActiveMenus();
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
    // The framework deletes them in its asynchronous update: let the
    // pending events run, and the window system finish with them.
    for (int i = 0; i < kMaxSettleEvents && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {}
    auto& desktop = juce::Desktop::getInstance();
    for (int n = desktop.getNumComponents(); --n >= 0;)
        if (juce::Component* window = desktop.getComponent(n))
            window->removeFromDesktop();
}
}  // namespace

void juceInit(juce::LookAndFeel* (*makeDefaultLook)())
{
    vyr::JuceMessageThread::start();
    // Without a message thread nothing could run the GUI work below.
    if (!vyr::JuceMessageThread::isRunning())
        return;
    onMessageThread([makeDefaultLook] {
        if (shinyLook == nullptr)
            shinyLook =
                makeDefaultLook != nullptr ? makeDefaultLook() : new fonts::WithEmbeddedFaces<juce::LookAndFeel_V4>();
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
            releaseDesktopWindows();
        juceSetDesktopLook(nullptr);
        delete shinyLook;
        shinyLook = nullptr;
    });
    vyr::JuceMessageThread::stop();
}
