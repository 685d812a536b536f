/*
 * Waits on its own X connection until the root window carries a typed _NET_SUPPORTED property,
 * then closes that connection.
 */
#include "WindowManagerWait.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace soundmaptest {
void waitForWindowManager()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // The loop makes 500 tries 10 ms apart, about five seconds. data is freed on every pass,
    // whether ready or not.
    for (int k = 0; k < 500; ++k)
    {
        const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool ready = supported != None
            && XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 1, False, AnyPropertyType, &type,
                                  &format, &count, &after, &data)
                == Success
            && type != None;
        if (data != nullptr)
            XFree(data);
        if (ready)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
}
}  // namespace soundmaptest
