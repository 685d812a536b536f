// Test tool: asks a window to close the way a window manager's close button
// does, by sending it the WM_DELETE_WINDOW client message.
//
//   close_window WINDOW_ID
//
// WINDOW_ID is decimal, as xdotool prints it. Exits 2 on a bad argument and
// 3 when the display cannot be opened.
#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0')
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 3;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
