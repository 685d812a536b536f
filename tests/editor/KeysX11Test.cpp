// Keys as users type them in real hosts: the plug-in's editor in a host
// window embedded as Qtractor (Qt) and Ardour (GTK) embed it, on the private
// display of tools/with-display.sh, over a preset fixture in the test root;
// keys are typed with xdotool (XTEST, to the window that has the focus) and
// clicks made with synthetic pointer input.
//
// For every embedding: a click into the preset, bank and sub-bank name
// fields and typed text renames them, Escape cancels; none of those keys
// reaches the host's windows; the editor keeps the keyboard after the edit
// (a key it does not use goes on to the host) until a click into the host's
// own part of the window gives it back. An open menu takes the keys, Escape
// included; a click outside closes it and gives the keyboard back, also
// when the editor reads that click only together with the one that opened
// the menu (a host's GUI thread busy for a moment); the host's answer to
// the window manager for the click that opened it, dated with that click's
// time and come after the menu took the keyboard, leaves the keyboard to
// the menu, while a real change of focus right after the click closes it.
// Hiding the host's window mid-edit drops the name typed, as Escape does.
// With the pointer over the editor, BackSpace and Delete disconnect a
// selected cable, and Ctrl+Z and Ctrl+Y undo and redo in the curve editor,
// never reaching the host: also where the GTK host keeps the focus in its
// small focus window, as it does when a desktop window manager focuses it
// on every click (tools/with-display.sh runs this file under such a window
// manager too). A host that forwards keys with effEditKeyDown on the
// editor's thread gets the same effects, and 1 for the keys the editor
// used, 0 for the others; keys it forwards after the editor closed stay
// its own, and its sending them on to the editor's window, gone by then,
// costs it nothing; Ctrl+V pastes the text the host put on the clipboard.
// A letter typed through a key that has its symbol only for the one press
// reaches the name field as a character.
//
// Every wait polls with a deadline while idling the editor; input starts
// once the editor shows its picture, each press once the pointer rests
// over the window, and typing once the editor's window holds the focus.
#include "../navigation/NavFixture.h"
#include "ACablePanel.h"
#include "AFrame.h"
#include "APopups.h"
#include "Frame.h"
#include "GuiParameters.h"
#include "VYRBigCurveEdit.h"
#include "Vyr7391Panel.h"
#include "Vyr7391SynthPanel.h"
#include "Vyr7391Toolbar.h"
#include "Vyr7391vEditor.h"
#include "VyrCurveEditWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "EmbeddingHost.h"
#include "HostWindow.h"
#include "PointerInput.h"
#include "WindowText.h"

