// The X11 platform window: a child window of the host's window, on its own
// connection to the X server. Its events are read only when the frame pumps
// them (from the editor's idle), so every call stays on the toolkit's thread.
//
// The host may destroy its window before it closes the editor. Requests on
// the dead child then fail; Xlib reports such errors to the process-wide
// error handler, whose default ends the process. So every X call of this
// file runs inside an ErrorScope: while one is open, a handler is in place
// that records the errors of our own connections and passes every other
// error on to the handler it replaced (the host's); when the last scope
// closes, the host's handler is put back. A host may put a handler of its
// own over ours while a scope is open, chained to ours, and put ours back
// later: ours then still passes errors on to the host's first handler, never
// to the one chained to it (nor round a loop), and the next scope puts the
// host's first handler back. Errors of our connection are only read inside
// our own calls, so none escapes the scopes. A DestroyNotify of the child or
// a request that finds it missing (BadWindow, BadDrawable) marks the window
// gone: nothing is drawn into it any more. Other failures on it (the focus
// taken as the host hides its window: BadMatch) leave it in place.
//
// Keys. The child is made at the top and then moved into the host's window,
// as editors that bring their own window do: a host that watches its window
// for a child moved into it (Ardour) sends the keys it forwards to the child
// itself. A click into the child takes the input focus onto it, so that the
// keys the editor uses (Delete on a selected cable) reach it whatever the
// host's own focus handling: also where a host keeps the focus in a small
// window of its own (GTK's answer to the window manager's WM_TAKE_FOCUS).
// The focus goes back to the window that had it at the next click outside
// the child, which the server reports to every client that asks (XInput 2
// raw button events on the root window), unless another window took it
// first. A window manager that focuses the host's window on every click
// (openbox) moves the focus away before the click reaches the child: that
// move is not a loss, the click takes the focus back. The host answers the
// window manager for the click with the click's time, perhaps after our take
// (a busy host); the server refuses the answer only when our take is later
// than the click, so a click read within its own millisecond waits for the
// server's clock to pass it before the take. While a text is edited
// or a menu is open the child holds the focus too (taken when the edit
// starts or the menu opens); an edit started without a click gives it back
// when it ends (after the release of the key that ended it, so that the
// host sees no half key). A click outside the child (another window, the
// host's own widgets) ends an edit as a click elsewhere in the editor does
// and closes the menus; a window that loses the focus without such a click
// (another window took it) or by a click on the window manager's frame of
// the window we sit in closes its menus and leaves an edit open, so that
// the user may come back to it; one that is hidden or closed ends the edit
// as Escape does, whatever happened to the focus first (a click on the
// window manager's close button moves the focus before the close). A key the
// editor does not use is passed on to the host's window as if the child had
// not been in the way (a host whose focus is its top-level window gets the
// keys typed over the child); keys a host sent (synthetic events) are never
// passed back, so no key goes round. Characters are read from the key's
// symbol (xkbcommon), so that any layout's letters reach a text as Unicode;
// a key that had its symbol only while it was pressed (typing tools and
// on-screen keyboards give a spare key each letter the layout lacks, and
// take it back before the press is read) gives the replacement character,
// so that no letter goes missing unseen.
//
// Paste: the clipboard's text is asked of its owner (ConvertSelection of
// CLIPBOARD as UTF8_STRING, then STRING) and handed to the frame when the
// owner's answer arrives, without waiting for it.
#include "Frame.h"
#include "HeadlessWindow.h"
#include "PlatformWindow.h"

#include "patterns/ModuleStatics.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 4;
constexpr int kWheelUpButton = 4;
constexpr int kWheelDownButton = 5;
/// X key codes are 8..255.
constexpr std::size_t kKeyCodes = 256;
/// Characters are taken from the key's symbol, so that Control does not
/// turn 'z' into a control character; control characters are none.
constexpr std::uint32_t kFirstPrintable = 0x20;
constexpr std::uint32_t kDelete = 0x7f;
/// What a key remapped for a moment gives when its symbol is gone by the
/// time it is read (the replacement character): the text shows that a
/// character came, and a name that holds it is refused, never shortened.
constexpr std::uint32_t kUnreadable = 0xfffd;
/// How long the focus waits for the release of the key that ended an edit.
constexpr std::chrono::milliseconds kReleaseWait{1000};
/// The XInput version whose raw events reach every client that asks,
/// whatever grabs other clients hold.
constexpr int kRawEventsMajor = 2;
constexpr int kRawEventsMinor = 2;
/// Windows between the root and ours at most (a host nests a few).
constexpr int kMaxNesting = 64;
/// The clipboard's text is read up to this many 32-bit units.
constexpr long kPasteLongs = 4096;
constexpr const char* kPasteProperty = "VYR_PASTE";
/// A property of the child changed only to learn the server's time.
constexpr const char* kClockProperty = "VYR_CLOCK";
/// A click dated less than this far ahead of the server's clock is waited
/// for, as long at most, so that the focus it takes is later than the
/// click; one further ahead comes from another time base.
constexpr std::chrono::milliseconds kClickClockWait{5};

