// Include it after other headers: Xlib defines None, Bool and the like.
// The first text of a window on an X display, for the window tests and the
// benchmark that time it: finding a top-level window by its title, telling
// whether it shows text yet, and clicks sent to a window that may be covered.
//
// A window mapped but not drawn yet shows whatever the screen had at its
// place (the server keeps no picture of its own for it). So a test first
// covers the screen with a still window of one colour (a window that opens
// later lies above it), clicks its way to the window through synthetic
// events sent to the covered one, and waits until the window's pixels bring
// enough colours that the cover does not have: smoothed text brings many
// shades of its colours. Header only; the caller's thread.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <unordered_set>

namespace windowtext {
/// Distinct colours other than the cover's a picture needs to show text.
constexpr std::size_t kTextShades = 8;
/// The cover's colour: a grey no window here draws large areas of.
constexpr unsigned long kCoverPixel = 0x3a5a7a;
/// Time between two synthetic presses, beyond the editor's double click.
constexpr unsigned long kPressSpacingMs = 1000;

/// A still window of one colour over the whole screen while it lives; the
/// windows made before it (a host's editor) lie under it.
class ScreenCover
{
public:
    explicit ScreenCover(Display* dpy)
        : dpy_(dpy)
    {
        const int screen = DefaultScreen(dpy);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kCoverPixel;
        window_ = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(DisplayWidth(dpy, screen)),
                                static_cast<unsigned>(DisplayHeight(dpy, screen)), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(dpy, window_);
        XSync(dpy, False);
    }
    ~ScreenCover()
    {
        XDestroyWindow(dpy_, window_);
        XSync(dpy_, False);
    }
    ScreenCover(const ScreenCover&) = delete;
    ScreenCover& operator=(const ScreenCover&) = delete;

private:
    Display* dpy_;
    ::Window window_ = 0;
};

/// The viewable window titled `name` under `window` (the root for the whole
/// screen), or 0.
inline ::Window findWindow(Display* dpy, ::Window window, const char* name)
{
    XTextProperty text{};
    if (XGetWMName(dpy, window, &text) != 0 && text.value != nullptr)
    {
        const bool named =
            text.format == 8 && text.nitems == std::strlen(name) && std::memcmp(text.value, name, text.nitems) == 0;
        XFree(text.value);
        XWindowAttributes a;
        if (named && XGetWindowAttributes(dpy, window, &a) != 0 && a.map_state == IsViewable)
            return window;
    }
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, window, &root, &parent, &children, &count) == 0)
        return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = findWindow(dpy, children[i], name);
    if (children != nullptr)
        XFree(children);
    return found;
}

/// Whether window is viewable and shows kTextShades colours besides the
/// cover's. The caller keeps X errors from ending the process (a window may
/// go between two requests).
inline bool showsText(Display* dpy, ::Window window)
{
    XWindowAttributes a;
    if (window == 0 || XGetWindowAttributes(dpy, window, &a) == 0 || a.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long colour = image->depth < 32 ? (1ul << image->depth) - 1 : ~0ul;
    std::unordered_set<unsigned long> shades;
    for (int y = 0; y < a.height && shades.size() < kTextShades; ++y)
        for (int x = 0; x < a.width && shades.size() < kTextShades; ++x)
            if (const unsigned long p = XGetPixel(image, x, y) & colour; p != kCoverPixel)
                shades.insert(p);
    XDestroyImage(image);
    return shades.size() >= kTextShades;
}

/// The window titled `name` once it shows text, or 0.
inline ::Window windowWithText(Display* dpy, const char* name)
{
    const ::Window window = findWindow(dpy, DefaultRootWindow(dpy), name);
    return window != 0 && showsText(dpy, window) ? window : 0;
}

/// The newest child of window (an editor's own window in its host's).
inline ::Window newestChild(Display* dpy, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, window, &root, &parent, &children, &n) == 0)
        return 0;
    const ::Window child = n > 0 ? children[n - 1] : 0;
    if (children != nullptr)
        XFree(children);
    return child;
}

/// A left click at (x, y) of window carrying the server time `time`, sent
/// to the clients that listen to its button events whether it is covered or
/// not.
inline void clickAt(Display* dpy, ::Window window, int x, int y, Time time)
{
    for (const int type : {ButtonPress, ButtonRelease})
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = dpy;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(dpy);
        event.xbutton.time = time;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(dpy, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XFlush(dpy);
}

/// The same, each press carrying a time a second after the last one's, so
/// two clicks never make a double click.
inline void click(Display* dpy, ::Window window, int x, int y)
{
    static Time time = 0;
    time += kPressSpacingMs;
    clickAt(dpy, window, x, y, time);
}
}  // namespace windowtext