namespace {
using namespace navtest;
using vyrtest::EmbeddingHost;

constexpr int kWidth = 920;
constexpr int kEditorHeight = 1120;
/// A point of the toolbar that no control covers.
const CPoint kToolbarGap(490, 12);
/// Filter audio 1 fed by OSC2's square: a cable across page Top.
constexpr int kCableInput = 193;
constexpr float kCableOutput = 8.0f;
constexpr float kUnplugged = -1.0f;
/// A node in the middle of a cable, and how still it must be to be clicked.
constexpr int kMiddleNode = Cable::kNodeCount / 2;
constexpr double kStill = 0.05;
/// Attempts at clicking a cable that swings away meanwhile, and how long
/// each waits for the pointer and for the click's effect.
constexpr int kCableClicks = 10;
constexpr int kClickWaitMs = 5000;
/// How far ahead of the server's clock a click is dated that the editor
/// reads before its time: within the few milliseconds the editor waits for
/// a click's time. One dated an hour ahead comes from another time base.
constexpr unsigned long kClickAheadMs = 3;
constexpr unsigned long kClickFarAheadMs = 60 * 60 * 1000;

struct Embedding
{
    const char* name;
    EmbeddingHost::Style style;
    bool forwarding;       // the GTK host's keyboard button
    bool focusOnTopLevel;  // the GTK host's top-level holds the focus itself
};

const Embedding kQtractor{"Qtractor", EmbeddingHost::Style::Qt, false, false};
const Embedding kArdour{"Ardour", EmbeddingHost::Style::Gtk, false, false};
const Embedding kArdourTopLevelFocus{"ArdourTopLevelFocus", EmbeddingHost::Style::Gtk, false, true};
const Embedding kArdourKeyboardButton{"ArdourKeyboardButton", EmbeddingHost::Style::Gtk, true, false};

/// Runs xdotool with the arguments (keys go to the window with the focus).
bool xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

class EditorKeys : public NavFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(dpy, nullptr) << "run under tools/with-display.sh";
        NavFixture::SetUp();
        makeStandardTree();
    }

    void TearDown() override
    {
        if (plugin != nullptr && editor().isOpen())
            editor().close();
        host.reset();
        NavFixture::TearDown();
    }

    ~EditorKeys() override
    {
        if (dpy != nullptr && clock_ != 0)
            XDestroyWindow(dpy, clock_);
        if (dpy != nullptr)
            XCloseDisplay(dpy);
    }

    /// Opens the editor in a host of the given embedding and gives the host
    /// the focus.
    void open(const Embedding& embedding)
    {
        plugin = &newPlugin();
        plugin->SetIndicePreset(0, 0, 1);  // Alpha/Keys/P1, a writable bank
        plugin->setSampleRate(44100.0f);
        plugin->resume();
        host = std::make_unique<EmbeddingHost>(embedding.style, kWidth, kEditorHeight, plugin->getAeffect(),
                                               embedding.forwarding, embedding.focusOnTopLevel);
        ASSERT_TRUE(host->ok());
        ASSERT_TRUE(editor().open(host->editorParent()));
        ASSERT_TRUE(idleUntil([&] { return editor().getFrame()->getPlatformWindow()->isShown(); }))
            << "the editor never drew";
        child = editorWindow();
        ASSERT_NE(child, 0u);
        toolbar = dynamic_cast<Vyr7391Toolbar*>(editor().getToolbarView());
        ASSERT_NE(toolbar, nullptr);
        // The window manager may focus the host's window after the host did:
        // input starts once it has made the host's window the active one,
        // so that no late focus of the new window takes a click's keyboard.
        ASSERT_TRUE(idleUntil([&] {
            if (focus() != host->focusTarget())
                host->activate(dpy);
            return focus() == host->focusTarget() && activeWindow() == host->top();
        })) << "the host did not get the focus";
    }

    /// The window the window manager last made active.
    ::Window activeWindow() const
    {
        const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window w = 0;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data)
                == Success
            && data != nullptr && count == 1 && format == 32)
            w = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr)
            XFree(data);
        return w;
    }

    Vyr7391vEditor& editor() { return *Vyr7391vEditor::of(*plugin); }
    void idle() { editor().idle(); }
    bool idleUntil(const std::function<bool()>& done)
    {
        return vyrtest::pumpUntil(done, [this] { idle(); });
    }

    /// The editor's own window inside the host's.
    ::Window editorWindow() const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(dpy, host->parent(), &root, &parent, &children, &n);
        const ::Window c = n > 0 ? children[n - 1] : 0;
        if (children != nullptr)
            XFree(children);
        return c;
    }

    /// The server's time, which a change of a property of a window of the
    /// test's own comes back with.
    Time serverTime()
    {
        if (clock_ == 0)
        {
            XSetWindowAttributes a{};
            clock_ = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &a);
            XSelectInput(dpy, clock_, PropertyChangeMask);
        }
        const Atom atom = XInternAtom(dpy, "VYR_TEST_CLOCK", False);
        const unsigned char nothing = 0;
        XChangeProperty(dpy, clock_, atom, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
        XEvent event;
        XWindowEvent(dpy, clock_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    static bool notEarlier(Time a, Time b)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) >= 0;
    }

    /// A press and release of the first button at `where` of the editor,
    /// sent to its window with the given time.
    void sendClick(CPoint where, Time time)
    {
        windowtext::clickAt(dpy, child, where.h, where.v, time);
        XSync(dpy, False);
    }

    ::Window focus() const
    {
        ::Window w = 0;
        int revert = 0;
        XGetInputFocus(dpy, &w, &revert);
        return w;
    }

    bool click(CPoint where)
    {
        return pointer.click(child, where.h, where.v, [this] { idle(); });
    }

    /// Moves the pointer onto the host's own strip above the editor.
    bool pointerOffTheEditor()
    {
        return pointer.moveTo(host->top(), kWidth / 2, EmbeddingHost::kStrip / 2, [this] { idle(); });
    }

    /// Clicks the host's own strip above the editor: the keyboard goes back
    /// to the host's focus.
    void clickTheHost()
    {
        ASSERT_TRUE(pointer.click(host->top(), kWidth / 2, EmbeddingHost::kStrip / 2, [this] { idle(); }));
        ASSERT_TRUE(idleUntil([&] { return focus() == host->focusTarget(); })) << "the keyboard did not go back";
    }

    static CPoint centreOf(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    /// Clicks into a name field and waits until it edits and the editor's
    /// window holds the keyboard.
    void startEditing(long tag)
    {
        ToolbarTextEdit* field = toolbar->nameField(tag);
        ASSERT_TRUE(click(centreOf(field->getFrameRect())));
        ASSERT_TRUE(idleUntil([&] { return field->isEditing() && focus() == child; }))
            << "the field did not take the keyboard";
    }

    /// Types into the edited field with the pointer off the editor, after
    /// taking its text away, and ends with `end` (Return or Escape).
    void retype(long tag, const std::string& text, const char* end)
    {
        ToolbarTextEdit* field = toolbar->nameField(tag);
        ASSERT_TRUE(pointerOffTheEditor());
        const std::size_t length = field->getText().size();
        ASSERT_TRUE(xdotool("key --delay 20 --repeat " + std::to_string(length) + " BackSpace"));
        ASSERT_TRUE(xdotool("type --delay 20 " + text));
        ASSERT_TRUE(idleUntil([&] { return field->getText() == text; })) << "typed: " << field->getText();
        ASSERT_TRUE(xdotool(std::string("key ") + end));
        ASSERT_TRUE(idleUntil([&] { return !field->isEditing(); }));
    }

    /// The cable that ends at input jack `parameter`, or null.
    static Cable* cableOf(CableSetView& cables, int parameter)
    {
        for (int i = 0; i < cables.getCableCount(); ++i)
            if (cables.getCable(i)->getOwner() != nullptr
                && cables.getCable(i)->getOwner()->getParameter() == parameter)
                return cables.getCable(i);
        return nullptr;
    }

    /// Connects the cable, waits until it hangs still and clicks it where it
    /// lies in the window and no other cable does.
    void selectCable(CableSetView& cables)
    {
        plugin->setParameter(kCableInput, kCableOutput);
        AFrame* frame = editor().getToolkitFrame();
        const int height = editor().getWindowHeight();
        for (int attempt = 0; attempt < kCableClicks; ++attempt)
        {
            CPoint where(-1, -1);
            CPoint last(-1, -1);
            ASSERT_TRUE(idleUntil([&] {
                Cable* cable = cableOf(cables, kCableInput);
                if (cable == nullptr)
                    return false;
                const CableNode& n = cable->node(kMiddleNode);
                const int x = static_cast<int>(std::lround(n.x)), y = static_cast<int>(std::lround(n.y));
                const CPoint now(x + frame->getOffsetX(), y + frame->getOffsetY() - frame->getScrollOffset());
                const bool still = now == last && std::fabs(n.vx) + std::fabs(n.vy) < kStill;
                last = now;
                if (!still || cables.getCableAt(x, y) != cable || now.h < 0 || now.h >= kWidth
                    || now.v < frame->getOffsetY() || now.v >= height)
                    return false;
                where = now;
                return true;
            })) << "no cable hangs still in the window";
            if (!pointer.moveTo(
                    child, where.h, where.v, [this] { idle(); }, kClickWaitMs))
                continue;
            // Only the click selects it, so that a key comes after the click
            // reached the editor (as a user's would).
            cables.setSelectedCable(nullptr);
            pointer.press();
            pointer.release();
            if (vyrtest::pumpUntil(
                    [&] {
                        Cable* cable = cableOf(cables, kCableInput);
                        return cable != nullptr && cable->isSelected();
                    },
                    [this] { idle(); }, kClickWaitMs))
                return;
        }
        FAIL() << "the cable could not be clicked";
    }

    Display* dpy = XOpenDisplay(nullptr);
    ::Window clock_ = 0;
    vyrtest::Pointer pointer{dpy};
    std::unique_ptr<EmbeddingHost> host;
    NavPlugin* plugin = nullptr;
    ::Window child = 0;
    Vyr7391Toolbar* toolbar = nullptr;
};

