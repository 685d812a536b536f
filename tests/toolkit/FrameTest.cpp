// The frame: presses, drags, hovers, keys and wheel through the headless
// window, scrolling and its clamp, the double buffer and its copy.
#include "ToolkitFixture.h"

#include <algorithm>

using namespace toolkit_test;

namespace {

// Each test starts from a probe at panel (10,10) and a second probe at panel (10,300), below the
// visible 100 rows. Both probes append to one shared log, and the constructor's idle pass has
// already run.
class FrameTest : public ::testing::Test
{
protected:
    // A 200 x 100 view under a 20-pixel toolbar, over a 200 x 400 panel.
    FrameTest()
        : ed(200, 100, 200, 400, 20)
    {
        // A window point maps to a probe-local point by subtracting the 20-pixel toolbar and the
        // probe origin: window (15,35) is panel (15,15), which is probe (5,5).
        probe = new Probe("p", &log);
        probe->setBounds(10, 10, 40, 40);
        ed.panel->addComponent(probe);
        lower = new Probe("low", &log, kBlueCColor);
        lower->setBounds(10, 300, 40, 40);
        ed.panel->addComponent(lower);
        // The first idle poll paints the tree and settles the hover position, so each test sees
        // only the effects of its own input.
        ed.idle();
    }
    // Scans the whole log, so the tests check only that an entry is present, never the order of
    // entries.
    bool logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

