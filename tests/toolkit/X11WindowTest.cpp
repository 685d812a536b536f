// The X11 back end inside a stand-in host window on the private display of
// tools/with-display.sh: a test tree shows in the window, a synthetic click
// (XTEST, sent once the window shows its picture and the pointer rests over
// it) reaches the right component, opening and closing 100 times leaves
// nothing behind, the window follows the moves of a host window it was
// moved into, and the host's own X error handler keeps getting the
// errors of the host's connection when the host chains a handler to the
// window's while the window handles an event, and puts the window's back
// later.
#include "JuceCleanup.h"
#include "ToolkitFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "HostWindow.h"
#include "PointerInput.h"

using namespace toolkit_test;

namespace {
[[maybe_unused]] ::testing::Environment* const juceCleanup =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::JuceCleanup);

struct HostWindow : vyrtest::HostWindow
{
    HostWindow()
        : vyrtest::HostWindow(400, 300)
    {}
};

/// A window frame inside the host window, holding an AFrame over a root
/// panel of the same size. The test deletes the frame.
struct WindowedTree
{
    WindowedTree(const HostWindow& host, int width, int height)
        : frame(new CFrame(CRect(0, 0, width, height), reinterpret_cast<void*>(host.win)))
    {
        CRect area(0, 0, width, height);
        CPoint origin;
        aframe = new AFrame(area, nullptr, 0, nullptr, origin, frame, &instrument, &gui);
        panel = new BackPanel(&instrument, &gui);
        panel->setBounds(0, 0, width, height);
        aframe->setContentPanel(panel);
        frame->addView(aframe);
    }

    FakePlugin plugin;
    TestInstrument instrument{&plugin};
    GuiInterface gui;
    CFrame* frame;
    AFrame* aframe = nullptr;
    BackPanel* panel = nullptr;
};

/// The host's own error handler and the errors it got.
int gHostErrors = 0;
int countHostError(Display*, XErrorEvent*)
{
    ++gHostErrors;
    return 0;
}

/// A handler a host puts in place for a while, passing every error on to
/// the one it replaced.
XErrorHandler gChained = nullptr;
int chainedHandler(Display* dpy, XErrorEvent* event)
{
    return gChained != nullptr ? gChained(dpy, event) : 0;
}

/// A probe whose press, handled while the window's handler is in place,
/// chains the host's handler to it.
class ChainingProbe : public Probe
{
public:
    using Probe::Probe;
    bool mousePressed(int px, int py, int buttons) override
    {
        if (gChained == nullptr)
            gChained = XSetErrorHandler(chainedHandler);
        return Probe::mousePressed(px, py, buttons);
    }
};

/// Puts the process's error handler back when the test ends.
struct HandlerRestorer
{
    XErrorHandler handler;
    ~HandlerRestorer() { XSetErrorHandler(handler); }
};

/// A request of the host that fails: the mapping of a window it destroyed.
void failOnHostConnection(Display* dpy)
{
    const ::Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    XMapWindow(dpy, gone);
    XSync(dpy, False);
}

/// Idles the frames until done holds (at most the input deadline).
bool pumpUntil(CFrame& frame, AFrame& aframe, const std::function<bool()>& done)
{
    return vyrtest::pumpUntil(done, [&] {
        CPoint where;
        frame.getCurrentLocation(where);
        aframe.idle(where.h, where.v);
        frame.idle();
    });
}

TEST(X11Window, TreeShowsAndSyntheticClickReachesTheRightComponent)
{
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr) << "run under tools/with-display.sh";
    WindowedTree tree(host, 300, 200);
    CFrame* frame = tree.frame;
    AFrame* aframe = tree.aframe;
    ASSERT_FALSE(frame->isHeadless());
    std::vector<std::string> log;
    BackPanel* panel = tree.panel;
    auto* left = new Probe("left", &log, kRedCColor);
    left->setBounds(20, 20, 80, 80);
    auto* right = new Probe("right", &log, kBlueCColor);
    right->setBounds(150, 20, 80, 80);
    panel->addComponent(left);
    panel->addComponent(right);
    aframe->setDirty(true);
    ASSERT_TRUE(pumpUntil(*frame, *aframe, [&] { return right->paints > 0; }));

    const ::Window child = host.child();
    ASSERT_NE(child, 0u);
    ASSERT_TRUE(pumpUntil(*frame, *aframe, [&] { return frame->getPlatformWindow()->isShown(); }))
        << "the window never showed its picture";
    frame->invalidAll();
    frame->idle();
    XSync(host.dpy, False);
    XImage* shot = XGetImage(host.dpy, child, 160, 30, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(XGetPixel(shot, 0, 0) & 0xffffffu, 0x0000ffu) << "the blue probe shows in the window";
    XDestroyImage(shot);

    vyrtest::Pointer pointer(host.dpy);
    ASSERT_TRUE(pointer.click(child, 170, 50, [&] { frame->idle(); })) << "the pointer did not reach the window";
    ASSERT_TRUE(pumpUntil(*frame, *aframe, [&] {
        for (const auto& s : log)
            if (s.rfind("release right", 0) == 0)
                return true;
        return false;
    }));
    bool pressedRight = false, pressedLeft = false;
    for (const auto& s : log)
    {
        pressedRight |= s == "press right 20,30 b2";
        pressedLeft |= s.rfind("press left", 0) == 0;
    }
    EXPECT_TRUE(pressedRight);
    EXPECT_FALSE(pressedLeft);
    delete frame;
}