class EmbeddedEditorKeys : public EditorKeys, public ::testing::WithParamInterface<Embedding>
{};

TEST_P(EmbeddedEditorKeys, TypingRenamesAndNeverReachesTheHostWhichGetsTheKeyboardBack)
{
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    struct Rename
    {
        long tag;
        int level;  // of the current names: bank 0, sub-bank 1, preset 2
        const char* name;
    };
    const Rename renames[] = {
        {Vyr7391Toolbar::kTagPresetName, 2, "Typed_P1"},
        {Vyr7391Toolbar::kTagBankName, 0, "Typed_Bank"},
        {Vyr7391Toolbar::kTagSubBankName, 1, "Typed_Sub"},
    };
    for (const Rename& r : renames)
    {
        SCOPED_TRACE(r.name);
        const int before = host->keysSeen();
        startEditing(r.tag);
        retype(r.tag, r.name, "Return");
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(idleUntil([&] { return plugin->currentName(r.level) == r.name; }))
            << "now " << plugin->currentName(r.level);
        EXPECT_EQ(host->keysSeen(), before) << "the host saw: " << host->keysSeenText();
        EXPECT_EQ(focus(), child) << "the editor, clicked into, let the keyboard go";
        clickTheHost();
        if (HasFatalFailure())
            return;
    }

    // Escape: the name stays.
    const std::string preset = plugin->currentName(2);
    const std::string shown = toolbar->nameField(Vyr7391Toolbar::kTagPresetName)->getText();
    startEditing(Vyr7391Toolbar::kTagPresetName);
    retype(Vyr7391Toolbar::kTagPresetName, "Cancelled", "Escape");
    EXPECT_EQ(toolbar->nameField(Vyr7391Toolbar::kTagPresetName)->getText(), shown);
    EXPECT_EQ(plugin->currentName(2), preset);
    clickTheHost();
    if (HasFatalFailure())
        return;

    // The host takes the keyboard back (a click into its own widgets, or the
    // window manager): keys are the host's, the edit waits for the user to
    // come back, and a click elsewhere in the editor ends it.
    ToolbarTextEdit* field = toolbar->nameField(Vyr7391Toolbar::kTagPresetName);
    startEditing(Vyr7391Toolbar::kTagPresetName);
    if (HasFatalFailure())
        return;
    const std::string edited = field->getText();  // without the modified mark
    ASSERT_TRUE(xdotool("type X"));
    ASSERT_TRUE(idleUntil([&] { return field->getText() == edited + "X"; }));
    host->activate(dpy);
    ASSERT_TRUE(pointerOffTheEditor());
    int before = host->keysSeen();
    ASSERT_TRUE(xdotool("type Y"));
    EXPECT_TRUE(idleUntil([&] { return host->keysSeen() > before; })) << "the host did not get the keyboard";
    // A host that forwards every key (Ardour's keyboard button) sends it on.
    const std::string typed = GetParam().forwarding ? "XY" : "X";
    EXPECT_TRUE(idleUntil([&] { return field->getText() == edited + typed; })) << "now " << field->getText();
    EXPECT_TRUE(field->isEditing());
    ASSERT_TRUE(click(kToolbarGap));
    EXPECT_TRUE(idleUntil([&] { return plugin->currentName(2) == preset + typed; })) << "the edit did not end";
    EXPECT_FALSE(field->isEditing());
    clickTheHost();
    if (HasFatalFailure())
        return;

    // A key while no field edits, with the pointer over the editor, is the
    // host's.
    before = host->keysSeen();
    ASSERT_TRUE(pointer.moveTo(child, kWidth / 2, editor().getWindowHeight() / 2, [this] { idle(); }));
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(idleUntil([&] { return host->keysSeen() > before; })) << "the host never saw the space bar";

    // So is one the editor does not use while a click into it holds the
    // keyboard, wherever the pointer is.
    ASSERT_TRUE(click(kToolbarGap));
    ASSERT_TRUE(idleUntil([&] { return focus() == child; })) << "the click did not take the keyboard";
    ASSERT_TRUE(pointerOffTheEditor());
    before = host->keysSeen();
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(idleUntil([&] { return host->keysSeen() > before; })) << "the host never saw the space bar";
    clickTheHost();
}

