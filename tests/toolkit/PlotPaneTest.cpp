// The plot pane: real-to-screen mapping under zoom and scroll, the scroll
// bars and zoom zones under the mouse, plot drags that auto-scroll, linked
// panes, and the picture, all through the headless back end.
#include "ScrollablePane.h"
#include "ToolkitFixture.h"

#include <filesystem>

using namespace toolkit_test;

namespace {

constexpr CColor kBack{0, 0, 80, 255};
constexpr CColor kTrack{60, 60, 60, 255};
constexpr CColor kThumb{200, 200, 0, 255};
constexpr CColor kMarker{255, 0, 255, 255};
constexpr CColor kCorner{0, 160, 0, 255};
constexpr CColor kPen{255, 255, 255, 255};

/// A pane that records what reaches its hooks and draws one horizontal line.
class TestPane : public ScrollablePane
{
public:
    TestPane(int width, int height, float xMax, float yMax, float barH, float barW)
        : ScrollablePane(nullptr, width, height, 0.0f, xMax, 0.0f, yMax, barH, barW, kBack, kTrack, kThumb,
                         kBlackCColor, kMarker, kCorner)
    {}
    std::vector<std::string> log;
    float lineY = -1.0f;

protected:
    void _paint(float xLeft, float xRight, float, float, int, int) override
    {
        if (lineY < 0.0f)
            return;
        SetForeColor(kPen);
        DrawLine(xLeft, lineY, xRight, lineY);
    }
    bool _mousePressed(float x, float y, int buttons) override { return note("press", x, y, buttons); }
    bool _mouseReleased(float x, float y) override { return note("release", x, y); }
    bool _mouseMoved(float, float) override { return false; }
    bool _mouseDragged(float x, float y) override { return note("drag", x, y); }

private:
    bool note(const char* what, float x, float y, int buttons = -1)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %.2f,%.2f", what, double(x), double(y));
        log.push_back(text + (buttons >= 0 ? " b" + std::to_string(buttons) : std::string()));
        return true;
    }
};

struct MappingCase
{
    float zx, sx, zy, sy, x, y;
    int px, py;
};

}  // namespace

// A 100 x 50 plot of [0, 10] x [0, 5] at (20, 10) in the root panel.
TEST(PlotPane, RealToScreenFollowsZoomAndScroll)
{
    const MappingCase cases[] = {
        {1.0f, 0.0f, 1.0f, 0.5f, 2.3f, 1.3f, 43, 46},   // whole range shown
        {0.0f, 0.0f, 1.0f, 0.5f, 0.37f, 4.1f, 57, 19},  // one unit at the left
        {0.0f, 1.0f, 1.0f, 0.5f, 9.63f, 2.2f, 73, 37},  // one unit at the right
        {0.5f, 0.5f, 0.0f, 0.0f, 5.1f, 4.9f, 71, 15},   // y scrolled to the top
        {0.5f, 0.5f, 0.0f, 1.0f, 5.1f, 0.3f, 71, 40},   // y scrolled to the bottom
        {1.0f, 1.0f, 0.0f, 0.5f, 7.7f, 2.6f, 96, 28},   // scroll has no effect at zoom 1
    };
    HeadlessEditor ed(200, 100, 200, 100);
    auto* pane = new TestPane(100, 50, 10.0f, 5.0f, 0.0f, 0.0f);
    pane->setBounds(20, 10, 100, 50);
    ed.panel->addComponent(pane);
    for (const MappingCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zx << "," << c.zy << " scroll " << c.sx << "," << c.sy);
        pane->setZoom(c.zx, c.zy);
        pane->setScroll(c.sx, c.sy);
        const CPoint p = pane->real_to_screen(c.x, c.y);
        EXPECT_EQ(p.h, c.px);
        EXPECT_EQ(p.v, c.py);
        float x = 0, y = 0;
        pane->screen_to_real(float(c.px - 20), float(c.py - 10), x, y);
        const float twoPixelsX = 2 * 10.0f / 100.0f, twoPixelsY = 2 * 5.0f / 50.0f;  // at zoom 1
        EXPECT_NEAR(x, c.x, twoPixelsX) << "the reverse mapping lands on the same spot";
        EXPECT_NEAR(y, c.y, twoPixelsY);
    }
    pane->setZoom(0.0f, 0.0f);
    pane->setScroll(0.0f, 0.5f);
    float x = 0, y = 0;
    pane->screen_to_real(0.0f, 0.0f, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    pane->screen_to_real(100.0f, 0.0f, x, y);
    EXPECT_FLOAT_EQ(x, 1.0f) << "zoom 0 shows one real unit";
}

