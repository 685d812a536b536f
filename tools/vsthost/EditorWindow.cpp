/*
 * Hosts a plug-in editor in a plain X11 window for a set time, interleaving script steps, window
 * event handling and effEditIdle calls every 20 ms. Xlib errors go to a handler that reports and
 * counts them instead of letting Xlib end the process; the count is read after a final sync. The
 * window's state comes from its events: mapped, destroyed, or the window manager's close request,
 * and the last two end the loop. At the end the editor is closed only if neither the script nor
 * the plug-in's closing already did so.
 */
#include "EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vsthost {
namespace {
// Shared with the error handler, which Xlib calls from inside its own functions; reset at the
// start of each run.
std::atomic<int> gXErrors{0};

int survivingErrorHandler(Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "vsthost: X error (survived): %s, request %d\n", text, static_cast<int>(event->request_code));
    ++gXErrors;
    // Returning 0 lets Xlib carry on; its default handler would print the error and exit the
    // process.
    return 0;
}
}  // namespace

EditorRun runEditor(HostedPlugin& plugin, double seconds, EditorScript* script)
{
    EditorRun run;
    run.hasEditor = (plugin.effect()->flags & effFlagsHasEditor) != 0;
    if (!run.hasEditor)
        return run;
    // XInitThreads must come before any other Xlib call in the process.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        run.error = "no X display";
        return run;
    }
    XErrorHandler previous = XSetErrorHandler(survivingErrorHandler);
    gXErrors = 0;

    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    run.width = rect != nullptr ? rect->right - rect->left : 0;
    run.height = rect != nullptr ? rect->bottom - rect->top : 0;
    // A missing or empty rectangle falls back to a 400 by 300 window, while run keeps the reported
    // size, possibly 0.
    const unsigned w = run.width > 0 ? static_cast<unsigned>(run.width) : 400u;
    const unsigned h = run.height > 0 ? static_cast<unsigned>(run.height) : 300u;

    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "vsthost");
    // The window manager's close button asks instead of killing the host.
    Atom wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &wmDelete, 1);
    // Only structure events (map, unmap, destroy) are selected; ClientMessage events such as
    // WM_DELETE_WINDOW arrive without a mask.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // Sync so the window exists on the server before the plug-in receives its id.
    XSync(display, False);
    bool mapped = false;
    bool destroyed = false;
    // Window events: false once the window is closed or gone.
    const auto readEvents = [&] {
        // Drains every queued event without blocking; XPending is 0 once the queue is empty.
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == window)
                mapped = true;
            else if (event.type == UnmapNotify && event.xunmap.window == window)
                mapped = false;
            else if (event.type == DestroyNotify && event.xdestroywindow.window == window)
                destroyed = true;
            else if (event.type == ClientMessage && event.xclient.window == window
                     && static_cast<Atom>(event.xclient.data.l[0]) == wmDelete)
                run.closedByWindowManager = true;
        }
        return !run.closedByWindowManager && !destroyed;
    };

    // The X window id travels as a pointer-sized integer, the form effEditOpen takes.
    run.opened = plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))) != 0;
    if (script != nullptr)
        script->setWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
    // A plug-in may resize itself once open.
    rect = nullptr;
    // The size is asked again, and the window is resized only for a positive width and height.
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) != 0 && rect != nullptr)
    {
        run.width = rect->right - rect->left;
        run.height = rect->bottom - rect->top;
        if (run.width > 0 && run.height > 0)
            XResizeWindow(display, window, static_cast<unsigned>(run.width), static_cast<unsigned>(run.height));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool shown = false;
    while (std::chrono::steady_clock::now() < end)
    {
        // The script runs before events and idle, so a close command takes effect before the next
        // effEditIdle.
        if (script != nullptr && !script->step(plugin, std::chrono::steady_clock::now()))
            break;
        // mapped is read before this pass's events, so "shown" is printed one pass after the map
        // arrives, once an idle call has run in the mapped window.
        const bool wasMapped = mapped;
        if (!readEvents())
            break;
        const bool editorOpen = plugin.isOpen() && (script == nullptr || !script->editorClosed());
        if (editorOpen)
        {
            plugin.dispatch(effEditIdle);
            ++run.idleCalls;
        }
        if (!shown && wasMapped && run.opened && editorOpen)
        {
            // Mapped before this idle call: the editor has drawn on the screen.
            XSync(display, False);
            std::printf("editor: shown %lu\n", static_cast<unsigned long>(window));
            std::fflush(stdout);
            shown = true;
        }
        // 20 ms between passes, about 50 idle calls a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // effEditClose only if the script has closed neither the editor nor the plug-in.
    if (plugin.isOpen() && (script == nullptr || !script->editorClosed()))
        plugin.dispatch(effEditClose);
    // A window that is already destroyed must not be destroyed again.
    if (!destroyed)
        XDestroyWindow(display, window);
    // Sync so errors from the calls above reach the handler before the count is read.
    XSync(display, False);
    run.xErrors = gXErrors.load();
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return run;
}
}  // namespace vsthost