TEST_P(EmbeddedEditorKeys, AnOpenMenuTakesTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    COptionMenu* menu = toolbar->presetMenu();
    ASSERT_NE(menu, nullptr);
    CFrame* frame = editor().getFrame();
    for (const char* close : {"Escape", "host"})
    {
        SCOPED_TRACE(close);
        ASSERT_TRUE(click(centreOf(menu->getFrameRect())));
        ASSERT_TRUE(idleUntil([&] { return frame->isMenuOpen() && focus() == child; }))
            << "the menu did not open with the keyboard";
        ASSERT_TRUE(pointerOffTheEditor());
        const int before = host->keysSeen();
        if (std::string(close) == "Escape")
        {
            ASSERT_TRUE(xdotool("key --delay 20 Down Escape"));
            EXPECT_TRUE(idleUntil([&] { return !frame->isMenuOpen(); })) << "Escape left the menu open";
            EXPECT_EQ(host->keysSeen(), before) << "the host saw: " << host->keysSeenText();
            clickTheHost();
        }
        else
        {
            // A click outside closes the menu and gives the keyboard back.
            clickTheHost();
            EXPECT_FALSE(frame->isMenuOpen());
        }
        if (HasFatalFailure())
            return;
    }

    // The click that opens the menu and one on the host's strip, both made
    // before the editor reads either: the editor takes the keyboard for the
    // menu after the click outside happened, and still gives it back (to
    // the host's focus window, or to its top-level where a desktop window
    // manager focused that for the click).
    const CPoint opener = centreOf(menu->getFrameRect());
    ASSERT_TRUE(pointer.moveTo(child, opener.h, opener.v, [this] { idle(); }));
    pointer.press();
    pointer.release();
    ASSERT_TRUE(pointer.moveTo(host->top(), kWidth / 2, EmbeddingHost::kStrip / 2));
    pointer.press();
    pointer.release();
    EXPECT_TRUE(idleUntil([&] {
        return !frame->isMenuOpen() && (focus() == host->focusTarget() || focus() == host->top());
    })) << "the keyboard did not go back"
        << (focus() == child ? ": the editor's window holds it" : "");
}