bool gForceHeadless = false;

/// Errors reported for one of our connections.
struct ErrorRecord
{
    int count = 0;
    XID resource = 0;  // of the last error
    XID missing = 0;   // of the last error saying a window or drawable does not exist
};

std::mutex gErrorMutex;
int gScopeDepth = 0;
/// Where ours passes other connections' errors on: the handler it last
/// replaced, never ours nor one put in place over ours.
XErrorHandler gForwardTo = nullptr;
/// What the last scope to close puts back.
XErrorHandler gRestore = nullptr;
/// The last handler put in place over ours while a scope was open (it may
/// pass errors on to ours).
XErrorHandler gOverOurs = nullptr;
/// Set while ours passes an error on: a handler that passes it back to ours
/// ends the chain there.
thread_local bool tForwarding = false;
/// Our connections whose errors ours counts (under gErrorMutex). Kept until
/// the module's end: an editor may still draw, and an error come, while the
/// process's static objects are destroyed.
std::vector<std::pair<Display*, ErrorRecord*>>& connections()
{
    static auto& watched = vyr::ModuleStatics::adopt(new std::vector<std::pair<Display*, ErrorRecord*>>);
    return watched;
}

int scopedErrorHandler(Display* dpy, XErrorEvent* event)
{
    XErrorHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> lock(gErrorMutex);
        for (auto& [connection, record] : connections())
            if (connection == dpy)
            {
                ++record->count;
                record->resource = event->resourceid;
                if (event->error_code == BadWindow || event->error_code == BadDrawable)
                    record->missing = event->resourceid;
                return 0;
            }
        forward = gForwardTo;
    }
    if (forward == nullptr || forward == scopedErrorHandler || tForwarding)
        return 0;
    tForwarding = true;
    const int result = forward(dpy, event);
    tForwarding = false;
    return result;
}

/// Our handler is in place while at least one scope is open.
class ErrorScope
{
public:
    ErrorScope()
    {
        std::lock_guard<std::mutex> lock(gErrorMutex);
        if (gScopeDepth++ > 0)
            return;
        const XErrorHandler previous = XSetErrorHandler(scopedErrorHandler);
        if (previous == scopedErrorHandler)
        {
            // A host put ours back: what ours passes errors on to comes back.
            gRestore = gForwardTo;
            return;
        }
        gRestore = previous;
        if (previous != gOverOurs)
            gForwardTo = previous;
    }
    ~ErrorScope()
    {
        std::lock_guard<std::mutex> lock(gErrorMutex);
        if (--gScopeDepth > 0)
            return;
        const XErrorHandler current = XSetErrorHandler(gRestore);
        if (current != scopedErrorHandler)
        {
            XSetErrorHandler(current);  // someone else set one meanwhile: theirs stays
            gOverOurs = current;
        }
    }
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;
};

void watchConnection(Display* dpy, ErrorRecord* record)
{
    std::lock_guard<std::mutex> lock(gErrorMutex);
    connections().emplace_back(dpy, record);
}

void unwatchConnection(Display* dpy)
{
    std::lock_guard<std::mutex> lock(gErrorMutex);
    auto& watched = connections();
    watched.erase(
        std::remove_if(watched.begin(), watched.end(), [dpy](const auto& entry) { return entry.first == dpy; }),
        watched.end());
}

long buttonWord(unsigned int state)
{
    long word = 0;
    if (state & Button1Mask)
        word |= kLButton;
    if (state & Button2Mask)
        word |= kMButton;
    if (state & Button3Mask)
        word |= kRButton;
    if (state & ShiftMask)
        word |= kShift;
    if (state & ControlMask)
        word |= kControl;
    if (state & Mod1Mask)
        word |= kAlt;
    return word;
}

long buttonBit(unsigned int button)
{
    switch (button)
    {
    case Button1:
        return kLButton;
    case Button2:
        return kMButton;
    case Button3:
        return kRButton;
    default:
        return 0;
    }
}