TEST(X11Window, OpenAndClose100Times)
{
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    for (int i = 0; i < 100; ++i)
    {
        CFrame frame(CRect(0, 0, 200, 100), reinterpret_cast<void*>(host.win));
        ASSERT_FALSE(frame.isHeadless());
        frame.addView(new CView(CRect(0, 0, 10, 10)));
        frame.idle();
    }
    XSync(host.dpy, False);
    EXPECT_EQ(host.child(), 0u) << "every child window is gone";
}

TEST(X11Window, HostErrorsReachTheHostHandlerAfterItChainedOneToTheWindows)
{
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    gHostErrors = 0;
    gChained = nullptr;
    const HandlerRestorer restorer{XSetErrorHandler(countHostError)};
    WindowedTree tree(host, 200, 100);
    CFrame* frame = tree.frame;
    AFrame* aframe = tree.aframe;
    ASSERT_FALSE(frame->isHeadless());
    BackPanel* panel = tree.panel;
    auto* probe = new ChainingProbe("probe", nullptr);
    probe->setBounds(0, 0, 200, 100);
    panel->addComponent(probe);
    aframe->setDirty(true);
    ASSERT_TRUE(pumpUntil(*frame, *aframe, [&] { return probe->paints > 0; }));
    failOnHostConnection(host.dpy);
    ASSERT_EQ(gHostErrors, 1) << "the host's handler is in place between the window's calls";

    // A press sent to the window: handling it, the probe chains the host's
    // handler to the window's. The window redraws while it is chained.
    const ::Window child = host.child();
    ASSERT_NE(child, 0u);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = host.dpy;
    press.xbutton.window = child;
    press.xbutton.root = DefaultRootWindow(host.dpy);
    press.xbutton.x = 50;
    press.xbutton.y = 50;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    ASSERT_NE(XSendEvent(host.dpy, child, False, ButtonPressMask, &press), 0);
    XFlush(host.dpy);
    ASSERT_TRUE(pumpUntil(*frame, *aframe, [&] { return gChained != nullptr; })) << "the press never arrived";
    frame->invalidAll();
    frame->idle();

    // The host puts back the handler it replaced (the window's).
    XSetErrorHandler(gChained);
    failOnHostConnection(host.dpy);
    EXPECT_EQ(gHostErrors, 2) << "the window's handler passes the host's error on";
    frame->invalidAll();
    frame->idle();
    failOnHostConnection(host.dpy);
    EXPECT_EQ(gHostErrors, 3) << "after the window's next call";
    delete frame;
    failOnHostConnection(host.dpy);
    EXPECT_EQ(gHostErrors, 4) << "after the window closed";
}

TEST(X11Window, FollowsTheMovesOfTheHostWindowItWasMovedInto)
{
    HostWindow host;
    HostWindow other;
    ASSERT_NE(host.dpy, nullptr);
    ASSERT_NE(other.dpy, nullptr);
    XMoveWindow(other.dpy, other.win, 100, 50);
    XSync(other.dpy, False);
    CFrame frame(CRect(0, 0, 50, 50), reinterpret_cast<void*>(host.win));
    ASSERT_FALSE(frame.isHeadless());
    const PlatformWindow& window = *frame.getPlatformWindow();
    const ::Window child = host.child();
    ASSERT_NE(child, 0u);
    XReparentWindow(host.dpy, child, other.win, 0, 0);
    XSync(host.dpy, False);
    auto isAt = [&](int x, int y) { return window.screenPosition() == CPoint(x, y); };
    EXPECT_TRUE(vyrtest::pumpUntil([&] { return isAt(100, 50); }, [&] { frame.idle(); }))
        << "at " << window.screenPosition().h << "," << window.screenPosition().v;
    XMoveWindow(other.dpy, other.win, 200, 80);
    XSync(other.dpy, False);
    EXPECT_TRUE(vyrtest::pumpUntil([&] { return isAt(200, 80); }, [&] { frame.idle(); }))
        << "at " << window.screenPosition().h << "," << window.screenPosition().v;
}

TEST(X11Window, AnUnknownParentFallsBackToHeadless)
{
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    CFrame frame(CRect(0, 0, 50, 50), reinterpret_cast<void*>(std::uintptr_t{0x7ffffff0}));
    EXPECT_TRUE(frame.isHeadless());
}
}  // namespace
