// A host that destroys its editor window before it closes the editor, as
// several hosts do. It keeps Xlib's default error handler, which ends the
// process on any X error, so the editor's requests on its dead window would
// end it. After the close it renders audio and opens the editor once more in
// a new window. It also checks after every editor call that the error
// handler in place is still its own.
//   editor_parent_gone_host PLUGIN.so close|unsynced|idle
// close: the window destroyed and the server synchronised, then effEditClose;
// unsynced: destroyed without waiting for the server; idle: destroyed, then
// the editor idled and its parameters changed before effEditClose.
// Exit status: 0 all well, 1 usage or no display, 2 load failure, 3 error
// handler replaced, 4 editor not shown, 5 audio not finite or silent.
#include "PluginHost.h"
#include "Renderer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include "PointerInput.h"

namespace {
constexpr int kIdlePassMs = 20;
constexpr int kIdlePassesAfterDestroy = 10;
constexpr int kNote = 48;
constexpr int kVelocity = 100;

Display* gDisplay = nullptr;
XErrorHandler gHostHandler = nullptr;

/// Whether the handler in place is the one the host had.
bool handlerKept()
{
    const XErrorHandler current = XSetErrorHandler(gHostHandler);
    return current == gHostHandler;
}

::Window makeWindow(int width, int height)
{
    const int screen = DefaultScreen(gDisplay);
    const ::Window w = XCreateSimpleWindow(gDisplay, RootWindow(gDisplay, screen), 0, 0, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(gDisplay, w);
    XSync(gDisplay, False);
    return w;
}

::Window childOf(::Window w)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(gDisplay, w, &root, &parent, &children, &n);
    const ::Window c = n > 0 ? children[n - 1] : 0;
    if (children != nullptr)
        XFree(children);
    return c;
}

/// Opens the editor in window and idles it until its picture shows.
bool openAndShow(vsthost::HostedPlugin& plugin, ::Window window)
{
    if (plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0)
        return false;
    const ::Window child = childOf(window);
    return child != 0
        && vyrtest::pumpUntil([&] { return vyrtest::showsPicture(gDisplay, child); },
                              [&] { plugin.dispatch(effEditIdle); });
}

int fail(int status, const char* what)
{
    std::fprintf(stderr, "editor_parent_gone_host: %s\n", what);
    return status;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail(1, "usage: editor_parent_gone_host PLUGIN.so close|unsynced|idle");
    const std::string mode = argv[2];
    if (mode != "close" && mode != "unsynced" && mode != "idle")
        return fail(1, "unknown mode");
    gDisplay = XOpenDisplay(nullptr);
    if (gDisplay == nullptr)
        return fail(1, "no display");
    gHostHandler = XSetErrorHandler(nullptr);  // Xlib's default, kept
    XSetErrorHandler(gHostHandler);

    std::string error;
    auto plugin = vsthost::HostedPlugin::load(argv[1], error);
    if (plugin == nullptr)
        return fail(2, error.c_str());
    plugin->start(44100.0, 512);

    ERect* rect = nullptr;
    plugin->dispatch(effEditGetRect, 0, 0, &rect);
    const int width = rect != nullptr ? rect->right - rect->left : 920;
    const int height = rect != nullptr ? rect->bottom - rect->top : 600;
    const ::Window first = makeWindow(width, height);
    if (!openAndShow(*plugin, first))
        return fail(4, "the editor did not show");
    if (!handlerKept())
        return fail(3, "opening the editor replaced the error handler");

    XDestroyWindow(gDisplay, first);
    if (mode == "unsynced")
        XFlush(gDisplay);
    else
        XSync(gDisplay, False);
    if (mode == "idle")
    {
        for (int pass = 0; pass < kIdlePassesAfterDestroy; ++pass)
        {
            plugin->setParameter(pass, 0.1f * static_cast<float>(pass));
            plugin->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePassMs));
        }
        if (!handlerKept())
            return fail(3, "idling the editor replaced the error handler");
    }
    plugin->dispatch(effEditClose);
    XSync(gDisplay, False);
    if (!handlerKept())
        return fail(3, "closing the editor replaced the error handler");

    vsthost::RenderOptions options;
    options.seconds = 0.3;
    vsthost::MidiMessage on;
    on.bytes[0] = 0x90;
    on.bytes[1] = kNote;
    on.bytes[2] = kVelocity;
    on.size = 3;
    options.midi.push_back(on);
    const vsthost::RenderResult audio = vsthost::render(*plugin, options);
    if (!audio.finite || audio.peak <= 0.0f)
        return fail(5, "the instrument did not sound after the close");

    const ::Window second = makeWindow(width, height);
    if (!openAndShow(*plugin, second))
        return fail(4, "the editor did not show again");
    plugin->dispatch(effEditClose);
    XDestroyWindow(gDisplay, second);
    XSync(gDisplay, False);
    if (!handlerKept())
        return fail(3, "the second editor replaced the error handler");
    plugin->stop();
    plugin.reset();
    XCloseDisplay(gDisplay);
    std::printf("editor_parent_gone_host %s: ok\n", mode.c_str());
    return 0;
}
