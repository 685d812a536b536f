/*
 * Creates the plug-in's tooltip window and installs its default look lazily on the message thread,
 * and releases both, telling the caller whether the desktop was used. A look set before first use
 * waits until then.
 */
#include "JuceDesktop.h"

#include "JuceMessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

juce::TooltipWindow* sTooltipWindow = nullptr;

namespace {
constexpr int kTooltipDelayMs = 300;
// Message thread only.
bool sDesktopUsed = false;
juce::LookAndFeel* sDesktopLook = nullptr;

void createTooltipWindow()
{
    // Only the first use since a release installs the stored look, and one tooltip window is kept
    // however often this runs.
    if (!sDesktopUsed)
        juce::LookAndFeel::setDefaultLookAndFeel(sDesktopLook);
    sDesktopUsed = true;
    if (sTooltipWindow == nullptr)
        sTooltipWindow = new juce::TooltipWindow(nullptr, kTooltipDelayMs);
}
}  // namespace

void juceSetDesktopLook(juce::LookAndFeel* look)
{
    sDesktopLook = look;
    if (sDesktopUsed)
        juce::LookAndFeel::setDefaultLookAndFeel(look);
}

void juceDesktopNeeded()
{
    juce::MessageManager* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr)
        return;
    // On the message thread (a dialog about to show) no lock is taken: the
    // thread's stop waits for it holding the thread's lock.
    if (messages->isThisTheMessageThread())
    {
        createTooltipWindow();
        return;
    }
    // Off the message thread, nothing is created unless that thread runs, and the call then waits
    // for it.
    if (!vyr::JuceMessageThread::isRunning())
        return;
    messages->callFunctionOnMessageThread(
        [](void*) -> void* {
            createTooltipWindow();
            return nullptr;
        },
        nullptr);
}

bool juceReleaseDesktop()
{
    if (sTooltipWindow != nullptr)
    {
        sTooltipWindow->removeFromDesktop();
        delete sTooltipWindow;
        sTooltipWindow = nullptr;
    }
    const bool used = sDesktopUsed;
    // The default look is cleared only when it was installed.
    if (used)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    sDesktopUsed = false;
    return used;
}
