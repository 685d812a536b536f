// Test tool: notes every window called NAME that the window manager takes in
// (moves from the root window into its frame), which it does each time such
// a window is shown anew. Prints "ready" once it listens, then one window id
// (decimal) per line as it happens, until it is ended.
//
//   watch_windows NAME
//
// Exits 2 on a bad argument and 3 when the display cannot be opened.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace {
// A window may be gone before its name is asked for: that is no error here.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 3;
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ReparentNotify || event.xreparent.parent == root)
            continue;
        // The name as the window set it (Latin-1 or UTF-8 alike: compared byte
        // for byte).
        XTextProperty name{};
        if (XGetWMName(display, event.xreparent.window, &name) != 0 && name.value != nullptr)
        {
            if (name.format == 8 && name.nitems == std::strlen(argv[1])
                && std::memcmp(name.value, argv[1], name.nitems) == 0)
            {
                std::printf("%lu\n", event.xreparent.window);
                std::fflush(stdout);
            }
            XFree(name.value);
        }
    }
}