// The host answers the window manager's WM_TAKE_FOCUS for the click that
// opened a menu with that click's time, and a busy host does so after the
// editor took the keyboard. The click here is dated a little ahead of the
// server's clock, so that the editor reads it before its time, as it reads
// one within the click's own millisecond; the host's answer comes once the
// clock has reached the click. The answer moves the keyboard nowhere (the
// keys typed after it are the menu's). A real change of focus right after
// it (the window manager activates the host, as for alt-tab) closes the
// menu and leaves the host the keyboard; so it does right after a click
// dated far ahead, which the host's answer could not follow for an hour.
// The editor is not idled between its reading the click and that change.
TEST_P(EmbeddedEditorKeys, AMenuKeepsTheKeyboardWhenTheHostAnswersItsClickLate)
{
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    COptionMenu* menu = toolbar->presetMenu();
    ASSERT_NE(menu, nullptr);
    CFrame* frame = editor().getFrame();
    struct LateClick
    {
        const char* what;
        unsigned long aheadMs;
        bool answered;  // by the host once the clock has reached it
    };
    const LateClick clicks[] = {
        {"a click read before its time", kClickAheadMs, true},
        {"a click dated far ahead", kClickFarAheadMs, false},
    };
    for (const LateClick& c : clicks)
    {
        SCOPED_TRACE(c.what);
        const Time clicked = serverTime() + c.aheadMs;
        sendClick(centreOf(menu->getFrameRect()), clicked);
        ASSERT_TRUE(idleUntil([&] { return frame->isMenuOpen() && focus() == child; }))
            << "the menu did not open with the keyboard";
        if (c.answered)
        {
            ASSERT_TRUE(vyrtest::pumpUntil([&] { return notEarlier(serverTime(), clicked); }, {}));
            XSetInputFocus(dpy, host->focusTarget(), RevertToParent, clicked);
            XSync(dpy, False);
            EXPECT_EQ(focus(), child) << "the host's answer took the keyboard from the menu";
        }
        host->activate(dpy);
        EXPECT_TRUE(idleUntil([&] { return !frame->isMenuOpen() && focus() == host->focusTarget(); }))
            << (frame->isMenuOpen() ? "the menu stayed open" : "the menu closed")
            << (focus() == child ? ", the editor took the keyboard back" : "");
    }
}

TEST_P(EmbeddedEditorKeys, HidingTheWindowMidEditDropsTheName)
{
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    ToolbarTextEdit* field = toolbar->nameField(Vyr7391Toolbar::kTagPresetName);
    const std::string preset = plugin->currentName(2);
    const std::string shown = field->getText();
    startEditing(Vyr7391Toolbar::kTagPresetName);
    if (HasFatalFailure())
        return;
    const std::string edited = field->getText();  // without the modified mark
    ASSERT_TRUE(xdotool("type --delay 20 zz"));
    ASSERT_TRUE(idleUntil([&] { return field->getText() == edited + "zz"; }));
    // The host closes its window: a click on the window manager's close
    // button focuses the host's window first; the host hides it, then
    // closes the editor.
    host->activate(dpy);
    ASSERT_TRUE(idleUntil([&] { return focus() == host->focusTarget(); }));
    XUnmapWindow(dpy, host->top());
    XSync(dpy, False);
    EXPECT_TRUE(idleUntil([&] { return !field->isEditing(); })) << "the edit outlived the window";
    EXPECT_EQ(field->getText(), shown);
    editor().close();
    EXPECT_EQ(plugin->currentName(2), preset);
}

/// The window manager's frame around window (the root's child that holds
/// it), and where the window lies in it; 0 without a window manager.
::Window frameOf(Display* dpy, ::Window window, int& x, int& y)
{
    ::Window at = window;
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, at, &root, &parent, &children, &n))
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            break;
        at = parent;
    }
    ::Window unused = 0;
    if (at == window || !XTranslateCoordinates(dpy, window, at, 0, 0, &x, &y, &unused))
        return 0;
    return at;
}

