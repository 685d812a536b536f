// Include it after other headers: Xlib defines None, Bool and the like.
// A host's plug-in window as the two Linux hosts we test with embed an
// editor, played on a connection and a thread of its own, as those hosts
// run their toolkits beside the thread that idles the editor:
// - Qt style (Qtractor): the editor's window sits in a window inside the
//   host's top-level window, both of which ask for keys, and the top-level
//   holds the input focus, so a key typed with the pointer over the editor
//   goes to the editor's window first and any other key to the host.
// - GTK style (Ardour 7): the editor's window sits in a window the host made
//   for it (the host watches it for a child moved into it), inside a socket
//   window of the top-level; neither asks for keys, the top-level does. The
//   focus is in a small window of the top-level's own, so that no key
//   reaches the editor unless the editor takes the focus, or, as Ardour's
//   top-level gets it from some window managers, on the top-level itself
//   (`focusOnTopLevel`). With `forwarding` (Ardour's keyboard button) every
//   key the host gets goes to the plug-in as Ardour sends it: effEditKeyDown
//   or effEditKeyUp with the character and the virtual key and no
//   modifiers, from the host's thread; a key the plug-in answers 0 is sent
//   (XSendEvent) to the editor's window with its modifiers.
// Both answer the window manager's WM_TAKE_FOCUS by focusing their focus
// window (GTK 2 and Qt do so with the time the message carries), count the
// key presses that reach their own windows as those windows' events, and
// hold the clipboard when asked to (setClipboard), as after a copy in the
// host. The plug-in destroys its window when its editor closes, which the
// host's thread may learn only after it sent that window a key or a
// clipboard answer: as hosts do, the host's connection ignores such an error
// (BadWindow on a window not its own), while every other error goes on to
// the handler in place before (Xlib's default ends the process). Header
// only.
#pragma once

#include "VstAbi.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <sys/select.h>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vyrtest {
class EmbeddingHost
{
public:
    enum class Style
    {
        Qt,
        Gtk,
    };
    /// The host's own rows above the editor's window.
    static constexpr int kStrip = 40;

    /// effect: the plug-in the host forwards keys to (GTK style with
    /// forwarding only).
    EmbeddingHost(Style style, int width, int editorHeight, AEffect* effect = nullptr, bool forwarding = false,
                  bool focusOnTopLevel = false)
        : style_(style)
        , effect_(effect)
        , forwarding_(forwarding)
    {
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_ == nullptr)
            return;
        watchErrors();
        const int screen = DefaultScreen(dpy_);
        const ::Window root = RootWindow(dpy_, screen);
        top_ = XCreateSimpleWindow(dpy_, root, 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(editorHeight + kStrip), 0, 0, WhitePixel(dpy_, screen));
        takeFocus_ = XInternAtom(dpy_, "WM_TAKE_FOCUS", False);
        clipboardAtom_ = XInternAtom(dpy_, "CLIPBOARD", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        Atom protocols[] = {XInternAtom(dpy_, "WM_DELETE_WINDOW", False), takeFocus_};
        XSetWMProtocols(dpy_, top_, protocols, 2);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(dpy_, top_, &hints);
        XStoreName(dpy_, top_, style == Style::Qt ? "Qt-style host" : "GTK-style host");
        const long keys = KeyPressMask | KeyReleaseMask;
        if (style == Style::Qt)
        {
            // Qt asks every window of its own for keys.
            parent_ = XCreateSimpleWindow(dpy_, top_, 0, kStrip, static_cast<unsigned>(width),
                                          static_cast<unsigned>(editorHeight), 0, 0, BlackPixel(dpy_, screen));
            XSelectInput(dpy_, top_, keys | FocusChangeMask);
            XSelectInput(dpy_, parent_, keys | SubstructureNotifyMask);
            focusTarget_ = top_;
        }
        else
        {
            socket_ = XCreateSimpleWindow(dpy_, top_, 0, kStrip, static_cast<unsigned>(width),
                                          static_cast<unsigned>(editorHeight), 0, 0, BlackPixel(dpy_, screen));
            XSelectInput(dpy_, socket_, ExposureMask | StructureNotifyMask | SubstructureNotifyMask);
            parent_ = XCreateSimpleWindow(dpy_, socket_, 0, 0, static_cast<unsigned>(width),
                                          static_cast<unsigned>(editorHeight), 0, 0, BlackPixel(dpy_, screen));
            // As Ardour: a child moved into this window is the editor's.
            XSelectInput(dpy_, parent_,
                         SubstructureNotifyMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask
                             | ExposureMask);
            XMapWindow(dpy_, socket_);
            XSetWindowAttributes a{};
            focusWindow_ = XCreateWindow(dpy_, top_, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &a);
            XSelectInput(dpy_, focusWindow_, keys | FocusChangeMask);
            XMapWindow(dpy_, focusWindow_);
            XSelectInput(dpy_, top_, keys | FocusChangeMask);
            focusTarget_ = focusOnTopLevel ? top_ : focusWindow_;
        }
        XMapWindow(dpy_, parent_);
        XMapWindow(dpy_, top_);
        XSync(dpy_, False);
        thread_ = std::thread([this] { run(); });
    }

