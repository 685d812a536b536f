// The GUI framework waits for its X connection to become readable before it
// reads events. But the X library also reads every event that has arrived
// whenever the framework makes a call that waits for the server's reply
// (outside that handler: painting, bringing the window to the front); such
// an event then sits in the library's queue while the connection has
// nothing left to read, and is handled only once some later event arrives.
// A window that shows a still progress bar gets none: the close the user
// asked for could wait for ever. This file alone sees the X declarations.
//
// The framework changes a window's always-on-top setting on this window
// system by replacing the native window, and a close sent meanwhile to the
// one the user sees is lost: the window manager is asked instead.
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

void StopStayingOnTop(void* nativeWindow)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || nativeWindow == nullptr)
        return;
    // A state change of a shown window is a request to the window manager,
    // sent to the root window (the window-manager hints convention).
    constexpr long kRemoveState = 0;
    constexpr long kFromApplication = 1;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(nativeWindow));
    event.xclient.format = 32;
    event.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating(display, "_NET_WM_STATE");
    event.xclient.data.l[0] = kRemoveState;
    event.xclient.data.l[1] =
        static_cast<long>(juce::XWindowSystemUtilities::Atoms::getCreating(display, "_NET_WM_STATE_ABOVE"));
    event.xclient.data.l[3] = kFromApplication;
    x->xSendEvent(display, x->xRootWindow(display, x->xDefaultScreen(display)), False,
                  SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x->xFlush(display);
}
}  // namespace Updater
}  // namespace Tembrix