// A 120 x 70 pane with a 10-pixel bar below and a 20-pixel bar to the right:
// a 100 x 60 plot of [0, 10] x [0, 6]; horizontal track 0..79, vertical 0..47.
TEST(PlotPane, PressOnBarsSetsZoomAndScroll)
{
    struct Case
    {
        const char* what;
        int px, py;
        float zx, zy, sx, sy;
        const char* hook;
    };
    const Case cases[] = {
        {"horizontal zoom zone", 90, 65, 0.5f, 0.0f, 0.0f, 0.5f, nullptr},
        {"corner counts as horizontal zoom", 110, 65, 1.0f, 0.0f, 0.0f, 0.5f, nullptr},
        {"vertical zoom zone", 110, 54, 0.0f, 0.5f, 0.0f, 0.5f, nullptr},
        {"horizontal track centres the thumb", 44, 65, 0.0f, 0.0f, 40.0f / 72.0f, 0.5f, nullptr},
        {"vertical track centres the thumb", 110, 10, 0.0f, 0.0f, 0.0f, 6.0f / 40.0f, nullptr},
        {"plot goes to the hook in real units", 50, 30, 0.0f, 0.0f, 0.0f, 0.5f, "press 0.50,3.00 b2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessEditor ed(200, 100, 200, 100);
        auto* pane = new TestPane(120, 70, 10.0f, 6.0f, 10.0f, 20.0f);
        ed.panel->addComponent(pane);
        ed.input().mouseDown(c.px, c.py);
        EXPECT_FLOAT_EQ(pane->getZoomX(), c.zx);
        EXPECT_FLOAT_EQ(pane->getZoomY(), c.zy);
        EXPECT_NEAR(pane->getScrollX(), c.sx, 1e-5f);
        EXPECT_NEAR(pane->getScrollY(), c.sy, 1e-5f);
        ed.input().mouseUp(c.px, c.py);
        if (c.hook != nullptr)
        {
            ASSERT_EQ(pane->log.size(), 2u);
            EXPECT_EQ(pane->log[0], c.hook);
        }
        else
        {
            ASSERT_EQ(pane->log.size(), 1u) << "a bar gesture reaches only the release hook";
            EXPECT_EQ(pane->log[0].rfind("release", 0), 0u);
        }
    }
}

TEST(PlotPane, DragBeyondThePlotAutoScrollsAndClampsTheHook)
{
    HeadlessEditor ed(200, 100, 200, 100);
    auto* pane = new TestPane(120, 70, 10.0f, 6.0f, 10.0f, 20.0f);
    ed.panel->addComponent(pane);
    ed.input().mouseDown(50, 30);
    ed.input().mouseMove(125, 30, kLButton);  // 25 pixels right of the plot: step 3
    EXPECT_FLOAT_EQ(pane->getScrollX(), 0.03f);
    ed.input().mouseMove(110, 30, kLButton);  // 10 pixels: step 2
    EXPECT_FLOAT_EQ(pane->getScrollX(), 0.05f);
    ed.input().mouseUp(110, 30);
    ASSERT_EQ(pane->log.size(), 4u);
    EXPECT_EQ(pane->log[1], "drag 1.26,3.00") << "the hook sees the last plot column";
    EXPECT_EQ(pane->log[3], "release 1.44,3.00");
}

TEST(PlotPane, LinkedPanesFollowOncePerAxisOfEqualSize)
{
    HeadlessEditor ed(400, 300, 400, 300);
    auto* a = new TestPane(120, 70, 10.0f, 6.0f, 10.0f, 20.0f);
    auto* b = new TestPane(120, 90, 10.0f, 6.0f, 10.0f, 20.0f);  // same width, taller
    auto* c = new TestPane(120, 70, 10.0f, 6.0f, 10.0f, 20.0f);  // same size as a
    auto* d = new TestPane(220, 70, 10.0f, 6.0f, 10.0f, 20.0f);  // wider, same height
    b->setLocation(0, 100);
    c->setLocation(150, 0);
    d->setLocation(150, 100);
    for (TestPane* p : {a, b, c, d})
        ed.panel->addComponent(p);
    // a leads b (twice) and c; b and c lead a back; c leads d.
    a->Subscribe(b);
    a->Subscribe(b);
    a->Subscribe(c);
    b->Subscribe(a);
    c->Subscribe(a);
    c->Subscribe(d);

    ed.input().mouseDown(90, 65);  // a's horizontal zoom: 0.5
    ed.input().mouseUp(90, 65);
    ed.input().mouseDown(110, 54);            // a's vertical zoom: 0.5
    ed.input().mouseMove(110, 59, kLButton);  // 11/12
    ed.input().mouseUp(110, 59);
    for (TestPane* p : {b, c})
        EXPECT_FLOAT_EQ(p->getZoomX(), 0.5f);
    EXPECT_FLOAT_EQ(a->getZoomY(), 11.0f / 12.0f);
    EXPECT_FLOAT_EQ(c->getZoomY(), 11.0f / 12.0f);
    EXPECT_FLOAT_EQ(d->getZoomY(), 11.0f / 12.0f) << "c passed the vertical axis on";
    EXPECT_FLOAT_EQ(b->getZoomY(), 0.0f) << "plots of different height do not share y";
    EXPECT_FLOAT_EQ(d->getZoomX(), 0.0f) << "plots of different width do not share x";

    // A change made in b comes back to a and goes on to c.
    ed.input().mouseDown(70, 100 + 85);  // beside b's thumb
    ed.input().mouseUp(70, 100 + 85);
    const float sx = b->getScrollX();
    EXPECT_GT(sx, 0.0f);
    EXPECT_FLOAT_EQ(a->getScrollX(), sx);
    EXPECT_FLOAT_EQ(c->getScrollX(), sx);

    a->UnSubscribe(d);  // not linked: nothing changes
    a->UnSubscribe(c);
    a->setScroll(0.0f, 0.5f);
    a->SendMessages(a);
    EXPECT_FLOAT_EQ(b->getScrollX(), 0.0f);
    EXPECT_FLOAT_EQ(c->getScrollX(), sx);
}

TEST(PlotPane, PaintsPlotInRealUnitsAndBars)
{
    HeadlessEditor ed(200, 100, 200, 100);
    auto* pane = new TestPane(120, 70, 10.0f, 6.0f, 10.0f, 20.0f);
    pane->setZoom(1.0f, 1.0f);  // the thumbs fill their tracks
    pane->lineY = 3.0f;
    pane->setLocation(10, 5);
    ed.panel->addComponent(pane);
    ed.idle();

    const auto path = std::filesystem::temp_directory_path() / "vyr-plot-pane.png";
    ASSERT_TRUE(ed.window->writePng(path.string()));
    const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(path.string()));
    std::filesystem::remove(path);
    ASSERT_TRUE(image.isValid());
    auto at = [&](int px, int py) { return image.getPixelAt(10 + px, 5 + py); };
    EXPECT_EQ(at(50, 10), juce::Colour(0, 0, 80)) << "background";
    EXPECT_EQ(at(50, 30), juce::Colour(255, 255, 255)) << "y = 3 lies on row 30 of 60";
    EXPECT_EQ(at(40, 65), juce::Colour(200, 200, 0)) << "horizontal thumb";
    EXPECT_EQ(at(110, 20), juce::Colour(200, 200, 0)) << "vertical thumb";
    EXPECT_EQ(at(110, 65), juce::Colour(0, 160, 0)) << "corner";
    EXPECT_EQ(at(95, 65), juce::Colour(255, 0, 255)) << "zoom marker at the end of the zone";
}
