// The tracking-curve editors in the editor window on the real plug-in,
// headless: the curve buttons and a double click on the small view open the
// curve window, a gesture drawn with a tool reaches the plug-in's curve and
// the engine's output, the echo reloads both views (at once on the GUI
// thread, at the next idle from another thread), and the small view ages
// the points its generators pass.
#include "AFrame.h"
#include "Artwork.h"
#include "Clock.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "HeadlessWindow.h"
#include "MidiList.h"
#include "PluginEntry.h"
#include "VYRBigCurveEdit.h"
#include "VYRSmallCurveView.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Panel.h"
#include "Vyr7391SynthPanel.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"
#include "VyrCurveEditWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int kPoints = 255;
constexpr int kMixerRightJack = 212;
constexpr float kTracking1Output = 35.0f;
constexpr int kTrack1Smooth = 74;

struct CurveEditors : ::testing::Test
{
    CurveEditors()
    {
        drawing::setForceHeadless(true);
        vyr_editor::writePreference("page", 2);
        vyr_editor::writePreference("windowheight", 1120);
        vyr_editor::writePreference("skin", 0);
    }
    ~CurveEditors() override
    {
        if (editor().isOpen())
            editor().close();
    }
    void open()
    {
        ASSERT_TRUE(editor().open(nullptr));
        synth = dynamic_cast<Vyr7391SynthPanel*>(editor().getContentPanel()->getSynthPanel());
        ASSERT_NE(synth, nullptr);
        ASSERT_NE(synth->getCurveView(), nullptr);
    }
    Vyr7391vEditor& editor() { return *Vyr7391vEditor::of(plugin); }
    HeadlessWindow& mouse() { return *static_cast<HeadlessWindow*>(editor().getFrame()->getPlatformWindow()); }
    void idle(int passes = 1)
    {
        for (int i = 0; i < passes; ++i)
        {
            clock.advance(50);
            editor().idle();
        }
    }
    /// A component's point in the editor window.
    static CPoint inWindow(AComponent* c, int px, int py)
    {
        return CPoint(c->getAbsolutePosX(true) + px, c->getAbsolutePosY(true) + py);
    }
    /// A real point of a plot pane in the editor window.
    static CPoint inWindow(ScrollablePane* pane, float x, float y)
    {
        CPoint p = pane->real_to_screen(x, y);
        p.h += pane->getAbsolutePosX(true) - pane->getAbsolutePosX(false);
        p.v += pane->getAbsolutePosY(true) - pane->getAbsolutePosY(false);
        return p;
    }
    void click(AComponent* c)
    {
        const CPoint p = inWindow(c, c->getWidth() / 2, c->getHeight() / 2);
        mouse().click(p.h, p.v);
    }
    /// Opens the tracking door (its controls are disabled while closed).
    void openTrackingDoor()
    {
        mouse().click(Vyr7391SynthPanel::kTrackingZoneX + 5,
                      Vyr7391vEditor::kToolbarHeight + synth->getY() + Vyr7391SynthPanel::kTrackingZoneY + 5);
        ASSERT_TRUE(synth->getCurveView()->isEnabled());
    }
    AComponent* curveButton(int curve)
    {
        int seen = 0;
        for (AComponent* c : synth->trackingComponents())
            if (auto* b = dynamic_cast<AButton*>(c))
                if (seen++ == curve)
                    return b;
        return nullptr;
    }
    VyrCurveEditWindow* shownWindow()
    {
        return dynamic_cast<VyrCurveEditWindow*>(editor().getContentPanel()->getWindow());
    }
    /// Drags across the big editor from x0 to x1 at real height y.
    void drawAcross(float x0, float x1, float y, int steps = 40)
    {
        VYRBigCurveEdit* big = synth->getCurveWindow()->getEditor();
        const CPoint from = inWindow(big, x0, y);
        mouse().mouseDown(from.h, from.v);
        for (int i = 1; i <= steps; ++i)
        {
            const CPoint p = inWindow(big, x0 + (x1 - x0) * float(i) / float(steps), y);
            mouse().mouseMove(p.h, p.v, kLButton);
        }
        const CPoint to = inWindow(big, x1, y);
        mouse().mouseUp(to.h, to.v);
    }
    std::vector<float> pluginCurve(int curve)
    {
        return std::vector<float>(plugin.GetCurve(curve), plugin.GetCurve(curve) + kPoints);
    }