unsigned char virtualKey(KeySym sym)
{
    switch (sym)
    {
    case XK_BackSpace:
        return VKEY_BACK;
    case XK_Tab:
        return VKEY_TAB;
    case XK_Return:
        return VKEY_RETURN;
    case XK_KP_Enter:
        return VKEY_ENTER;
    case XK_Escape:
        return VKEY_ESCAPE;
    case XK_space:
        return VKEY_SPACE;
    case XK_Delete:
        return VKEY_DELETE;
    case XK_Left:
        return VKEY_LEFT;
    case XK_Right:
        return VKEY_RIGHT;
    case XK_Up:
        return VKEY_UP;
    case XK_Down:
        return VKEY_DOWN;
    case XK_Home:
        return VKEY_HOME;
    case XK_End:
        return VKEY_END;
    case XK_Page_Up:
        return VKEY_PAGEUP;
    case XK_Page_Down:
        return VKEY_PAGEDOWN;
    case XK_Insert:
        return VKEY_INSERT;
    case XK_KP_Delete:
        return VKEY_DELETE;
    case XK_Shift_L:
    case XK_Shift_R:
        return VKEY_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VKEY_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return VKEY_ALT;
    default:
        if (sym >= XK_F1 && sym <= XK_F12)
            return static_cast<unsigned char>(VKEY_F1 + (sym - XK_F1));
        return 0;
    }
}

VstKeyCode keyCodeOf(XKeyEvent& event)
{
    char text[8] = {};
    KeySym sym = 0;
    XLookupString(&event, text, sizeof text, &sym, nullptr);
    VstKeyCode key{0, virtualKey(sym), 0};
    if (key.virt == 0)
    {
        const std::uint32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
        if (c >= kFirstPrintable && c != kDelete)
            key.character = static_cast<VstInt32>(c);
    }
    if (event.state & ShiftMask)
        key.modifier |= MODIFIER_SHIFT;
    if (event.state & Mod1Mask)
        key.modifier |= MODIFIER_ALTERNATE;
    if (event.state & ControlMask)
        key.modifier |= MODIFIER_CONTROL;
    return key;
}

class X11Window : public PlatformWindow
{
public:
    /// dpy is our own connection; the window takes it over. Runs inside the
    /// caller's error scope.
    X11Window(CFrame& frame, Display* dpy, ::Window parent, int width, int height)
        : frame_(frame)
        , dpy_(dpy)
    {
        watchConnection(dpy_, &errors_);
        const int screen = DefaultScreen(dpy_);
        root_ = RootWindow(dpy_, screen);
        // Made at the top, unmapped and left alone by the window manager,
        // then moved into the host's window (see the notes on keys above).
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(dpy_, screen);
        attributes.border_pixel = BlackPixel(dpy_, screen);
        win_ = XCreateWindow(dpy_, root_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attributes);
        XSelectInput(dpy_, win_,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
                         | KeyReleaseMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask
                         | PropertyChangeMask);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        setExtent(width, height);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        utf8String_ = XInternAtom(dpy_, "UTF8_STRING", False);
        pasteProperty_ = XInternAtom(dpy_, kPasteProperty, False);
        clockProperty_ = XInternAtom(dpy_, kClockProperty, False);
        watchClicks();
        watchKeyMaps();
        XReparentWindow(dpy_, win_, parent, 0, 0);
        XMapWindow(dpy_, win_);
        watchAncestors();
        // Once open returns, the window exists and takes input.
        XSync(dpy_, False);
        updatePosition();
        noteErrors();
    }

