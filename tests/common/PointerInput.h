// Include it after other headers: Xlib defines None, Bool and the like.
// Synthetic pointer input for window tests, through the XTEST extension on
// the test's own connection. A press is only sent once the server has the
// pointer resting at the wanted point over the wanted window (raised first
// when another window covers it), so no click lands elsewhere however busy
// the machine is; the test then polls for the click's effect. The events
// queue on the receiving connection in order, so a slow application still
// sees press, moves and release as they were made. Header only; test thread.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vyrtest {
/// How long input waits for the window system, generous for a busy machine.
constexpr int kInputWaitMs = 60000;

/// Waits (polling every 10 ms, running pump in between) until done holds,
/// at most ms milliseconds.
inline bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& pump, int ms = kInputWaitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        if (pump)
            pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/// The top-level window (a child of the root) that holds window.
inline ::Window topLevelOf(Display* dpy, ::Window window)
{
    ::Window at = window;
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, at, &root, &parent, &children, &n))
            return window;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            return at;
        at = parent;
    }
}

/// Whether window is viewable and some pixel of it (on a grid) is not black:
/// the application has drawn into it.
inline bool showsPicture(Display* dpy, ::Window window)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, window, &a) || a.map_state != IsViewable)
        return false;
    constexpr int kGrid = 16;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    bool drawn = false;
    for (int y = 0; y < a.height && !drawn; y += kGrid)
        for (int x = 0; x < a.width && !drawn; x += kGrid)
            drawn = (XGetPixel(image, x, y) & 0xffffffu) != 0;
    XDestroyImage(image);
    return drawn;
}

namespace detail {
// The connection whose nudge is in flight, and the handler it stands in for.
inline Display* gNudging = nullptr;
inline XErrorHandler gBeforeNudge = nullptr;

// A window its application destroyed while the nudge was on its way (the
// server orders requests of different connections as it reads them, not as
// they were written) is no fault of the test's; every other error goes on.
inline int ignoreNudgedWindowGone(Display* dpy, XErrorEvent* event)
{
    if (dpy == gNudging && event->request_code == X_SendEvent && event->error_code == BadWindow)
        return 0;
    return gBeforeNudge != nullptr ? gBeforeNudge(dpy, event) : 0;
}
}  // namespace detail

/// Sends window a client message that it ignores. A toolkit that reads its
/// events only when its connection's socket turns readable can leave events
/// that one of its own requests already read from the socket waiting until
/// more data arrives; this is such data. Waits for a toolkit window in
/// another thread or process send it at every poll. Waits for the server's
/// answer, so that a window that has just gone costs nothing but this nudge.
inline void nudge(Display* dpy, ::Window window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "VYR_TEST_NUDGE", False);
    e.xclient.format = 32;
    detail::gNudging = dpy;
    detail::gBeforeNudge = XSetErrorHandler(detail::ignoreNudgedWindowGone);
    XSendEvent(dpy, window, False, NoEventMask, &e);
    XSync(dpy, False);
    XSetErrorHandler(detail::gBeforeNudge);
    detail::gNudging = nullptr;
}

class Pointer
{
public:
    explicit Pointer(Display* dpy)
        : dpy_(dpy)
    {}