    ~EmbeddingHost()
    {
        if (dpy_ == nullptr)
            return;
        stop_ = true;
        thread_.join();
        XDestroyWindow(dpy_, top_);
        XCloseDisplay(dpy_);
        unwatchErrors();
    }
    EmbeddingHost(const EmbeddingHost&) = delete;
    EmbeddingHost& operator=(const EmbeddingHost&) = delete;

    bool ok() const { return dpy_ != nullptr; }
    /// The window the host gives effEditOpen.
    void* editorParent() const { return reinterpret_cast<void*>(parent_); }
    ::Window parent() const { return parent_; }
    ::Window top() const { return top_; }
    /// Where the host keeps the focus: its top-level (Qt) or its small
    /// focus window (GTK).
    ::Window focusTarget() const { return focusTarget_; }
    /// The editor's window as the host learnt it (GTK style: moved into the
    /// host's window); 0 before.
    ::Window editorWindow() const { return editorWindow_.load(); }

    /// Gives the host the focus as the window manager does when it activates
    /// the host's window (on the caller's connection); nothing while the
    /// window manager has not shown the window yet.
    void activate(Display* dpy) const
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, top_, &a) || a.map_state != IsViewable)
            return;
        XSetInputFocus(dpy, focusTarget_, RevertToParent, CurrentTime);
        XSync(dpy, False);
    }

    /// Key presses that reached the host's windows, and their symbols.
    int keysSeen() const { return keysSeen_.load(); }
    std::string keysSeenText() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    /// Keys the host forwarded and the plug-in answered 1 (GTK style with
    /// forwarding).
    int keysTaken() const { return keysTaken_.load(); }
    /// Requests of the host's that named the plug-in's window after it was
    /// gone.
    int windowsGone() const { return windowsGone_.load(); }

    /// The host's thread takes the CLIPBOARD selection with text and answers
    /// requests for it as UTF8_STRING or STRING; the caller waits until
    /// XGetSelectionOwner names top().
    void setClipboard(const std::string& text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            clipboard_ = text;
        }
        takeClipboard_ = true;
    }

