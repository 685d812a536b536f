// The X11 back end inside a stand-in host window on the private display of
// tools/with-display.sh: a test tree shows in the window, a synthetic click
// (XTEST, sent once the window shows its picture and the pointer rests over
// it) reaches the right component, and opening and closing 100 times leaves
// nothing behind.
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
    FakePlugin plugin;
    TestInstrument ii(&plugin);
    GuiInterface gi;
    auto* frame = new CFrame(CRect(0, 0, 300, 200), reinterpret_cast<void*>(host.win));
    ASSERT_FALSE(frame->isHeadless());
    CRect area(0, 0, 300, 200);
    CPoint origin;
    auto* aframe = new AFrame(area, nullptr, 0, nullptr, origin, frame, &ii, &gi);
    auto* panel = new BackPanel(&ii, &gi);
    panel->setBounds(0, 0, 300, 200);
    aframe->setContentPanel(panel);
    frame->addView(aframe);
    std::vector<std::string> log;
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

TEST(X11Window, AnUnknownParentFallsBackToHeadless)
{
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    CFrame frame(CRect(0, 0, 50, 50), reinterpret_cast<void*>(std::uintptr_t{0x7ffffff0}));
    EXPECT_TRUE(frame.isHeadless());
}
}  // namespace