// The user types a name and clicks outside the editor: in another program's
// window or on the host's own widgets, the edit ends as a click elsewhere in
// the editor ends it (the name is taken, no caret is left); on the window
// manager's title bar of the host's window (whose close button drops the
// edit as the window closes) it stays open.
TEST_P(EmbeddedEditorKeys, AClickOutsideTheEditorEndsTheEditAsAClickElsewhereDoes)
{
    vyrtest::HostWindow other(300, 200, true);  // another program's top-level window
    ASSERT_NE(other.dpy, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    ToolbarTextEdit* field = toolbar->nameField(Vyr7391Toolbar::kTagPresetName);
    struct Place
    {
        const char* name;
        bool ends;
        std::function<bool()> click;
    };
    int frameX = 0, frameY = 0;
    const ::Window frame = frameOf(dpy, host->top(), frameX, frameY);
    const Place places[] = {
        {"another window", true, [&] { return pointer.click(other.win, 150, 100, [this] { idle(); }); }},
        {"the host's strip", true,
         [&] { return pointer.click(host->top(), kWidth / 2, EmbeddingHost::kStrip / 2, [this] { idle(); }); }},
        {"the title bar", false,
         [&] { return pointer.click(frame, frameX + kWidth / 2, frameY / 2, [this] { idle(); }); }},
    };
    int round = 0;
    for (const Place& place : places)
    {
        SCOPED_TRACE(place.name);
        if (!place.ends && (frame == 0 || frameY <= 0))
        {
            std::printf("no title bar: the row of %s is left out\n", place.name);
            continue;
        }
        const std::string preset = plugin->currentName(2);
        startEditing(Vyr7391Toolbar::kTagPresetName);
        if (HasFatalFailure())
            return;
        const std::string edited = field->getText();  // without the modified mark
        const std::string typed = "Q" + std::to_string(++round);
        ASSERT_TRUE(xdotool("type --delay 20 " + typed));
        ASSERT_TRUE(idleUntil([&] { return field->getText() == edited + typed; }));
        ASSERT_TRUE(place.click());
        // The click is seen once the editor's window has let the keyboard go.
        ASSERT_TRUE(idleUntil([&] { return focus() != child; })) << "the editor kept the keyboard";
        if (place.ends)
        {
            EXPECT_TRUE(idleUntil([&] { return !field->isEditing(); })) << "the edit (and its caret) stayed";
            EXPECT_TRUE(idleUntil([&] { return plugin->currentName(2) == edited + typed; }))
                << "now " << plugin->currentName(2);
        }
        else
        {
            for (int i = 0; i < 10; ++i)
                idle();
            EXPECT_TRUE(field->isEditing());
            EXPECT_EQ(plugin->currentName(2), preset);
            ASSERT_TRUE(click(kToolbarGap));
            EXPECT_TRUE(idleUntil([&] { return plugin->currentName(2) == edited + typed; }))
                << "now " << plugin->currentName(2);
        }
        // The keyboard goes back to the host for the next round.
        ASSERT_TRUE(idleUntil([&] {
            host->activate(dpy);
            return focus() == host->focusTarget();
        }));
    }
}

/// Keys typed over the editor after a click into it: every embedding.
class KeysOverTheEditor : public EditorKeys, public ::testing::WithParamInterface<Embedding>
{};

TEST_P(KeysOverTheEditor, BackspaceAndDeleteDisconnectTheSelectedCable)
{
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    plugin->setParameter(kParamCableAnimation, 1.0f);  // the pointer does not push the cables away
    CableSetView& cables = editor().getContentPanel()->cableSet();
    for (const char* key : {"BackSpace", "Delete"})
    {
        SCOPED_TRACE(key);
        selectCable(cables);
        if (HasFatalFailure())
            return;
        const int seen = host->keysSeen();
        const int taken = host->keysTaken();
        ASSERT_TRUE(xdotool(std::string("key ") + key));
        EXPECT_TRUE(idleUntil([&] { return plugin->getParameter(kCableInput) == kUnplugged; }))
            << "the cable is still connected";
        // The host saw only keys it forwarded and the editor took.
        EXPECT_EQ(host->keysSeen() - seen, host->keysTaken() - taken) << "the host saw: " << host->keysSeenText();
    }
}

TEST_P(KeysOverTheEditor, ControlZAndControlYUndoAndRedoInTheCurveEditor)
{
    ASSERT_NO_FATAL_FAILURE(open(GetParam()));
    plugin->setParameter(kParamCurveEditor0, 1.0f);
    auto* synth = dynamic_cast<Vyr7391SynthPanel*>(editor().getContentPanel()->getSynthPanel());
    ASSERT_NE(synth, nullptr);
    ASSERT_TRUE(idleUntil([&] { return synth->getCurveWindow() != nullptr; })) << "no curve window";
    VYRBigCurveEdit* big = synth->getCurveWindow()->getEditor();
    auto at = [&](float x, float y) {
        CPoint p = big->real_to_screen(x, y);
        p.h += big->getAbsolutePosX(true) - big->getAbsolutePosX(false);
        p.v += big->getAbsolutePosY(true) - big->getAbsolutePosY(false);
        return p;
    };
    const float* curve = plugin->GetCurve(0);
    constexpr int kPoint = 200;
    const float flat = curve[kPoint];
    const CPoint from = at(-0.8f, -0.6f), to = at(0.8f, 0.6f);
    ASSERT_TRUE(pointer.drag(
        child, from.h, from.v, to.h, to.v, [this] { idle(); }, 8));
    ASSERT_TRUE(idleUntil([&] { return std::fabs(curve[kPoint] - flat) > 0.1f; })) << "nothing drawn";
    const float drawn = curve[kPoint];
    ASSERT_TRUE(big->hasFocus());

    ASSERT_TRUE(pointer.moveTo(child, (from.h + to.h) / 2, (from.v + to.v) / 2, [this] { idle(); }));
    ASSERT_TRUE(xdotool("key ctrl+z"));
    EXPECT_TRUE(idleUntil([&] { return curve[kPoint] == flat; })) << "not undone: " << curve[kPoint];
    ASSERT_TRUE(xdotool("key ctrl+y"));
    EXPECT_TRUE(idleUntil([&] { return curve[kPoint] == drawn; })) << "not redone: " << curve[kPoint];
}

std::string embeddingName(const ::testing::TestParamInfo<Embedding>& param)
{
    return param.param.name;
}
INSTANTIATE_TEST_SUITE_P(Hosts, EmbeddedEditorKeys,
                         ::testing::Values(kQtractor, kArdour, kArdourTopLevelFocus, kArdourKeyboardButton),
                         embeddingName);
INSTANTIATE_TEST_SUITE_P(Hosts, KeysOverTheEditor,
                         ::testing::Values(kQtractor, kArdour, kArdourTopLevelFocus, kArdourKeyboardButton),
                         embeddingName);

// A host that forwards keys on the thread that opened and idles the editor:
// the same effects, and the answer says which keys the editor used.
TEST_F(EditorKeys, KeysForwardedOnTheEditorsThreadReachTheSameHandlers)
{
    ASSERT_NO_FATAL_FAILURE(open(kArdour));
    auto send = [&](VstInt32 character, unsigned char virt, unsigned char modifier = 0) {
        const VstIntPtr down = plugin->dispatcher(effEditKeyDown, character, virt, nullptr, modifier);
        const VstIntPtr up = plugin->dispatcher(effEditKeyUp, character, virt, nullptr, modifier);
        EXPECT_EQ(up, down) << "a release answered otherwise than its press";
        return down;
    };
    auto type = [&](const std::string& text) {
        for (char c : text)
            EXPECT_EQ(send(static_cast<unsigned char>(c), 0), 1) << c;
    };

    // Renaming, and Escape.
    ToolbarTextEdit* field = toolbar->nameField(Vyr7391Toolbar::kTagPresetName);
    startEditing(Vyr7391Toolbar::kTagPresetName);
    for (std::size_t i = field->getText().size(); i > 0; --i)
        EXPECT_EQ(send(0, VKEY_BACK), 1);
    type("Sent_1");
    EXPECT_EQ(send(0, VKEY_RETURN), 1);
    EXPECT_EQ(plugin->currentName(2), "Sent_1");
    startEditing(Vyr7391Toolbar::kTagPresetName);
    type("xx");
    EXPECT_EQ(send(0, VKEY_ESCAPE), 1);
    EXPECT_EQ(field->getText(), "Sent_1");
    clickTheHost();
    if (HasFatalFailure())
        return;

    // Keys no part of the editor uses stay the host's.
    EXPECT_EQ(send(' ', 0), 0);
    EXPECT_EQ(send('a', 0), 0);
    EXPECT_EQ(send('z', 0, MODIFIER_CONTROL), 0) << "no curve editor has the focus";

    // BackSpace and Delete on a selected cable.
    plugin->setParameter(kParamCableAnimation, 1.0f);
    CableSetView& cables = editor().getContentPanel()->cableSet();
    for (unsigned char key : {VKEY_BACK, VKEY_DELETE})
    {
        selectCable(cables);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(send(0, key), 1);
        EXPECT_EQ(plugin->getParameter(kCableInput), kUnplugged);
    }

    // Ctrl+Z and Ctrl+Y in the curve editor.
    plugin->setParameter(kParamCurveEditor0, 1.0f);
    auto* synth = dynamic_cast<Vyr7391SynthPanel*>(editor().getContentPanel()->getSynthPanel());
    ASSERT_TRUE(idleUntil([&] { return synth->getCurveWindow() != nullptr; }));
    VYRBigCurveEdit* big = synth->getCurveWindow()->getEditor();
    const float* curve = plugin->GetCurve(0);
    constexpr int kPoint = 200;
    const float flat = curve[kPoint];
    CPoint from = big->real_to_screen(-0.8f, -0.6f), to = big->real_to_screen(0.8f, 0.6f);
    const int dx = big->getAbsolutePosX(true) - big->getAbsolutePosX(false);
    const int dy = big->getAbsolutePosY(true) - big->getAbsolutePosY(false);
    ASSERT_TRUE(pointer.drag(
        child, from.h + dx, from.v + dy, to.h + dx, to.v + dy, [this] { idle(); }, 8));
    ASSERT_TRUE(idleUntil([&] { return std::fabs(curve[kPoint] - flat) > 0.1f; })) << "nothing drawn";
    const float drawn = curve[kPoint];
    EXPECT_EQ(send('z', 0, MODIFIER_CONTROL), 1);
    EXPECT_EQ(curve[kPoint], flat);
    EXPECT_EQ(send('y', 0, MODIFIER_CONTROL), 1);
    EXPECT_EQ(curve[kPoint], drawn);
    EXPECT_EQ(send('Z', 0, MODIFIER_CONTROL | MODIFIER_SHIFT), 0) << "Ctrl+Shift+Z is no undo key";
}
// The host forwards a key after the editor closed (its toolkit's thread had
// not seen the close): the editor takes none, and the host's sending it on
// to the editor's window, which the close destroyed, is harmless to it.
TEST_F(EditorKeys, KeysForwardedAfterTheEditorClosedStayTheHosts)
{
    ASSERT_NO_FATAL_FAILURE(open(kArdourKeyboardButton));
    ASSERT_TRUE(idleUntil([&] { return host->editorWindow() == child; }));
    editor().close();
    const int seen = host->keysSeen();
    const int taken = host->keysTaken();
    ASSERT_TRUE(xdotool("key BackSpace"));
    EXPECT_TRUE(vyrtest::pumpUntil([&] { return host->keysSeen() > seen; }, {})) << "the host got no key";
    EXPECT_TRUE(vyrtest::pumpUntil([&] { return host->windowsGone() > 0; }, {}))
        << "the host sent nothing to the editor's window";
    EXPECT_EQ(host->keysTaken(), taken) << "the closed editor took a key";
}

// Letters the keyboard has no key for, typed as typing tools (xdotool) and
// on-screen keyboards type them: a spare key gets the letter's symbol for
// one press and loses it again, before the editor reads the press. Each
// such letter reaches the field as the replacement character, so that the
// name check refuses the name instead of a shorter name being taken.
TEST_F(EditorKeys, LettersOfAKeyRemappedForOnePressAreNeverDropped)
{
    ASSERT_NO_FATAL_FAILURE(open(kQtractor));
    ToolbarTextEdit* field = toolbar->nameField(Vyr7391Toolbar::kTagPresetName);
    startEditing(Vyr7391Toolbar::kTagPresetName);
    if (HasFatalFailure())
        return;
    const std::string edited = field->getText();
    ASSERT_TRUE(pointerOffTheEditor());
    // The editor reads no event until xdotool, which takes each key's
    // symbol back after its press, has ended.
    ASSERT_TRUE(xdotool("type --delay 20 Caf\xc3\xa9\xc3\x9f"));  // "Caféß"
    const std::string unreadable = "\xef\xbf\xbd";
    EXPECT_TRUE(idleUntil([&] { return field->getText() == edited + "Caf" + unreadable + unreadable; }))
        << "the field holds " << field->getText();
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(idleUntil([&] { return !field->isEditing(); }));
}

// Ctrl+V in a name field pastes what the host put on the clipboard.
TEST_F(EditorKeys, ControlVPastesTheHostsClipboard)
{
    ASSERT_NO_FATAL_FAILURE(open(kArdour));
    host->setClipboard("_9\nnot this line");
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    ASSERT_TRUE(idleUntil([&] { return XGetSelectionOwner(dpy, clipboard) == host->top(); }));
    ToolbarTextEdit* field = toolbar->nameField(Vyr7391Toolbar::kTagPresetName);
    startEditing(Vyr7391Toolbar::kTagPresetName);
    if (HasFatalFailure())
        return;
    const std::string edited = field->getText();
    const int before = host->keysSeen();
    ASSERT_TRUE(xdotool("key ctrl+v"));
    EXPECT_TRUE(idleUntil([&] { return field->getText() == edited + "_9"; })) << "the field holds " << field->getText();
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(idleUntil([&] { return !field->isEditing(); }));
    EXPECT_EQ(host->keysSeen(), before) << "the host saw: " << host->keysSeenText();
}
}  // namespace