    // Declared before ed, so it is built before the probes that write into it and is destroyed
    // only after ed.
    std::vector<std::string> log;
    HeadlessEditor ed;
    Probe* probe;
    Probe* lower;
};

// Drags are reported only while the button word matches the one given at the press; the final
// release is still reported at the last pointer position.
TEST_F(FrameTest, PressDragReleaseReachTheComponentInPanelCoordinates)
{
    ed.input().mouseDown(15, 35, kLButton);  // window y 35 = panel y 15
    EXPECT_TRUE(logged("press p 5,5 b2"));
    EXPECT_FALSE(logged("drag p 5,5")) << "the press point itself is no drag";
    ed.input().mouseMove(20, 40, kLButton);
    EXPECT_TRUE(logged("drag p 10,10"));
    // Adding kShift changes the button word, so this move is not reported as a drag even though
    // the left button is still down.
    ed.input().mouseMove(25, 45, kLButton | kShift);
    EXPECT_FALSE(logged("drag p 15,15")) << "another button word is no drag";
    ed.input().mouseUp(25, 45, kLButton);
    EXPECT_TRUE(logged("release p 15,15"));
}

// A middle press is logged with its own button code, but moving with the middle button down
// produces no drag entry.
TEST_F(FrameTest, MiddleButtonPressesButDoesNotDrag)
{
    ed.input().mouseDown(15, 35, kMButton);
    EXPECT_TRUE(logged("press p 5,5 b4"));
    ed.input().mouseMove(20, 40, kMButton);
    EXPECT_FALSE(logged("drag p 10,10"));
    ed.input().mouseUp(20, 40, kMButton);
}

// Hover moves come only from the idle poll, not from mouseMove. A position that has not changed
// sends nothing, and a poll while a button is down sends no move.
TEST_F(FrameTest, HoverComesFromIdlePollsOnlyWhileNoButtonIsDown)
{
    ed.input().mouseMove(20, 40);
    EXPECT_FALSE(logged("move p 10,10")) << "moves come from the idle poll";
    ed.idle();
    EXPECT_TRUE(logged("move p 10,10"));
    log.clear();
    ed.idle();
    EXPECT_TRUE(log.empty()) << "an unchanged position sends nothing";
    ed.input().mouseDown(20, 40);
    ed.input().mouseMove(22, 42, kLButton);
    log.clear();
    ed.idle();
    EXPECT_FALSE(logged("move p 12,12"));
    ed.input().mouseUp(22, 42);
    ed.idle();
    // Accepts an empty log or any log without a move at 12,12: releasing at the position already
    // seen must not hover there.
    EXPECT_TRUE(log.empty() || !logged("move p 12,12")) << "after release only a new position hovers";
    ed.input().mouseMove(23, 42);
    ed.idle();
    // Window (23,42) is panel (23,22), which is probe (13,12).
    EXPECT_TRUE(logged("move p 13,12"));
}

TEST_F(FrameTest, KeysReachTheTree)
{
    VstKeyCode key{'k', 0, 0};
    EXPECT_TRUE(ed.input().keyDown(key));
    EXPECT_TRUE(logged("key 107 p"));
}

// One wheel scenario: the wheel distance, the scroll offset set beforehand, and the offset
// expected after clamping.
struct WheelCase
{
    float distance;
    int start;
    int expected;
};

void PrintTo(const WheelCase& w, std::ostream* os)
{
    *os << w.distance << " from " << w.start;
}

class WheelTest : public FrameTest, public ::testing::WithParamInterface<WheelCase>
{};

// The offset changes by 30 pixels per wheel unit, truncated, and a positive distance lowers the
// offset. For example, 0.5 gives 15, so 100 becomes 85. A distance of 0.01 gives 0.3, which
// truncates to no change. A distance of -100 gives 3000, which clamps to 300. A distance of 5 from
// 20 clamps to 0.
TEST_P(WheelTest, WheelScrollsThirtyPixelsPerUnitTruncated)
{
    const WheelCase w = GetParam();
    ed.frame->setScrollOffset(w.start);
    ed.input().wheel(50, 50, w.distance);
    EXPECT_EQ(ed.frame->getScrollOffset(), w.expected);
    EXPECT_FALSE(logged("wheel p 40,15")) << "the wheel never reaches components";
}

INSTANTIATE_TEST_SUITE_P(Distances, WheelTest,
                         ::testing::Values(WheelCase{0.5f, 100, 85}, WheelCase{0.01f, 100, 100},
                                           WheelCase{-0.5f, 100, 115}, WheelCase{-100.0f, 0, 300},
                                           WheelCase{5.0f, 20, 0}));

// The largest offset is the panel height minus the visible height: 400 - 100 = 300.
TEST_F(FrameTest, ScrollClampKeepsTheCopyInsideTheBuffer)
{
    // Visible height is the control's 100 pixels, not the 120-pixel window.
    ed.frame->setScrollOffset(10000);
    EXPECT_EQ(ed.frame->getScrollOffset(), 300);
    ed.frame->setScrollOffset(-5);
    EXPECT_EQ(ed.frame->getScrollOffset(), 0);

    // A panel shorter than the view never scrolls.
    HeadlessEditor small(200, 100, 200, 60);
    small.frame->setScrollOffset(40);
    EXPECT_EQ(small.frame->getScrollOffset(), 0);

    // At offset 300, window row 30 (toolbar 20 + 10) shows panel row 310, inside the lower probe
    // (rows 300 to 339), so it is blue. Row 119 shows panel row 399, which is background.
    ed.frame->setScrollOffset(300);
    ed.idle();
    // The last visible window row shows the panel's last row (the lower probe
    // ends at 340; the panel background below it).
    EXPECT_EQ(ed.window->getBackBuffer().getPixelAt(20, 20 + 10), juce::Colour(0, 0, 255));
    EXPECT_EQ(ed.window->getBackBuffer().getPixelAt(20, 119), juce::Colour(40, 40, 40));
}

// The press at x 150 lies right of both probes, so nothing consumes it. Dragging 100 pixels up
// scrolls by 100, and dragging to -400 clamps at 300.
TEST_F(FrameTest, DraggingEmptySpaceScrollsWithThePointer)
{
    ed.input().mouseDown(150, 110);
    ed.input().mouseMove(150, 10, kLButton);  // 100 up
    EXPECT_EQ(ed.frame->getScrollOffset(), 100);
    ed.input().mouseMove(150, -400, kLButton);
    EXPECT_EQ(ed.frame->getScrollOffset(), 300);
    ed.input().mouseUp(150, -400);
}

// With a component holding the press and auto-scroll on, a pointer at y 19 (above the 20-pixel
// toolbar edge) scrolls 10 up. A pointer at y 110 scrolls 10 back down. Once auto-scroll is off, a
// move to y 111 leaves the offset alone.
TEST_F(FrameTest, AutoScrollNearTheEdgesWhileAComponentAsks)
{
    ed.input().mouseDown(15, 35);  // on the probe, which consumes the press
    ed.frame->setScrollOffset(50);
    ed.panel->setAutoScroll(true);
    ed.input().mouseMove(15, 19, kLButton);
    EXPECT_EQ(ed.frame->getScrollOffset(), 40);
    ed.input().mouseMove(15, 110, kLButton);
    EXPECT_EQ(ed.frame->getScrollOffset(), 50);
    ed.panel->setAutoScroll(false);
    ed.input().mouseMove(15, 111, kLButton);
    EXPECT_EQ(ed.frame->getScrollOffset(), 50);
    ed.input().mouseUp(15, 111);
}

// Paint counters are reset after construction. An idle pass with nothing stale paints nothing, and
// repaint marks only that probe. After close drops the offscreen buffer, a dirty redraw paints the
// off-screen lower probe too.
TEST_F(FrameTest, OnlyStaleComponentsAreRedrawnAndCloseRepaintsAll)
{
    probe->paints = 0;
    lower->paints = 0;
    ed.idle();
    EXPECT_EQ(probe->paints, 0);
    probe->repaint();
    ed.idle();
    EXPECT_EQ(probe->paints, 1);
    EXPECT_EQ(lower->paints, 0);
    ed.frame->close();
    EXPECT_FALSE(ed.frame->hasOffscreen());
    ed.panel->setVisible(true);
    ed.frame->setDirty(true);
    ed.idle();
    EXPECT_EQ(lower->paints, 1) << "a redraw after close repaints the whole tree";
}
}  // namespace