    drawing::ManualClock clock{1000000};
    CVyr7391v plugin{testHost, &vyr7391vGui()};
    Vyr7391SynthPanel* synth = nullptr;
};

TEST_F(CurveEditors, CurveButtonsOpenTheWindowOnTheirCurveAndTheDoubleClickReopensIt)
{
    open();
    openTrackingDoor();
    for (int curve : {3, 1, 0, 2})
    {
        SCOPED_TRACE(curve);
        click(curveButton(curve));
        VyrCurveEditWindow* window = shownWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window, synth->getCurveWindow());  // created once, kept
        EXPECT_EQ(window->getEditor()->getCurrentCurve(), curve);
        EXPECT_EQ(window->getCurveButton(curve)->getStatus(), 1);
        EXPECT_EQ(window->getRect(), CRect(150, 150 + synth->getY(), 650, 450 + synth->getY()));
        EXPECT_EQ(window->getWidth(), VyrCurveEditWindow::kWidth);

        // The close box hides it; a double click on the small view shows it
        // again on the same curve.
        click(window->getCloseBox());
        EXPECT_EQ(shownWindow(), nullptr);
        clock.advance(1000);
        click(synth->getCurveView());
        clock.advance(100);
        click(synth->getCurveView());
        ASSERT_EQ(shownWindow(), window);
        EXPECT_EQ(window->getEditor()->getCurrentCurve(), curve);
        click(window->getCloseBox());
    }
}

