// The cable model: sag, step counts, reuse and sweep, colours and filter,
// hit testing and depth order.
#include "CableSimulation.h"
#include "JuceCleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Draws the set into an 800 by 600 offscreen context; the tests call it before getCableAt,
// isInFrontOf and cableSort.
void drawOnce(CableSetView& set)
{
    COffscreenContext ctx(nullptr, 800, 600);
    set.draw(&ctx, 500, 300, 0.001, CRect(0, 0, 800, 600));
}

TEST(CableModel, AHorizontalSpanSettlesIntoTheChainsParabola)
{
    // Equilibrium of every interior node: k (y[i-1] - 2 y[i] + y[i+1]) + g m = 0
    // with k 10 and g m 1, so y[i] = y0 + 0.05 i (39 - i): 19 px in the middle.
    Physics physics;
    // A 390 px span with nodes 10 px apart: node i expects x 100 + 10 i, and the middle nodes 19
    // and 20 sag by 0.05 * 19 * 20 = 19 px.
    Cable cable(100, 100, 490, 100, &physics, nullptr);
    std::int64_t now = 0;
    // By the step rule tested below, each gap of 1000 runs 100 steps, so the 100 idles give the
    // chain time to settle.
    for (int i = 0; i < 100; ++i)
        cable.idle(now += 1000);
    for (int i = 0; i < Cable::kNodeCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(cable.node(i).y, 100.0 + 0.05 * i * (39 - i), 0.01);
        EXPECT_NEAR(cable.node(i).x, 100.0 + 10.0 * i, 0.01);
    }
}

TEST(CableModel, StepsFollowTheTimeSinceTheLastIdle)
{
    Physics physics;
    const struct
    {
        std::int64_t gap;
        int steps;
    } cases[] = {{5, 1}, {10, 1}, {250, 25}, {3000, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gap);
        Cable once(0, 0, 390, 0, &physics, nullptr);
        Cable stepped(0, 0, 390, 0, &physics, nullptr);
        // The first idle at 1000 sets the time base for both cables.
        once.idle(1000);
        stepped.idle(1000);
        once.idle(1000 + c.gap);
        std::int64_t t = 1000;
        for (int s = 0; s < c.steps; ++s)
            stepped.idle(t += 10);  // one step each
        for (int i = 0; i < Cable::kNodeCount; ++i)
            ASSERT_EQ(once.node(i).y, stepped.node(i).y) << "node " << i;
    }
}

TEST(CableModel, ReuseInEitherDirectionAndSweep)
{
    CableSetView set;
    Cable* a = set.addCable(10, 10, 200, 50, nullptr);
    Cable* b = set.addCable(10, 100, 200, 150, nullptr);
    // The same two ends in reverse order give back cable a instead of a new one.
    EXPECT_EQ(set.addCable(200, 50, 10, 10, nullptr), a);
    EXPECT_EQ(set.getCableCount(), 2);
    // Between startCableCheck and endCableCheck, only cables added again survive: b is re-added in
    // reverse, a is swept out.
    set.startCableCheck();
    set.addCable(200, 150, 10, 100, nullptr);
    set.endCableCheck();
    ASSERT_EQ(set.getCableCount(), 1);
    EXPECT_EQ(set.getCable(0), b);
}

TEST(CableModel, ColoursFlavoursAndTheDisplayFilter)
{
    CableSetView set;
    Cable* cable = set.addCable(10, 10, 200, 50, nullptr);
    CableDisplayFilter* filter = set.getDisplayFilter();
    // A cable with no flavour counts as filtered until setFlavor is first called.
    EXPECT_TRUE(filter->isFiltered(cable)) << "hidden until its first flavour";
    cable->setFlavor(3);
    EXPECT_FALSE(filter->isFiltered(cable));
    EXPECT_EQ(cable->style().shade(0), Cable::dark_color);
    EXPECT_EQ(cable->style().shade(255), Cable::color_envelope);
    EXPECT_EQ(cable->style().highlight(), (CColor{128, 202, 128, 255}));
    // colorBuilds counts rebuilds of the colour ramp, so setting the same flavour again must leave
    // it unchanged.
    const int builds = cable->style().colorBuilds();
    cable->setFlavor(3);
    EXPECT_EQ(cable->style().colorBuilds(), builds) << "the same flavour rebuilds nothing";
    // After maskColor(4) this flavour-3 cable counts as filtered; setAll(true) shows it again.
    filter->maskColor(4);
    EXPECT_TRUE(filter->isFiltered(cable));
    filter->setAll(true);
    EXPECT_FALSE(filter->isFiltered(cable));
    // With solo on, only the selected cable passes the filter.
    filter->setSolo(true);
    EXPECT_TRUE(filter->isFiltered(cable)) << "solo without a selected cable hides every cable";
    set.setSelectedCable(cable);
    EXPECT_FALSE(filter->isFiltered(cable));
}

