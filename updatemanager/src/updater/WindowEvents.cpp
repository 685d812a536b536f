// The GUI framework waits for its X connection to become readable before it
// reads events. But the X library also reads every event that has arrived
// whenever the framework makes a call that waits for the server's reply
// (outside that handler: painting, bringing the window to the front); such
// an event then sits in the library's queue while the connection has
// nothing left to read, and is handled only once some later event arrives.
// A window that shows a still progress bar gets none: the close the user
// asked for could wait for ever. This file alone sees the X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
// The hook by which a host runs the framework's handler of a connection.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace Tembrix {
namespace Updater {
void DispatchHeldWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    int held = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        held = x->xEventsQueued(display, QueuedAlready);
    }
    // The framework's own handler of the connection takes them all.
    if (held > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
}
}  // namespace Updater
}  // namespace Tembrix