TEST_F(CurveEditors, DoubleClickOnTheSmallViewOpensWithin249Milliseconds)
{
    struct Case
    {
        const char* name;
        bool doorOpen;
        std::int64_t gap;
        bool opens;
    } cases[] = {{"249 ms apart", true, 249, true},
                 {"250 ms apart", true, 250, false},
                 {"at once", true, 0, true},
                 {"under the closed door", false, 10, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        open();
        if (c.doorOpen)
            openTrackingDoor();
        VYRSmallCurveView* view = synth->getCurveView();
        EXPECT_EQ(view->isEnabled(), c.doorOpen);
        clock.advance(1000);
        click(view);
        clock.advance(c.gap);
        click(view);
        EXPECT_EQ(shownWindow() != nullptr, c.opens);
        if (c.opens)
        {
            EXPECT_EQ(shownWindow()->getEditor()->getCurrentCurve(), 0);
        }
        editor().close();
    }
}

TEST_F(CurveEditors, AGestureWritesTheCurveAndTheEchoReloadsBothViews)
{
    open();
    openTrackingDoor();
    click(curveButton(1));
    VyrCurveEditWindow* window = shownWindow();
    ASSERT_NE(window, nullptr);
    VYRBigCurveEdit* big = window->getEditor();
    EXPECT_FALSE(window->getUndoButton()->isEnabled());

    drawAcross(-0.98f, 0.98f, 0.5f);
    const std::vector<float> drawn = pluginCurve(1);
    for (int j = 3; j < kPoints - 3; ++j)
        ASSERT_NEAR(drawn[static_cast<std::size_t>(j)], 0.5f, 0.02f) << "point " << j;
    for (int other : {0, 2, 3})
        for (float v : pluginCurve(other))
            ASSERT_EQ(v, 0.0f);
    // The echo reloaded the big editor (255 points, one per key) and the
    // small view, and the gesture can be undone.
    EXPECT_EQ(big->getCurve().size(), std::size_t(kPoints));
    EXPECT_EQ(big->getCurve(), big->curveMap(1));
    for (int j = 0; j < kPoints; ++j)
        ASSERT_EQ(synth->getCurveView()->getValue(1, j), drawn[static_cast<std::size_t>(j)]);
    EXPECT_TRUE(window->getUndoButton()->isEnabled());

    // The eraser flattens the swept points to 0 and keeps every key.
    click(window->getToolButton(ACurvePane::kEraser));
    drawAcross(-0.5f, 0.5f, 0.0f);
    const std::vector<float> erased = pluginCurve(1);
    EXPECT_EQ(big->getCurve().size(), std::size_t(kPoints));
    EXPECT_EQ(erased[127], 0.0f);
    EXPECT_EQ(erased[100], 0.0f);
    EXPECT_NEAR(erased[20], 0.5f, 0.02f);
    EXPECT_NEAR(erased[230], 0.5f, 0.02f);

    // Undo through its button gives the plug-in the drawn curve back; redo
    // the erased one.
    click(window->getUndoButton());
    EXPECT_EQ(pluginCurve(1), drawn);
    EXPECT_TRUE(window->getRedoButton()->isEnabled());
    click(window->getRedoButton());
    EXPECT_EQ(pluginCurve(1), erased);

    // Switching curves starts a fresh history: undo is off and does nothing.
    click(window->getCurveButton(2));
    EXPECT_EQ(big->getCurrentCurve(), 2);
    EXPECT_EQ(window->getCurveButton(2)->getStatus(), 1);
    EXPECT_EQ(window->getCurveButton(1)->getStatus(), 0);
    EXPECT_FALSE(window->getUndoButton()->isEnabled());
    EXPECT_EQ(big->undoDepth(), 1u);
    big->Undo();
    EXPECT_EQ(pluginCurve(1), erased);
    EXPECT_EQ(pluginCurve(2), std::vector<float>(kPoints, 0.0f));
}

TEST_F(CurveEditors, ACurveSetOnAnotherThreadReachesTheViewsAtTheNextIdle)
{
    open();
    openTrackingDoor();
    click(curveButton(0));
    VYRBigCurveEdit* big = shownWindow()->getEditor();
    drawAcross(-0.9f, 0.0f, -0.4f);
    const std::size_t depth = big->undoDepth();
    ASSERT_EQ(depth, 2u);

    // Curve 0 (edited) and curve 3 (not edited) change from another thread,
    // as a preset loaded on the audio thread would change them.
    std::vector<float> ramp(kPoints);
    for (int j = 0; j < kPoints; ++j)
        ramp[static_cast<std::size_t>(j)] = float(j) / float(kPoints - 1) * 2.0f - 1.0f;
    std::thread other([&] {
        plugin.SetCurve(0, ramp.data());
        plugin.SetCurve(3, ramp.data());
    });
    other.join();
    VYRSmallCurveView* view = synth->getCurveView();
    EXPECT_NE(view->getValue(3, 0), ramp[0]);  // nothing before the idle
    EXPECT_NE(big->ValueAt(-1.0f), ramp[0]);
    idle();
    for (int j = 0; j < kPoints; ++j)
    {
        ASSERT_EQ(view->getValue(0, j), ramp[static_cast<std::size_t>(j)]);
        ASSERT_EQ(view->getValue(3, j), ramp[static_cast<std::size_t>(j)]);
        ASSERT_EQ(big->ValueAt(big->xOf(j)), ramp[static_cast<std::size_t>(j)]);
    }
    EXPECT_EQ(big->curveMap(3).at(0), ramp[0]);
    // The history stays as it was.
    EXPECT_EQ(big->undoDepth(), depth);
}

/// Mean of the right output over the last half of a render.
float renderRightMean(CVyr7391v& plugin, int blocks)
{
    constexpr int kFrames = 512;
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[] = {left.data(), right.data()};
    double sum = 0.0;
    int counted = 0;
    for (int b = 0; b < blocks; ++b)
    {
        plugin.processReplacing(nullptr, outputs, kFrames);
        if (b >= blocks / 2)
            for (float v : right)
            {
                sum += v;
                ++counted;
            }
    }
    return float(sum / counted);
}

TEST_F(CurveEditors, TheEngineFollowsTheDrawnCurve)
{
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    // Tracking generator 1 straight into the output mixer's right input, a
    // held note to run it.
    plugin.setParameter(kMixerRightJack, kTracking1Output);
    plugin.setParameter(kTrack1Smooth, 0.0f);
    vyrtest::MidiList midi;
    midi.add(0x90, 60, 100);
    plugin.processEvents(midi.list());
    const float silent = renderRightMean(plugin, 40);
    EXPECT_NEAR(silent, 0.0f, 1e-4f);

    open();
    openTrackingDoor();
    click(curveButton(0));
    struct Step
    {
        float y;
    } steps[] = {{0.6f}, {-0.6f}, {0.3f}};
    float reference = 0.0f;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.y);
        drawAcross(-1.0f, 1.0f, s.y);
        const float level = renderRightMean(plugin, 40);
        if (reference == 0.0f)
        {
            reference = level / s.y;  // the path's gain, positive
            EXPECT_GT(reference, 0.0f);
            EXPECT_GT(std::fabs(level), 0.01f);
        }
        else
            EXPECT_NEAR(level, reference * s.y, std::fabs(reference * s.y) * 0.05f);
    }
    EXPECT_EQ(plugin.silencedCalls(), 0);
}

