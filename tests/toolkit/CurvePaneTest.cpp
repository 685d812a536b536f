// The curve pane: point keys on the grid, the tools on a grid of points,
// undo and redo, and the ignored band, through the headless back end.
#include "ACurvePane.h"
#include "ToolkitFixture.h"

#include <cmath>

using namespace toolkit_test;

namespace {

// 255 grid cells across the x range -1 to 1, so the step is 2/255, about 0.00784.
constexpr int kResolution = 255;

// Counts UpdateParent calls and exposes the protected mouse hooks, which take values in plot units
// rather than pixels.
class TestCurve : public ACurvePane
{
public:
    TestCurve()
        : ACurvePane(nullptr, 256, 100, 0.0f, 0.0f, kBlackCColor, kBlackCColor, kBlackCColor)
    {
        setResolution(kResolution);
        Resize(-1.0f, 1.0f, -1.0f, 1.0f);
    }
    void UpdateParent() override { ++updates; }
    // The gesture hooks in real units, as the plot pane hands them on.
    void press(float x, float y) { _mousePressed(x, y, kLButton); }
    void drag(float x, float y) { _mouseDragged(x, y); }
    void release(float x, float y) { _mouseReleased(x, y); }
    void gesture(float x0, float y0, float x1, float y1)
    {
        press(x0, y0);
        drag(x1, y1);
        release(x1, y1);
    }
    int updates = 0;
};

}  // namespace

TEST(CurvePane, NeighbouringPointsKeepTheirOwnKeys)
{
    TestCurve pane;
    const float step = pane.getStep();
    EXPECT_EQ(pane.getCurve().size(), 1u);
    EXPECT_EQ(pane.undoDepth(), 1u);
    for (int i : {126, 127, 128, 129})
        pane.SetValueAt(pane.xOf(i), float(i) / 1000.0f);
    EXPECT_EQ(pane.indexOf(-0.0039f), 127);
    EXPECT_EQ(pane.indexOf(0.0039f), 128) << "no double-width cell around 0";
    EXPECT_FLOAT_EQ(pane.ValueAt(pane.xOf(127)), 0.127f);
    EXPECT_FLOAT_EQ(pane.ValueAt(pane.xOf(128)), 0.128f);
    EXPECT_FLOAT_EQ(pane.ValueAt(pane.xOf(130)), 0.129f) << "a missing key reads the one below";
    EXPECT_FLOAT_EQ(pane.ValueAt(-1.0f + 3 * step), 0.0f);
}

TEST(CurvePane, ToolsOnAGridOfPoints)
{
    struct Case
    {
        int tool;
        int from, to;  // point indices of press and drag
        float y0, y1;
        std::vector<std::pair<int, float>> expect;  // index, value
    };
    // Each sweep runs from point index from to index to. Free drawing and line interpolate between
    // the press and drag heights, whatever the direction. The sine and square shapes take their
    // amplitude from the drag height: ±0.5 and ±0.4. Noise with a drag height of 0 leaves 0.
    const Case cases[] = {
        {ACurvePane::kFreeDrawing, 10, 14, 0.0f, 0.4f, {{10, 0.0f}, {12, 0.2f}, {14, 0.4f}}},
        {ACurvePane::kLine, 20, 16, 0.5f, -0.3f, {{16, -0.3f}, {18, 0.1f}, {20, 0.5f}}},
        {ACurvePane::kSine, 40, 44, 0.7f, 0.5f, {{40, 0.0f}, {41, 0.5f}, {43, -0.5f}, {44, 0.0f}}},
        {ACurvePane::kSquare, 50, 54, 0.7f, 0.4f, {{50, 0.4f}, {51, 0.4f}, {53, -0.4f}, {54, 0.0f}}},
        {ACurvePane::kNoise, 60, 64, 0.3f, 0.0f, {{60, 0.0f}, {62, 0.0f}, {64, 0.0f}}},
        {ACurvePane::kEraser, 0, 255, 0.0f, 0.0f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool);
        TestCurve pane;
        pane.selectTool(c.tool);
        // Point 100 must keep its 0.9 after every tool except the eraser, which sweeps all 256
        // indices.
        pane.SetValueAt(pane.xOf(100), 0.9f);  // a point outside every sweep but the eraser's
        pane.gesture(pane.xOf(c.from), c.y0, pane.xOf(c.to), c.y1);
        for (const auto& [index, value] : c.expect)
        {
            const auto it = pane.getCurve().find(index);
            ASSERT_NE(it, pane.getCurve().end()) << "point " << index;
            EXPECT_NEAR(it->second, value, 1e-5f) << "point " << index;
        }
        if (c.tool == ACurvePane::kEraser)
        {
            ASSERT_EQ(pane.getCurve().size(), 1u) << "erasing everything leaves the point (0, 0)";
            EXPECT_EQ(pane.getCurve().begin()->second, 0.0f);
        }
        else
            EXPECT_FLOAT_EQ(pane.getCurve().at(100), 0.9f);
    }
}