    ~X11Window() override
    {
        ErrorScope scope;
        if ((keyboard_ || restoreAfter_ != 0) && !gone_)
            giveKeyboardBack(CurrentTime);
        if (blank_ != 0)
            XFreeCursor(dpy_, blank_);
        XFreeGC(dpy_, gc_);
        if (!gone_)
            XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);  // reads what is left, errors included
        unwatchConnection(dpy_);
    }

    void present(const juce::Image& image, const CRect& dirty) override
    {
        if (gone_)
            return;
        CRect r(dirty);
        r.bound(CRect(0, 0, std::min(width_, image.getWidth()), std::min(height_, image.getHeight())));
        if (r.isEmpty())
            return;
        // JUCE's ARGB pixels in memory match a 24-bit TrueColor XImage: the
        // picture goes to the server straight from the frame's image (Xlib
        // has written its part into the request when XPutImage returns).
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        const int screen = DefaultScreen(dpy_);
        XImage* picture =
            XCreateImage(dpy_, DefaultVisual(dpy_, screen), static_cast<unsigned>(DefaultDepth(dpy_, screen)), ZPixmap,
                         0, reinterpret_cast<char*>(data.data), static_cast<unsigned>(data.width),
                         static_cast<unsigned>(data.height), 32, data.lineStride);
        if (picture == nullptr)
            return;
        ErrorScope scope;
        XPutImage(dpy_, win_, gc_, picture, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.width()),
                  static_cast<unsigned>(r.height()));
        picture->data = nullptr;  // the pixels belong to the image
        XDestroyImage(picture);
        XFlush(dpy_);
        noteErrors();
        if (exposed_ && !gone_)
            shown_ = true;
    }

    void pumpEvents() override
    {
        ErrorScope scope;
        while (XPending(dpy_) > 0)
        {
            XEvent event;
            XNextEvent(dpy_, &event);
            handle(event);
        }
        if (restoreAfter_ != 0 && std::chrono::steady_clock::now() >= restoreBy_)
            giveKeyboardBack(CurrentTime);
        if (positionStale_ && !gone_)
            updatePosition();
        noteErrors();
    }

    void takeKeyboard(bool take) override
    {
        if (gone_)
        {
            dropKeyboard();
            return;
        }
        ErrorScope scope;
        const bool started = take && !frameWants_;
        frameWants_ = take;
        if (started)
        {
            grabKeyboard();
        }
        else if (!take)
        {
            if (keyboard_ && !clickHold_)
            {
                keyboard_ = false;
                if (handlingKey_ != 0)
                {
                    restoreAfter_ = handlingKey_;
                    restoreBy_ = std::chrono::steady_clock::now() + kReleaseWait;
                }
                else
                {
                    giveKeyboardBack(CurrentTime);
                }
            }
        }
        XFlush(dpy_);
        noteErrors();
    }

    bool hasKeyboard() const override { return keyboard_; }

    void requestClipboardText() override
    {
        if (gone_)
            return;
        ErrorScope scope;
        XConvertSelection(dpy_, clipboard_, utf8String_, pasteProperty_, win_, lastKeyTime_);
        XFlush(dpy_);
        noteErrors();
    }

    void setSize(int width, int height) override
    {
        if (!gone_)
        {
            ErrorScope scope;
            XResizeWindow(dpy_, win_, static_cast<unsigned>(width), static_cast<unsigned>(height));
            noteErrors();
        }
        setExtent(width, height);
        frame_.invalidAll();
    }

    CPoint mouseLocation() const override
    {
        if (gone_)
            return CPoint(-1, -1);
        ErrorScope scope;
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(dpy_, win_, &root, &child, &rx, &ry, &wx, &wy, &mask))
            return CPoint(-1, -1);
        return CPoint(wx, wy);
    }

    void setCursorVisible(bool visible) override
    {
        if (gone_)
            return;
        ErrorScope scope;
        if (visible)
        {
            XUndefineCursor(dpy_, win_);
        }
        else
        {
            if (blank_ == 0)
            {
                char empty = 0;
                XColor black{};
                Pixmap pixmap = XCreateBitmapFromData(dpy_, win_, &empty, 1, 1);
                blank_ = XCreatePixmapCursor(dpy_, pixmap, pixmap, &black, &black, 0, 0);
                XFreePixmap(dpy_, pixmap);
            }
            XDefineCursor(dpy_, win_, blank_);
        }
        XFlush(dpy_);
        noteErrors();
    }

    bool isHeadless() const override { return false; }
    CPoint screenPosition() const override { return position_; }
    bool isShown() const override { return shown_; }
    bool isGone() const override { return gone_; }

