// The component tree: stale-only repaints, event routing, focus and hover,
// popups, removal areas.
#include "ToolkitFixture.h"

#include <algorithm>

using namespace toolkit_test;

namespace {

// A 200 by 200 panel holding three 30 by 30 probes a, b and c at x 10, 50 and 90, y 10, all
// logging to one list.
class TreeTest : public ::testing::Test
{
protected:
    TreeTest()
        : ctx(nullptr, 200, 200)
    {
        panel.setBounds(0, 0, 200, 200);
        a = add("a", 10, 10);
        b = add("b", 50, 10);
        c = add("c", 90, 10);
    }
    Probe* add(const char* name, int x, int y, int w = 30, int h = 30)
    {
        auto* p = new Probe(name, &log);
        p->setBounds(x, y, w, h);
        panel.addComponent(p);
        return p;
    }
    // Clears the log first, so after a call it holds only what this update painted.
    CRect update()
    {
        log.clear();
        CRect dirty;
        panel.update(&ctx, 0, 0, dirty);
        return dirty;
    }
    bool logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

    std::vector<std::string> log;
    COffscreenContext ctx;
    // Declared after the log and the context, so it is destroyed before them while its probes may
    // still write to the log.
    BackPanel panel{nullptr, nullptr};
    Probe *a, *b, *c;
};

TEST_F(TreeTest, OnlyStaleComponentsRepaintAndOverlapsRepaintWhole)
{
    update();  // first: the whole panel
    EXPECT_TRUE(panel.isUpToDate());
    // With nothing stale, a second update paints nothing and returns an empty rectangle.
    EXPECT_EQ(update(), kEmptyRect);
    EXPECT_TRUE(log.empty());

    b->repaint();
    // Rectangles hold right and bottom edges: b at 50, 10, 30 wide, gives (50, 10, 80, 40).
    EXPECT_EQ(update(), CRect(50, 10, 80, 40));
    EXPECT_EQ(log, std::vector<std::string>{"paint b 50,10"});

    // d lies over a; a repaints, so d (later, on top) repaints whole too.
    Probe* d = add("d", 30, 30);
    update();
    a->repaint();
    const CRect dirty = update();
    EXPECT_TRUE(logged("paint a 10,10"));
    EXPECT_TRUE(logged("paint d 30,30"));
    EXPECT_FALSE(logged("paint b 50,10"));
    // a covers 10 to 40 and d 30 to 60, so the union is (10, 10, 60, 60).
    EXPECT_EQ(dirty, CRect(10, 10, 60, 60));
    (void)d;
}

TEST_F(TreeTest, RemovalsRepaintOnlyTheLastRemovedArea)
{
    update();
    panel.removeComponent(a);
    panel.removeComponent(b);
    // Only b, the last removed, is repainted; a's area is lost, and the update resets the removed
    // area to empty.
    EXPECT_EQ(update(), CRect(50, 10, 80, 40));
    EXPECT_EQ(panel.getRemovedArea(), kEmptyRect);
    // Removed from the panel, so the test deletes them itself.
    delete a;
    delete b;
}

TEST_F(TreeTest, PressFocusAndEmptySpace)
{
    update();
    EXPECT_TRUE(panel.mousePressed(55, 15, kLButton));
    // Coordinates arrive local to the child: 55 - 50 and 15 - 10 give 5, 5.
    EXPECT_TRUE(logged("press b 5,5 b2"));
    EXPECT_EQ(panel.getFocusChild(), b);
    EXPECT_TRUE(panel.mouseDragged(60, 20));
    EXPECT_TRUE(logged("drag b 10,10"));
    EXPECT_TRUE(panel.mouseReleased(61, 21));
    EXPECT_TRUE(logged("release b 11,11"));

    // A child that declines the press still gets and keeps the focus.
    c->consume_ = false;
    log.clear();
    // The press returns false because c declines it, yet focus still moves from b to c.
    EXPECT_FALSE(panel.mousePressed(95, 15, kLButton));
    EXPECT_TRUE(logged("focus c"));
    EXPECT_TRUE(logged("blur b"));
    EXPECT_EQ(panel.getFocusChild(), c);

    // Empty space: false, focus cleared, whole panel stale.
    EXPECT_FALSE(panel.mousePressed(150, 150, kLButton));
    EXPECT_EQ(panel.getFocusChild(), nullptr);
    EXPECT_FALSE(panel.isUpToDate());
}

TEST_F(TreeTest, HoverExitAndTopmostWins)
{
    // Added last, so it lies on top of b and takes the hover at (52, 12).
    Probe* top = add("top", 50, 10, 10, 10);  // over b
    EXPECT_TRUE(panel.mouseMoved(52, 12));
    EXPECT_EQ(panel.getHoverChild(), top);
    EXPECT_FALSE(logged("move b 2,2"));
    log.clear();
    EXPECT_TRUE(panel.mouseMoved(12, 12));
    EXPECT_TRUE(logged("exit top"));
    EXPECT_EQ(panel.getHoverChild(), a);
    log.clear();
    EXPECT_FALSE(panel.mouseMoved(150, 150));
    EXPECT_TRUE(logged("exit a"));
    EXPECT_EQ(panel.getHoverChild(), nullptr);
}

TEST_F(TreeTest, KeysGoFirstAddedFirstAndSearchOrdersDiffer)
{
    VstKeyCode key{'x', 0, 0};
    a->consume_ = false;
    EXPECT_TRUE(panel.onKeyDown(key));
    // Keys go to children in the order they were added until one consumes: a declines, b consumes,
    // c is never asked.
    EXPECT_EQ(log, (std::vector<std::string>{"key 120 a", "key 120 b"}));

    Probe* over = add("over", 10, 10);  // same place as a
    // getSubComponentAt returns the last added child at a point, getComponentAt the first.
    EXPECT_EQ(panel.getSubComponentAt(15, 15), over);
    EXPECT_EQ(panel.getComponentAt(15, 15), a);
}

TEST_F(TreeTest, SetVisibleReachesChildrenOnly)
{
    panel.setVisible(false);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(panel.isVisible());
    // Invisible children take no press.
    EXPECT_FALSE(panel.mousePressed(15, 15, kLButton));
}

class Popup : public AWindow
{
public:
    // 50 by 40 at the origin; canAutoHide decides whether another popup may replace it.
    explicit Popup(bool autoHide = true)
        : autoHide_(autoHide)
    {
        setBounds(0, 0, 50, 40);
    }
    bool canAutoHide() override { return autoHide_; }
    void paint(CDrawContext*, int, int) override {}
    bool autoHide_;
};

TEST(Popups, OneAtATimeClampedAndSwallowingMouse)
{
    HeadlessEditor ed(300, 200, 300, 600);
    Popup first, sticky(false), second;
    first.setLocation(280, 190);
    ASSERT_TRUE(ed.panel->showWindow(&first));
    // View 300 x 200, bottom raised by 30: clamped to (250, 130).
    EXPECT_EQ(first.getX(), 250);
    EXPECT_EQ(first.getY(), 130);
    // Showing the popup already shown succeeds again.
    EXPECT_TRUE(ed.panel->showWindow(&first));
    // An auto-hiding popup gives way to the sticky one.
    ASSERT_TRUE(ed.panel->showWindow(&sticky));
    EXPECT_EQ(ed.panel->getWindow(), &sticky);
    EXPECT_FALSE(ed.panel->showWindow(&second)) << "a sticky popup refuses an auto-hiding one";

    Popup big;
    big.setBounds(10, 10, 500, 500);
    ed.panel->hideWindow(nullptr);
    ASSERT_TRUE(ed.panel->showWindow(&big));
    // Too big for the view in both directions, so it is placed at the origin.
    EXPECT_EQ(big.getX(), 0);
    EXPECT_EQ(big.getY(), 0);

    std::vector<std::string> log;
    auto* under = new Probe("under", &log);
    under->setBounds(0, 0, 100, 100);
    ed.panel->addComponent(under);
    EXPECT_TRUE(ed.panel->mousePressed(5, 5, kLButton));
    EXPECT_TRUE(log.empty()) << "the popup swallows the press";
    EXPECT_EQ(ed.panel->getFocusChild(), &big);
    ed.panel->hideWindow(&big);
    EXPECT_EQ(ed.panel->getWindow(), nullptr);
    EXPECT_EQ(ed.panel->getFocusChild(), nullptr);
    // Hiding the popup leaves its bounds as the removed area to repaint.
    EXPECT_EQ(ed.panel->getRemovedArea(), CRect(0, 0, 500, 500));
}

// The curve window's editor takes its undo keys although the window is a
// popup and no child: keys the children leave go to the shown popup.
TEST(Popups, KeysTheChildrenLeaveReachTheShownPopup)
{
    HeadlessEditor ed(300, 200, 300, 200);
    std::vector<std::string> log;
    // The fourth argument builds the child declining keys, so the key falls through to the popup
    // until consume_ is set.
    auto* child = new Probe("child", &log, kRedCColor, false);
    child->setBounds(0, 0, 20, 20);
    ed.panel->addComponent(child);
    Popup popup;
    Probe inside("inside", &log);
    inside.setBounds(0, 0, 10, 10);
    popup.addComponent(&inside);
    VstKeyCode key{'z', 0, MODIFIER_CONTROL};
    // With no popup shown and the child declining, nobody consumes the key.
    EXPECT_FALSE(ed.panel->onKeyDown(key)) << "no popup shown";
    ASSERT_TRUE(ed.panel->showWindow(&popup));
    log.clear();
    EXPECT_TRUE(ed.panel->onKeyDown(key));
    EXPECT_EQ(log, (std::vector<std::string>{"key 122 child", "key 122 inside"}));
    child->consume_ = true;
    log.clear();
    EXPECT_TRUE(ed.panel->onKeyDown(key));
    EXPECT_EQ(log, std::vector<std::string>{"key 122 child"}) << "the popup has no precedence";
    ed.panel->hideWindow(&popup);
    // The popup and its child live on the stack, so the popup is hidden and emptied before they go
    // out of scope.
    popup.removeAllComponents();
}

TEST(Popups, WheelOutsideHidesAndNestedPanelsForwardWithTheirOffset)
{
    HeadlessEditor ed(300, 200, 300, 200);
    auto* nested = new BackPanel(ed.instrument.get(), ed.gui.get());
    nested->setBounds(100, 50, 100, 100);
    ed.panel->addComponent(nested);
    Popup p;
    p.setLocation(10, 10);
    ASSERT_TRUE(nested->showWindow(&p));
    // The nested panel lies at (100, 50), so the popup's (10, 10) becomes (110, 60) in the outer
    // panel.
    EXPECT_EQ(p.getX(), 110);
    EXPECT_EQ(p.getY(), 60);
    EXPECT_EQ(nested->getWindow(), &p);
    // A wheel at (5, 190) lies outside the popup; it hides the popup, and the outer panel is left
    // with no window.
    ed.panel->onWheel(5, 190, 1.0f);
    EXPECT_EQ(ed.panel->getWindow(), nullptr);
}

}  // namespace