TEST(CurvePane, NoiseUsesItsOwnGenerator)
{
    // Reseeding and drawing once records the first number after seed 1234. If the pane's noise
    // drew from std::rand, the later draw would differ.
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);
    TestCurve pane;
    pane.selectTool(ACurvePane::kNoise);
    pane.gesture(pane.xOf(10), 0.5f, pane.xOf(30), 0.5f);
    EXPECT_EQ(std::rand(), expected) << "the process-wide generator is left alone";
    int moved = 0;
    for (int i = 10; i <= 30; ++i)
        moved += std::fabs(pane.ValueAt(pane.xOf(i))) > 0.0f ? 1 : 0;
    // More than 10 of the 21 swept points must have moved off 0.
    EXPECT_GT(moved, 10);
}

TEST(CurvePane, UndoRedoAndTheIgnoredBand)
{
    TestCurve pane;
    pane.gesture(pane.xOf(10), 0.2f, pane.xOf(12), 0.2f);
    pane.gesture(pane.xOf(20), 0.4f, pane.xOf(22), 0.4f);
    // The base state plus two gestures gives a depth of 3.
    EXPECT_EQ(pane.undoDepth(), 3u);

    // A press with y in the 0.9 to 1 band is ignored for the whole gesture.
    pane.gesture(pane.xOf(30), 0.95f, pane.xOf(40), 0.3f);  // press in the 0.9..1 band
    EXPECT_EQ(pane.getCurve().count(30), 0u);
    EXPECT_EQ(pane.undoDepth(), 3u) << "an ignored gesture records nothing";

    pane.Undo();
    EXPECT_EQ(pane.getCurve().count(20), 0u);
    EXPECT_EQ(pane.getCurve().count(10), 1u);
    pane.Undo();
    pane.Undo();  // only the base state is left: nothing happens
    EXPECT_EQ(pane.getCurve().size(), 1u);
    pane.Redo();
    EXPECT_EQ(pane.getCurve().count(10), 1u);
    EXPECT_EQ(pane.getCurve().count(20), 0u);
    // A press and release on one point still counts as an edit.
    pane.gesture(pane.xOf(50), 0.1f, pane.xOf(50), 0.1f);  // a new edit drops the redo stack
    const auto before = pane.getCurve();
    const int updates = pane.updates;
    pane.Redo();
    EXPECT_EQ(pane.getCurve(), before);
    // Redo with nothing to redo still calls UpdateParent.
    EXPECT_EQ(pane.updates, updates + 1) << "redo with nothing to redo still updates the parent";

    // Parable: the release records nothing; the closing click records it.
    pane.selectTool(ACurvePane::kParable);
    const std::size_t depth = pane.undoDepth();
    pane.gesture(pane.xOf(60), 0.0f, pane.xOf(70), 0.5f);
    EXPECT_EQ(pane.undoDepth(), depth);
    pane.press(pane.xOf(65), 0.2f);
    pane.release(pane.xOf(65), 0.2f);
    EXPECT_EQ(pane.undoDepth(), depth + 1);
}
