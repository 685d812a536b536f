// Include it after other headers: Xlib defines None, Bool and the like.
// A top-level X11 window playing a host's editor window, for window tests
// on a private display. Unless managed, the window manager leaves it alone:
// it stays where it is made and can be moved by the test. Header only; test
// thread.
#pragma once

#include "PointerInput.h"

#include <X11/Xlib.h>

namespace vyrtest {
struct HostWindow
{
    HostWindow(int width, int height, bool managed = false)
    {
        dpy = XOpenDisplay(nullptr);
        if (dpy == nullptr)
            return;
        const int screen = DefaultScreen(dpy);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = managed ? False : True;
        win = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect, &attributes);
        XMapWindow(dpy, win);
        XSync(dpy, False);
        // A managed window is shown once the window manager has placed it.
        pumpUntil(
            [this] {
                XWindowAttributes a;
                return XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable;
            },
            {});
    }
    ~HostWindow()
    {
        if (dpy != nullptr)
        {
            XDestroyWindow(dpy, win);
            XCloseDisplay(dpy);
        }
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    /// The newest child window: the editor's own window inside this one.
    ::Window child() const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(dpy, win, &root, &parent, &children, &n);
        const ::Window c = n > 0 ? children[n - 1] : 0;
        if (children != nullptr)
            XFree(children);
        return c;
    }
    void* handle() const { return reinterpret_cast<void*>(win); }

    Display* dpy = nullptr;
    ::Window win = 0;
};
}  // namespace vyrtest