TEST(CableModel, HitsNearTheMiddleButNeverOnTheEndSegments)
{
    CableSetView set;
    // No gravity keeps the cable straight at y 100, so distances from it are exact.
    set.physics().setGravity(0.0);
    Cable* cable = set.addCable(0, 100, 390, 100, nullptr);
    cable->setFlavor(5);
    drawOnce(set);
    // Hits reach 3 px on either side of the line: 103 and 97 hit, 104 misses.
    EXPECT_EQ(set.getCableAt(195, 103), cable);
    EXPECT_EQ(set.getCableAt(195, 97), cable);
    EXPECT_EQ(set.getCableAt(195, 104), nullptr);
    // With nodes 10 px apart, x 2 lies in the first segment (0 to 10) and x 388 in the last (380
    // to 390); x 15 in the second segment hits.
    EXPECT_EQ(set.getCableAt(2, 100), nullptr) << "the first segment does not count";
    EXPECT_EQ(set.getCableAt(388, 100), nullptr) << "nor the last";
    EXPECT_EQ(set.getCableAt(15, 100), cable);
}

TEST(CableModel, AMiddleOverAnotherCablesEndLiesInFront)
{
    CableSetView set;
    set.physics().setGravity(0.0);
    Cable* a = set.addCable(0, 100, 390, 100, nullptr);
    // b runs vertically from -95 to 295, so its middle is at (300, 100), on a.
    Cable* b = set.addCable(300, -95, 300, 295, nullptr);  // its middle crosses the end a compares
    a->setFlavor(1);
    b->setFlavor(2);
    drawOnce(set);
    EXPECT_TRUE(b->isInFrontOf(a));
    EXPECT_FALSE(a->isInFrontOf(b));
    // Sorting moves the front cable towards the end of the array (drawn last).
    CableSetView order;
    order.physics().setGravity(0.0);
    Cable* front = order.addCable(300, -95, 300, 295, nullptr);
    Cable* back = order.addCable(0, 100, 390, 100, nullptr);
    front->setFlavor(1);
    back->setFlavor(1);
    drawOnce(order);
    order.cableSort();
    EXPECT_EQ(order.getCable(1), front);
}

TEST(CableModel, PointerPushesAndImmunityShields)
{
    CableSetView set;
    set.physics().setGravity(0.0);
    Cable* pushed = set.addCable(0, 100, 390, 100, nullptr);
    Cable* immune = set.addCable(0, 200, 390, 200, nullptr);
    immune->setFingerImmunity(true);
    // The pointer is 10 px above the pushed cable's middle; the immune cable is later tested the
    // same way, 10 px above it.
    set.setFingerPosition(195, 90);
    set.idle(1000);
    EXPECT_GT(pushed->node(20).y, 100.5) << "pushed away from the pointer above it";
    set.setFingerPosition(195, 190);
    set.idle(2000);
    // The immune cable must not move at all, not just less.
    EXPECT_NEAR(immune->node(20).y, 200.0, 1e-9);
}

// A straight cable drawn over a black and over a white ground: at least 7
// pixels thick with a darker edge than its middle, letting the ground show
// through, and an opaque plug at each end.
TEST(CableModel, ACableIsAThickTranslucentTubeWithAPlugAtEachEnd)
{
    // Returns the context so the same pixels can be compared between the two grounds.
    auto drawOn = [](const CColor& ground) {
        CableSetView set;
        set.physics().setGravity(0.0);
        set.addCable(100, 100, 300, 100, nullptr)->setFlavor(1);
        auto ctx = std::make_unique<COffscreenContext>(nullptr, 400, 200, ground);
        set.draw(ctx.get(), 500, 300, 0.001, CRect(0, 0, 400, 200));
        return ctx;
    };
    const auto onBlack = drawOn(kBlackCColor);
    const auto onWhite = drawOn(kWhiteCColor);
    int first = -1, last = -1;
    // Scans the column x 200 on the black ground for the cable's top and bottom rows.
    for (int y = 0; y < 200; ++y)
        if (onBlack->getPixel(200, y) != kBlackCColor)
        {
            first = first < 0 ? y : first;
            last = y;
        }
    ASSERT_GE(first, 0);
    EXPECT_GE(last - first + 1, 7);
    auto brightness = [](const CColor& c) { return c.red + c.green + c.blue; };
    // The top row, the edge, is darker than row 100, the cable's centre line.
    EXPECT_LT(brightness(onBlack->getPixel(200, first)), brightness(onBlack->getPixel(200, 100)));
    EXPECT_NE(onBlack->getPixel(200, 100), onWhite->getPixel(200, 100)) << "the ground shows through";
    for (int x : {100, 300})
    {
        SCOPED_TRACE(x);
        // Sampled 4 px below each end; equal pixels on black and white grounds show nothing shines
        // through the plug.
        const CColor plug = onBlack->getPixel(x, 100 + 4);
        EXPECT_NE(plug, kBlackCColor);
        EXPECT_EQ(plug, onWhite->getPixel(x, 100 + 4)) << "the plug is opaque";
    }
}

TEST(CableModel, ChangeRangeCoversWhereCablesWereDrawn)
{
    CableSetView set;
    Cable* cable = set.addCable(100, 100, 300, 100, nullptr);
    cable->setFlavor(1);
    CRect range;
    set.getChangeRange(range);
    // Before the first draw, the range is this fixed rectangle, not the cable's box.
    EXPECT_EQ(range, CRect(0, 0, 1010, 1360)) << "a new cable redraws everything";
    drawOnce(set);
    EXPECT_FALSE(set.hasChanged());
    // With gravity on, a long idle moves the nodes, so the set reports a change.
    set.idle(100000);
    ASSERT_TRUE(set.hasChanged());
    set.getChangeRange(range);
    // The drawn points' box grown by the plugs drawn at both ends.
    EXPECT_EQ(range, CRect(92, 92, 308, 108));
}
}  // namespace