private:
    void setExtent(int width, int height)
    {
        width_ = std::max(1, width);
        height_ = std::max(1, height);
    }

    /// A request that found our window missing means the window is gone;
    /// other failures on it (a focus taken as the host hides it) do not.
    void noteErrors()
    {
        std::lock_guard<std::mutex> lock(gErrorMutex);
        if (errors_.missing == win_)
            markGone();
        errors_.count = 0;
        errors_.missing = 0;
    }

    /// Whether a request failed on resource since the last noteErrors.
    bool failedOn(XID resource)
    {
        std::lock_guard<std::mutex> lock(gErrorMutex);
        return errors_.count > 0 && errors_.resource == resource;
    }

    /// Takes the focus onto the child (when it is on the screen), keeping
    /// the window that had it for giveKeyboardBack. `renew` takes it again
    /// when the child has it already, so that it is dated now.
    void grabKeyboard(bool renew = false)
    {
        restoreAfter_ = 0;  // an edit right after the last one keeps it
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        XWindowAttributes a{};
        if (focus == win_)
        {
            if (renew)
                XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
            keyboard_ = true;
        }
        else if (XGetWindowAttributes(dpy_, win_, &a) && a.map_state == IsViewable)
        {
            returnTo_ = focus;
            returnRevert_ = revert;
            // The current time wins over a host's answer to the window
            // manager that carries the time of the click itself.
            XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
            keyboard_ = true;
        }
    }

    /// Takes the focus for a click into the child, later than the click:
    /// the host's answer to the window manager for that click
    /// (WM_TAKE_FOCUS) carries the click's time and may come after our
    /// take, and the server refuses it only when our take is later. A click
    /// read within its own millisecond (or dated a little ahead) waits for
    /// the server's clock to pass it, about a millisecond.
    void takeForClick(Time click)
    {
        Time now = gone_ ? 0 : serverTime();
        const std::int32_t lead = ahead(click, now);
        if (now != 0 && lead >= 0 && lead < kClickClockWait.count())
        {
            const auto until = std::chrono::steady_clock::now() + kClickClockWait;
            while (now != 0 && ahead(click, now) >= 0 && std::chrono::steady_clock::now() < until)
                now = serverTime();
        }
        grabKeyboard(true);
    }

    /// How far server time a is ahead of b (the clock wraps after 49 days).
    static std::int32_t ahead(Time a, Time b)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    }

    /// The server's time now, which a change of a property of the child
    /// comes back with; 0 when the child is gone.
    Time serverTime()
    {
        const unsigned char nothing = 0;
        XChangeProperty(dpy_, win_, clockProperty_, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
        XSync(dpy_, False);
        XEvent event;
        if (!XCheckIfEvent(dpy_, &event, isClockChange, reinterpret_cast<XPointer>(this)))
            return 0;
        return event.xproperty.time;
    }

    static Bool isClockChange(Display*, XEvent* event, XPointer self)
    {
        const auto* window = reinterpret_cast<const X11Window*>(self);
        return event->type == PropertyNotify && event->xproperty.window == window->win_
            && event->xproperty.atom == window->clockProperty_;
    }

    /// Forgets every reason to hold the focus (it is elsewhere already).
    void dropKeyboard()
    {
        keyboard_ = false;
        clickHold_ = false;
        clickPending_ = false;
        restoreAfter_ = 0;
    }

    /// Gives the focus back to the window that had it before the child took
    /// it, when the child still has it; to the host's top-level window when
    /// that one is gone or unknown. `when` is the time of the cause: a focus
    /// change a window manager makes for the same click comes later and wins.
    /// The server ignores a change older than the last one, and the child's
    /// own take (at the time its events were read) may be later than a click
    /// outside read in the same pass or made in the same millisecond: when
    /// the child still has the focus after the change, no window took it
    /// since, and it goes back at the current time.
    void giveKeyboardBack(Time when)
    {
        restoreAfter_ = 0;
        keyboard_ = false;
        if (focusHolder() != win_)
            return;  // another window took it meanwhile
        returnFocus(when);
        if (when != CurrentTime && focusHolder() == win_)
            returnFocus(CurrentTime);
        XFlush(dpy_);
    }

    ::Window focusHolder()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        return focus;
    }

    void returnFocus(Time when)
    {
        noteErrors();
        if (returnTo_ != 0)
        {
            XSetInputFocus(dpy_, returnTo_, returnRevert_, when);
            XSync(dpy_, False);
        }
        if ((returnTo_ == 0 || failedOn(returnTo_)) && !ancestors_.empty())
            XSetInputFocus(dpy_, ancestors_.back(), RevertToParent, when);
    }

    /// Asks for the raw button events of the whole screen (XInput 2), so
    /// that a click outside the child is seen; none without the extension.
    void watchClicks()
    {
        int event = 0, error = 0;
        if (!XQueryExtension(dpy_, "XInputExtension", &xiOpcode_, &event, &error))
        {
            xiOpcode_ = -1;
            return;
        }
        int major = kRawEventsMajor, minor = kRawEventsMinor;
        if (XIQueryVersion(dpy_, &major, &minor) != Success)
        {
            xiOpcode_ = -1;
            return;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(dpy_, root_, &mask, 1);
    }

    /// Whether the pointer is over the child, with no other window above it.
    bool pointerOverWindow()
    {
        ::Window at = root_;
        for (int depth = 0; depth < kMaxNesting; ++depth)
        {
            ::Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(dpy_, at, &root, &child, &rx, &ry, &wx, &wy, &mask))
                return false;
            if (child == win_)
                return true;
            if (child == 0)
                return false;
            at = child;
        }
        return false;
    }

    bool buttonDownOverWindow()
    {
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(dpy_, win_, &root, &child, &rx, &ry, &wx, &wy, &mask))
            return false;
        return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0 && pointerOverWindow();
    }

    /// A raw button event anywhere on the screen.
    void handleRawButton(XGenericEventCookie& cookie)
    {
        if (!XGetEventData(dpy_, &cookie))
            return;
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        const int type = cookie.evtype;
        const int button = raw->detail;
        const Time time = raw->time;
        XFreeEventData(dpy_, &cookie);
        if (button < Button1 || button > Button3)
            return;
        if (type == XI_RawButtonRelease)
        {
            clickPending_ = false;  // the press reached its window before this
            return;
        }
        // An edit still open after the keyboard went elsewhere ends at the
        // user's next click outside too.
        if ((!keyboard_ && !frameWants_) || gone_)
            return;
        if (pointerOverWindow())
        {
            if (keyboard_)
                clickPending_ = true;  // its ButtonPress follows
            return;
        }
        const bool onOwnFrame = pointerOnOwnFrame();
        if (keyboard_)
        {
            dropKeyboard();
            giveKeyboardBack(time > 0 ? time - 1 : CurrentTime);
        }
        // A click outside ends an edit as a click elsewhere in the editor
        // does, and closes the menus. On the window manager's frame of the
        // window we sit in (its close button first moves the focus, then
        // the window closes and drops the edit as Escape does) the edit
        // stays open.
        if (onOwnFrame)
            frame_.keyboardLost();
        else
            frame_.clickedOutside();
    }

    /// Whether the pointer is on the window manager's frame around the
    /// top-level window we sit in, outside that window: its title bar,
    /// its buttons, its border.
    bool pointerOnOwnFrame()
    {
        if (ancestors_.empty())
            return false;
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(dpy_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask) || child != ancestors_.back())
            return false;
        // The host's top-level window is the one the window manager marked
        // (WM_STATE); without a window manager there is no frame.
        const Atom wmState = XInternAtom(dpy_, "WM_STATE", False);
        for (::Window at : ancestors_)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool marked = XGetWindowProperty(dpy_, at, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                                   &count, &after, &data)
                    == Success
                && type != 0;
            if (data != nullptr)
                XFree(data);
            if (!marked)
                continue;
            if (at == ancestors_.back())
                return false;
            XWindowAttributes a{};
            if (!XGetWindowAttributes(dpy_, at, &a)
                || !XQueryPointer(dpy_, at, &root, &child, &rx, &ry, &wx, &wy, &mask))
                return false;
            return wx < 0 || wy < 0 || wx >= a.width || wy >= a.height;
        }
        return false;
    }

    /// The owner's answer to requestClipboardText.
    void handleSelection(const XSelectionEvent& event)
    {
        if (event.property == 0)
        {
            if (event.target == utf8String_)  // an owner that has no UTF-8 may have Latin-1
                XConvertSelection(dpy_, clipboard_, XA_STRING, pasteProperty_, win_, event.time);
            return;
        }
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, win_, event.property, 0, kPasteLongs, True, AnyPropertyType, &type, &format,
                               &count, &after, &data)
                != Success
            || data == nullptr)
            return;
        std::string text;
        if (format == 8 && (type == utf8String_ || type == XA_STRING))
        {
            for (unsigned long i = 0; i < count; ++i)
            {
                const unsigned char c = data[i];
                if (type == XA_STRING && c >= 0x80)  // Latin-1 to UTF-8
                {
                    text += static_cast<char>(0xc0 | (c >> 6));
                    text += static_cast<char>(0x80 | (c & 0x3f));
                }
                else
                {
                    text += static_cast<char>(c);
                }
            }
        }
        XFree(data);
        frame_.clipboardText(text);
    }

    /// A key the editor did not use goes where the window system would have
    /// sent it had the child not asked for keys: to the nearest window up
    /// from the child that a client asked keys of, as that window's event
    /// (a toolkit looks its own windows up by the event's window).
    void passOn(XKeyEvent key)
    {
        if (gone_)
            return;
        const long mask = key.type == KeyPress ? KeyPressMask : KeyReleaseMask;
        ::Window child = win_;
        for (::Window at : ancestors_)
        {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy_, at, &a))
                return;
            if ((a.all_event_masks & mask) != 0)
            {
                XEvent event{};
                event.xkey = key;
                ::Window unused = 0;
                XTranslateCoordinates(dpy_, win_, at, key.x, key.y, &event.xkey.x, &event.xkey.y, &unused);
                event.xkey.window = at;
                event.xkey.subwindow = child;
                XSendEvent(dpy_, at, False, mask, &event);
                return;
            }
            if ((a.do_not_propagate_mask & mask) != 0)
                return;
            child = at;
        }
    }

    void handleKey(XKeyEvent& event)
    {
        const bool press = event.type == KeyPress;
        const std::size_t code = event.keycode % kKeyCodes;
        // A release names the key as its press did (Shift may be up by then).
        VstKeyCode key = keyCodeOf(event);
        if (key.virt == 0 && key.character == 0 && wasRemapped(event))
            key.character = static_cast<VstInt32>(kUnreadable);
        if (press)
        {
            pressed_[code] = key;
            down_.set(code);
        }
        else if (down_.test(code))
        {
            key = pressed_[code];
            down_.reset(code);
        }
        lastKeyTime_ = event.time;
        bool used = false;
        if (key.virt != 0 || key.character != 0)
        {
            handlingKey_ = press ? event.keycode : 0;
            used = (press ? frame_.onKeyDown(key) : frame_.onKeyUp(key)) != -1;
            handlingKey_ = 0;
        }
        if (!used && !event.send_event)
            passOn(event);
        if (!press && restoreAfter_ == event.keycode)
            giveKeyboardBack(CurrentTime);
    }

    void noteRemapped(int first, int count)
    {
        remappedFirst_ = first;
        remappedCount_ = count;
    }

    /// Asks for the keyboard map's changes through XKB, which Xlib, using
    /// it, never reports as MappingNotify.
    void watchKeyMaps()
    {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (XkbQueryExtension(dpy_, &opcode, &xkbEvent_, &error, &major, &minor))
            XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
        else
            xkbEvent_ = -1;
    }

    /// A key of the last remapping that has no symbol now.
    bool wasRemapped(XKeyEvent& event) const
    {
        const int code = static_cast<int>(event.keycode);
        return code >= remappedFirst_ && code < remappedFirst_ + remappedCount_ && XLookupKeysym(&event, 0) == NoSymbol;
    }

    void markGone()
    {
        gone_ = true;
        shown_ = false;
        exposed_ = false;
    }

    /// Asks for the structure events of every window between ours and the
    /// root: a move of any of them moves ours on the screen.
    void watchAncestors()
    {
        ancestors_.clear();
        ::Window at = win_;
        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy_, at, &root, &parent, &children, &n))
                break;
            if (children != nullptr)
                XFree(children);
            if (parent == 0 || parent == root)
                break;
            XSelectInput(dpy_, parent, StructureNotifyMask);
            ancestors_.push_back(parent);
            at = parent;
        }
        positionStale_ = true;
    }

    bool isAncestor(::Window w) const { return std::find(ancestors_.begin(), ancestors_.end(), w) != ancestors_.end(); }

    void updatePosition()
    {
        int x = 0, y = 0;
        ::Window child = 0;
        if (XTranslateCoordinates(dpy_, win_, root_, 0, 0, &x, &y, &child))
            position_ = CPoint(x, y);
        positionStale_ = false;
    }

    /// The child or a window it sits in was unmapped: the host closes or
    /// hides its window.
    void hidden()
    {
        shown_ = exposed_ = false;
        dropKeyboard();
        frame_.cancelFocus();
    }

    void handle(XEvent& event)
    {
        if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_)
        {
            handleRawButton(event.xcookie);
            return;
        }
        if (event.type == MappingNotify)
        {
            // The keyboard's layout changed: keys are read with the new one.
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request == MappingKeyboard)
                noteRemapped(event.xmapping.first_keycode, event.xmapping.count);
            return;
        }
        if (xkbEvent_ >= 0 && event.type == xkbEvent_)
        {
            // The same through XKB, whose changes Xlib takes in itself.
            const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
            if (xkb->any.xkb_type == XkbMapNotify && (xkb->map.changed & XkbKeySymsMask) != 0)
                noteRemapped(xkb->map.first_key_sym, xkb->map.num_key_syms);
            return;
        }
        if (event.xany.window != win_)
        {
            // Structure events of the windows we sit in.
            if (event.type == ConfigureNotify)
                positionStale_ = true;
            else if (event.type == ReparentNotify && isAncestor(event.xreparent.window))
                watchAncestors();
            else if (event.type == UnmapNotify)
                hidden();
            return;
        }
        switch (event.type)
        {
        case Expose:
            exposed_ = true;
            frame_.invalidAll();
            break;
        case ConfigureNotify:
            positionStale_ = true;
            break;
        case UnmapNotify:
            hidden();
            break;
        case DestroyNotify:
            markGone();
            break;
        case SelectionNotify:
            handleSelection(event.xselection);
            break;
        case ReparentNotify:
            // The host moved our window into another of its windows: watch
            // the new ancestors for moves.
            watchAncestors();
            break;
        case FocusOut:
            // Another window took the keyboard (not a grab, which gives it
            // back).
            if (keyboard_ && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab
                && event.xfocus.detail != NotifyPointer)
            {
                ::Window focus = 0;
                int revert = 0;
                XGetInputFocus(dpy_, &focus, &revert);
                XWindowAttributes a{};
                if (focus == win_)
                    break;
                if (!XGetWindowAttributes(dpy_, win_, &a) || a.map_state != IsViewable)
                {
                    hidden();  // closing: as Escape
                }
                else if (clickPending_ || buttonDownOverWindow())
                {
                    // The window manager's (or the host's) answer to a click
                    // into the child: the click keeps the focus here.
                    XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
                }
                else
                {
                    dropKeyboard();
                    frame_.keyboardLost();
                }
            }
            break;
        case ButtonPress:
        {
            const XButtonEvent& b = event.xbutton;
            if (b.button == kWheelUpButton || b.button == kWheelDownButton)
            {
                frame_.onWheel(CPoint(b.x, b.y), b.button == kWheelUpButton ? 1.0f : -1.0f, buttonWord(b.state));
                break;
            }
            const long bit = buttonBit(b.button);
            if (bit == 0)
                break;
            // A click into the child takes the keyboard until the next click
            // outside it.
            clickPending_ = false;
            clickHold_ = true;
            takeForClick(b.time);
            long word = (buttonWord(b.state) & ~(kLButton | kMButton | kRButton)) | bit;
            if (b.button == lastButton_ && b.time - lastPressTime_ <= kDoubleClickMs
                && std::abs(b.x - lastPress_.h) <= kDoubleClickSlop && std::abs(b.y - lastPress_.v) <= kDoubleClickSlop)
                word |= kDoubleClick;
            lastButton_ = b.button;
            lastPressTime_ = b.time;
            lastPress_ = CPoint(b.x, b.y);
            CPoint where(b.x, b.y);
            frame_.onMouseDown(where, word);
            break;
        }
        case ButtonRelease:
        {
            const XButtonEvent& b = event.xbutton;
            const long bit = buttonBit(b.button);
            if (bit == 0)
                break;
            CPoint where(b.x, b.y);
            frame_.onMouseUp(where, buttonWord(b.state));
            break;
        }
        case MotionNotify:
        {
            // Only the latest position of a run of moves matters; a press or
            // release between two moves keeps its place in the order.
            XEvent next;
            while (XEventsQueued(dpy_, QueuedAfterReading) > 0)
            {
                XPeekEvent(dpy_, &next);
                if (next.type != MotionNotify || next.xmotion.window != win_)
                    break;
                XNextEvent(dpy_, &event);
            }
            CPoint where(event.xmotion.x, event.xmotion.y);
            frame_.onMouseMoved(where, buttonWord(event.xmotion.state));
            break;
        }
        case LeaveNotify:
            frame_.onMouseExited();
            break;
        case KeyPress:
        case KeyRelease:
            handleKey(event.xkey);
            break;
        default:
            break;
        }
    }

    CFrame& frame_;
    Display* dpy_;
    ErrorRecord errors_;
    ::Window root_ = 0;
    ::Window win_ = 0;
    // The keyboard: held since a click into the child (until a click
    // outside) and while the frame asks for it; a click into the child seen
    // as a raw event whose ButtonPress has not come yet; where it goes back
    // to; the key being handled and the key whose release gives it back.
    bool keyboard_ = false;
    bool clickHold_ = false;
    bool frameWants_ = false;  // the frame's last takeKeyboard
    bool clickPending_ = false;
    int xiOpcode_ = -1;
    int xkbEvent_ = -1;  // XKB's event type, -1 without the extension
    Time lastKeyTime_ = CurrentTime;
    Atom clipboard_ = 0;
    Atom utf8String_ = 0;
    Atom pasteProperty_ = 0;
    Atom clockProperty_ = 0;
    ::Window returnTo_ = 0;
    int returnRevert_ = RevertToParent;
    unsigned int handlingKey_ = 0;
    unsigned int restoreAfter_ = 0;
    // The keys the last change of the keyboard's map touched.
    int remappedFirst_ = 0;
    int remappedCount_ = 0;
    std::chrono::steady_clock::time_point restoreBy_{};
    std::array<VstKeyCode, kKeyCodes> pressed_{};
    std::bitset<kKeyCodes> down_;
    std::vector<::Window> ancestors_;
    GC gc_{};
    int width_ = 0;
    int height_ = 0;
    Cursor blank_ = 0;
    unsigned int lastButton_ = 0;
    Time lastPressTime_ = 0;
    CPoint lastPress_;
    CPoint position_;
    bool positionStale_ = true;
    bool exposed_ = false;
    bool shown_ = false;
    bool gone_ = false;
};

std::unique_ptr<PlatformWindow> createX11Window(CFrame& frame, void* parent, int width, int height)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return nullptr;
    const auto parentWindow = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(parent));
    // A parent the server does not know must not end the process.
    ErrorScope scope;
    ErrorRecord check;
    watchConnection(dpy, &check);
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(dpy, parentWindow, &attributes);
    XSync(dpy, False);
    unwatchConnection(dpy);
    if (!ok || check.count != 0)
    {
        XCloseDisplay(dpy);
        return nullptr;
    }
    return std::make_unique<X11Window>(frame, dpy, parentWindow, width, height);
}
}  // namespace

std::unique_ptr<PlatformWindow> drawing::createPlatformWindow(CFrame& frame, void* parent, int width, int height)
{
    if (parent != nullptr && !forceHeadless())
        if (auto window = createX11Window(frame, parent, width, height))
            return window;
    return std::make_unique<HeadlessWindow>(frame, width, height);
}

void drawing::setForceHeadless(bool on)
{
    gForceHeadless = on;
}

bool drawing::forceHeadless()
{
    if (gForceHeadless)
        return true;
    const char* env = std::getenv("VYR_DRAWING_HEADLESS");
    return env != nullptr && std::strcmp(env, "1") == 0;
}