/// The interface with positions and running states set by the test.
struct ScriptedPositions : Vyr7391Interface
{
    using Vyr7391Interface::Vyr7391Interface;
    float GetTrackingPos(int, long&) override { return position; }
    bool GetTrackingActif(int curve) override { return curve == 0; }
    float position = 0.0f;
};

TEST_F(CurveEditors, TheSmallViewLightsThePointsItsGeneratorPassed)
{
    struct Case
    {
        const char* name;
        float before, reported;
        std::vector<std::pair<int, int>> lit;  // inclusive ranges of age 0
    } cases[] = {
        {"no direction lights everything", -1.0f, 0.2f, {{0, 254}}},
        {"up from -0.5 to 0.5", -0.5f, 100.5f, {{63, 190}}},
        {"down from 0.5 to -0.5", 0.5f, -100.5f, {{63, 190}}},
        {"standing still", 0.0f, 100.0f, {{127, 127}}},
        {"up through the end", 0.9f, 100.0f - 0.9f, {{241, 254}, {0, 11}}},
        {"down through the start", -0.9f, -100.0f + 0.9f, {{0, 11}, {241, 254}}},
        {"clamped past the end", 0.5f, 102.0f, {{190, 254}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedPositions ii(&plugin);
        VYRSmallCurveView view(&ii, 100, 91);
        view.Resize(-1.0f, 1.0f, -1.0f, 1.0f);
        ii.position = c.before;  // no direction: lights all, sets the previous position
        view.AgeCurve();
        for (int j = 0; j < kPoints; ++j)
            ASSERT_EQ(view.getAge(0, j), 0);
        ii.position = c.reported;  // every point one older, the passed ones 0
        view.AgeCurve();
        for (int j = 0; j < kPoints; ++j)
        {
            bool lit = false;
            for (const auto& r : c.lit)
                lit = lit || (j >= r.first && j <= r.second);
            ASSERT_EQ(view.getAge(0, j), lit ? 0 : 1) << "point " << j;
            ASSERT_EQ(view.getAge(1, j), kPoints) << "a curve that does not run keeps its ages";
        }
    }
}

TEST(CurveColours, AgedColourFadesTowardsTheBackground)
{
    const CColor background{0, 0, 0, 255}, red{255, 0, 0, 255}, white{255, 255, 255, 200};
    EXPECT_EQ(GetAgedCColor(background, red, 0.0f), red);
    EXPECT_EQ(GetAgedCColor(background, red, 1.0f), background);
    EXPECT_EQ(GetAgedCColor(background, white, 0.5f), (CColor{128, 128, 128, 200}));
    EXPECT_EQ(GetAgedCColor(CColor{100, 50, 0, 255}, white, 0.25f), (CColor{217, 204, 192, 200}));
}

}  // namespace