    /// Whether the pointer rests at (x, y) of window, over window itself or
    /// a window inside it.
    bool isOver(::Window window, int x, int y) const
    {
        const ::Window root = DefaultRootWindow(dpy_);
        ::Window under = root, child = 0, r = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(dpy_, root, &r, &child, &rx, &ry, &wx, &wy, &mask))
            return false;
        while (child != 0)
        {
            under = child;
            if (!XQueryPointer(dpy_, under, &r, &child, &rx, &ry, &wx, &wy, &mask))
                return false;
        }
        int tx = 0, ty = 0;
        ::Window unused = 0;
        if (!XTranslateCoordinates(dpy_, root, window, rx, ry, &tx, &ty, &unused) || tx != x || ty != y)
            return false;
        for (::Window at = under; at != 0 && at != root;)
        {
            if (at == window)
                return true;
            ::Window rt = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy_, at, &rt, &parent, &children, &n))
                return false;
            if (children != nullptr)
                XFree(children);
            at = parent;
        }
        return false;
    }

    /// Moves the pointer to (x, y) of window and waits until it rests there
    /// over the window, raising the window's top level while another
    /// window covers the point. pump runs while waiting.
    bool moveTo(::Window window, int x, int y, const std::function<void()>& pump = {}, int ms = kInputWaitMs)
    {
        auto nextRaise = std::chrono::steady_clock::now();
        return pumpUntil(
            [&] {
                XWarpPointer(dpy_, 0, window, 0, 0, 0, 0, x, y);
                XSync(dpy_, False);
                if (isOver(window, x, y))
                    return true;
                if (std::chrono::steady_clock::now() >= nextRaise)
                {
                    raise(window);
                    nextRaise = std::chrono::steady_clock::now() + kRaiseAgain;
                }
                return false;
            },
            pump, ms);
    }

    void press(int button = 1)
    {
        XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
        XSync(dpy_, False);
    }
    void release(int button = 1)
    {
        XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
        XSync(dpy_, False);
    }

    /// A click of button at (x, y) of window. Two clicks at one place are
    /// kept further apart than a double click.
    bool click(::Window window, int x, int y, const std::function<void()>& pump = {}, int button = 1)
    {
        if (!moveTo(window, x, y, pump))
            return false;
        int rx = 0, ry = 0;
        rootPoint(rx, ry);
        const auto now = std::chrono::steady_clock::now();
        if (rx == lastX_ && ry == lastY_ && now - lastClick_ < kDoubleClickGap)
            std::this_thread::sleep_for(kDoubleClickGap - (now - lastClick_));
        press(button);
        release(button);
        lastClick_ = std::chrono::steady_clock::now();
        lastX_ = rx;
        lastY_ = ry;
        return true;
    }

    /// Press at from, move to `to` in steps, release; each point is reached
    /// before the next event.
    bool drag(::Window window, int fromX, int fromY, int toX, int toY, const std::function<void()>& pump = {},
              int steps = 6)
    {
        if (!moveTo(window, fromX, fromY, pump))
            return false;
        press();
        for (int s = 1; s <= steps; ++s)
            if (!moveTo(window, fromX + (toX - fromX) * s / steps, fromY + (toY - fromY) * s / steps, pump))
            {
                release();
                return false;
            }
        release();
        lastClick_ = std::chrono::steady_clock::now();
        return true;
    }

private:
    /// Longer than any double-click interval of the applications under test.
    static constexpr std::chrono::milliseconds kDoubleClickGap{600};
    /// A raise the window manager has not carried out yet is asked again.
    static constexpr std::chrono::milliseconds kRaiseAgain{1000};

    void rootPoint(int& x, int& y) const
    {
        ::Window r = 0, c = 0;
        int wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(dpy_, DefaultRootWindow(dpy_), &r, &c, &x, &y, &wx, &wy, &mask);
    }

    /// Brings window's top level to the front: directly, and through the
    /// window manager for a managed window.
    void raise(::Window window)
    {
        // The window manager knows the client's own top-level window, which
        // its frame may hold: every window on the way up is named.
        const ::Window root = DefaultRootWindow(dpy_);
        const Atom active = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
        ::Window at = window, top = window;
        while (at != 0 && at != root)
        {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = at;
            e.xclient.message_type = active;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;  // from a pager: the request is the user's
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            top = at;
            ::Window r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy_, at, &r, &parent, &children, &n))
                break;
            if (children != nullptr)
                XFree(children);
            at = parent;
        }
        XRaiseWindow(dpy_, top);
        XSync(dpy_, False);
    }

    Display* dpy_;
    std::chrono::steady_clock::time_point lastClick_{};
    int lastX_ = -1, lastY_ = -1;
};
}  // namespace vyrtest