private:
    static constexpr int kPollMicroseconds = 2000;

    /// The hosts alive, and the handler that was in place before the first.
    static inline std::mutex gHostsMutex;
    static inline std::vector<const EmbeddingHost*> gHosts;
    static inline XErrorHandler gBefore = nullptr;

    bool ownsWindow(XID window) const
    {
        return window == top_ || window == socket_ || window == parent_ || window == focusWindow_;
    }

    static int onError(Display* dpy, XErrorEvent* event)
    {
        XErrorHandler before = nullptr;
        {
            std::lock_guard<std::mutex> lock(gHostsMutex);
            for (const EmbeddingHost* host : gHosts)
                if (host->dpy_ == dpy && event->error_code == BadWindow && !host->ownsWindow(event->resourceid))
                {
                    ++host->windowsGone_;  // the plug-in's window, gone meanwhile
                    return 0;
                }
            before = gBefore;
        }
        return before != nullptr ? before(dpy, event) : 0;
    }

    /// Our handler goes in with the first host and out with the last, on
    /// the thread that makes and ends hosts, which also runs the editor.
    void watchErrors()
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(gHostsMutex);
            first = gHosts.empty();
            gHosts.push_back(this);
        }
        if (first)
        {
            const XErrorHandler before = XSetErrorHandler(onError);
            std::lock_guard<std::mutex> lock(gHostsMutex);
            gBefore = before;
        }
    }

    void unwatchErrors()
    {
        XErrorHandler before = nullptr;
        {
            std::lock_guard<std::mutex> lock(gHostsMutex);
            gHosts.erase(std::remove(gHosts.begin(), gHosts.end(), this), gHosts.end());
            if (!gHosts.empty())
                return;
            before = gBefore;
        }
        const XErrorHandler current = XSetErrorHandler(before);
        if (current != onError)
            XSetErrorHandler(current);  // a handler set over ours stays
    }

    void run()
    {
        const int fd = ConnectionNumber(dpy_);
        while (!stop_.load())
        {
            if (takeClipboard_.exchange(false))
            {
                XSetSelectionOwner(dpy_, clipboardAtom_, top_, CurrentTime);
                XFlush(dpy_);
            }
            while (XPending(dpy_) > 0)
            {
                XEvent event;
                XNextEvent(dpy_, &event);
                handle(event);
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval wait{0, kPollMicroseconds};
            select(fd + 1, &set, nullptr, nullptr, &wait);
        }
    }

    void handle(XEvent& event)
    {
        switch (event.type)
        {
        case ClientMessage:
            if (event.xclient.window == top_ && static_cast<Atom>(event.xclient.data.l[0]) == takeFocus_)
                XSetInputFocus(dpy_, focusTarget_, RevertToParent, static_cast<Time>(event.xclient.data.l[1]));
            break;
        case ReparentNotify:
            if (event.xreparent.parent == parent_)
                editorWindow_ = event.xreparent.window;
            break;
        case KeyPress:
        case KeyRelease:
            key(event.xkey);
            break;
        case SelectionRequest:
            answerSelection(event.xselectionrequest);
            break;
        default:
            break;
        }
    }

    void answerSelection(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = 0;
        if (request.selection == clipboardAtom_ && (request.target == utf8_ || request.target == XA_STRING))
        {
            std::string text;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                text = clipboard_;
            }
            XChangeProperty(dpy_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(dpy_, request.requestor, False, 0, &reply);
        XFlush(dpy_);
    }

    void key(XKeyEvent& event)
    {
        // A toolkit takes the events of its own windows only (GTK knows the
        // window it made for the editor but has no widget for it).
        const bool own =
            event.window == top_ || event.window == focusWindow_ || (style_ == Style::Qt && event.window == parent_);
        if (!own)
            return;
        char text[8] = {};
        KeySym sym = 0;
        XLookupString(&event, text, sizeof text, &sym, nullptr);
        if (event.type == KeyPress)
        {
            ++keysSeen_;
            std::lock_guard<std::mutex> lock(mutex_);
            const char* name = XKeysymToString(sym);
            seen_ += std::string(seen_.empty() ? "" : " ") + (name != nullptr ? name : "?")
                + (event.send_event ? "(sent)" : "");
        }
        if (style_ != Style::Gtk || !forwarding_ || effect_ == nullptr)
            return;
        // Ardour's keyboard button: the plug-in first, then its window.
        int special = 0;
        int ascii = 0;
        virtualKey(sym, special, ascii);
        const VstInt32 opcode = event.type == KeyPress ? effEditKeyDown : effEditKeyUp;
        if (effect_->dispatcher(effect_, opcode, ascii, special, nullptr, 0.0f) != 0)
        {
            if (event.type == KeyPress)
                ++keysTaken_;
            return;
        }
        const ::Window to = editorWindow_.load() != 0 ? editorWindow_.load() : parent_;
        XEvent sent{};
        sent.xkey = event;
        sent.xkey.window = to;
        sent.xkey.subwindow = 0;
        sent.xkey.x = sent.xkey.y = 0;
        XSendEvent(dpy_, to, True, event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &sent);
        XFlush(dpy_);
    }

    /// Ardour's table: a virtual key for the keys VST names, else the
    /// character (the key's symbol).
    static void virtualKey(KeySym sym, int& special, int& ascii)
    {
        struct Entry
        {
            KeySym sym;
            int virt;
        };
        static const Entry table[] = {
            {XK_BackSpace, VKEY_BACK},    {XK_Tab, VKEY_TAB},
            {XK_Return, VKEY_RETURN},     {XK_KP_Enter, VKEY_ENTER},
            {XK_Escape, VKEY_ESCAPE},     {XK_KP_Space, VKEY_SPACE},
            {XK_End, VKEY_END},           {XK_Home, VKEY_HOME},
            {XK_Left, VKEY_LEFT},         {XK_Up, VKEY_UP},
            {XK_Right, VKEY_RIGHT},       {XK_Down, VKEY_DOWN},
            {XK_Page_Up, VKEY_PAGEUP},    {XK_Page_Down, VKEY_PAGEDOWN},
            {XK_Insert, VKEY_INSERT},     {XK_Delete, VKEY_DELETE},
            {XK_Shift_L, VKEY_SHIFT},     {XK_Shift_R, VKEY_SHIFT},
            {XK_Control_L, VKEY_CONTROL}, {XK_Control_R, VKEY_CONTROL},
            {XK_Alt_L, VKEY_ALT},         {XK_Alt_R, VKEY_ALT},
        };
        for (const Entry& e : table)
            if (e.sym == sym)
            {
                special = e.virt;
                return;
            }
        ascii = static_cast<int>(sym);
    }

    Style style_;
    AEffect* effect_;
    bool forwarding_;
    Display* dpy_ = nullptr;
    ::Window top_ = 0;
    ::Window parent_ = 0;
    ::Window socket_ = 0;
    ::Window focusWindow_ = 0;
    ::Window focusTarget_ = 0;
    Atom takeFocus_ = 0;
    Atom clipboardAtom_ = 0;
    Atom utf8_ = 0;
    std::atomic<bool> takeClipboard_{false};
    std::string clipboard_;
    std::atomic<::Window> editorWindow_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> keysSeen_{0};
    std::atomic<int> keysTaken_{0};
    mutable std::atomic<int> windowsGone_{0};
    mutable std::mutex mutex_;
    std::string seen_;
    std::thread thread_;
};
}  // namespace vyrtest
