// The editor window opened headless on the real plug-in, as hosts and users
// meet it: connection menus and choice lists open at their control (below
// the toolbar, whatever the scroll), the tool menu of the curve window at the
// pointer, a move of the window on the screen swings the cables, and a press
// inside a popup that lies over a cable belongs to the popup.
#include "AFrame.h"
#include "AMidiLearnWindow.h"
#include "Clock.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "HeadlessWindow.h"
#include "PanelLayout.h"
#include "PluginEntry.h"
#include "VYRBigCurveEdit.h"
#include "Vyr7391ConnectionManager.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Panel.h"
#include "Vyr7391SynthPanel.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"
#include "VyrCurveEditWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {
using editor::artwork::Kind;
using editor::artwork::LayoutEntry;
using editor::artwork::Panel;

VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int kFullHeight = 1120;
/// Idle passes of the editor's body (it runs at most every 51 ms).
constexpr std::int64_t kPassMs = 60;
/// Tracking Out 1 into Processor In 1: a cable across the middle of the
/// synthesizer panel, under the curve window.
constexpr int kProcessorIn1 = 223;
constexpr float kTrackingOut1 = 35.0f;
/// Env Follow Out into Reverb In: a cable across the top of the panel.
constexpr int kReverbIn = 214;
constexpr float kEnvFollowOut = 25.0f;

const LayoutEntry& jackEntry(Kind kind, int parameter)
{
    for (const LayoutEntry& e : editor::artwork::panelLayout())
        if (e.kind == kind && e.parameter == parameter)
            return e;
    throw std::runtime_error("no such jack");
}

struct EditorPlacement : ::testing::Test
{
    EditorPlacement()
    {
        drawing::setForceHeadless(true);
        vyr_editor::writePreference("page", Vyr7391vEditor::kPageAll);
        vyr_editor::writePreference("windowheight", kFullHeight);
        vyr_editor::writePreference("skin", 0);
    }
    ~EditorPlacement() override
    {
        if (editor().isOpen())
            editor().close();
    }
    void open()
    {
        ASSERT_TRUE(editor().open(nullptr));
        panel = editor().getContentPanel();
        synth = dynamic_cast<Vyr7391SynthPanel*>(panel->getSynthPanel());
        ASSERT_NE(synth, nullptr);
    }
    Vyr7391vEditor& editor() { return *Vyr7391vEditor::of(plugin); }
    HeadlessWindow& window() { return *static_cast<HeadlessWindow*>(editor().getFrame()->getPlatformWindow()); }
    CFrame& frame() { return *editor().getFrame(); }
    void idle(int passes = 1)
    {
        for (int i = 0; i < passes; ++i)
        {
            clock.advance(kPassMs);
            editor().idle();
        }
    }
    /// A root-panel point in the editor window.
    CPoint inWindow(int x, int y) { return CPoint(x + panel->getAbsolutePosX(true), y + panel->getAbsolutePosY(true)); }
    static CPoint inWindow(AComponent* c, int px = 0, int py = 0)
    {
        return CPoint(c->getAbsolutePosX(true) + px, c->getAbsolutePosY(true) + py);
    }
    /// The top-left corner of the open menu in the window.
    CPoint menuCorner()
    {
        const CRect first = frame().menuEntryRect(0, 0);
        return CPoint(first.left, first.top);
    }
    /// Patches the two cables and idles until they hang still.
    void patchAndSettle()
    {
        plugin.setParameter(kProcessorIn1, kTrackingOut1);
        plugin.setParameter(kReverbIn, kEnvFollowOut);
        panel->setFingerActive(false);
        idle(20);
        ASSERT_EQ(panel->cableSet().getCableCount(), 2);
        for (int i = 0; i < 400 && !still(); ++i)
            idle();
        ASSERT_TRUE(still()) << "the cables never came to rest";
    }
    std::vector<CPoint> nodes()
    {
        std::vector<CPoint> out;
        CableSetView& set = panel->cableSet();
        for (int c = 0; c < set.getCableCount(); ++c)
            for (int i = 0; i < Cable::kNodeCount; ++i)
                out.emplace_back(static_cast<int>(std::lround(set.getCable(c)->node(i).x * 100)),
                                 static_cast<int>(std::lround(set.getCable(c)->node(i).y * 100)));
        return out;
    }
    /// The cables moved less than a hundredth of a pixel in one pass.
    bool still()
    {
        const std::vector<CPoint> before = nodes();
        idle();
        return nodes() == before;
    }
    /// The largest distance of a node from where it was, in pixels.
    double largestMove(const std::vector<CPoint>& from)
    {
        const std::vector<CPoint> now = nodes();
        double largest = 0.0;
        for (std::size_t i = 0; i < now.size(); ++i)
            largest = std::max(largest, std::hypot(now[i].h - from[i].h, now[i].v - from[i].v) / 100.0);
        return largest;
    }
    bool anyCableSelected()
    {
        CableSetView& set = panel->cableSet();
        for (int c = 0; c < set.getCableCount(); ++c)
            if (set.getCable(c)->isSelected())
                return true;
        return false;
    }
    /// A root-panel point inside `area` (root-panel coordinates) where a
    /// cable lies, tried on a grid; none when no cable crosses it.
    std::optional<CPoint> cablePointIn(const CRect& area, const std::function<bool(CPoint)>& usable)
    {
        constexpr int kStep = 3;
        for (int y = area.top + kStep; y < area.bottom - kStep; y += kStep)
            for (int x = area.left + kStep; x < area.right - kStep; x += kStep)
                if (panel->getCableAt(x, y) != nullptr && usable(CPoint(x, y)))
                    return CPoint(x, y);
        return std::nullopt;
    }
    /// Opens the tracking door, then the curve window on curve 1.
    VyrCurveEditWindow* openCurveWindow()
    {
        const CPoint zone =
            inWindow(Vyr7391SynthPanel::kTrackingZoneX + 5, synth->getY() + Vyr7391SynthPanel::kTrackingZoneY + 5);
        window().click(zone.h, zone.v);
        int seen = 0;
        for (AComponent* c : synth->trackingComponents())
            if (dynamic_cast<AButton*>(c) != nullptr && seen++ == 1)
            {
                const CPoint p = inWindow(c, c->getWidth() / 2, c->getHeight() / 2);
                window().click(p.h, p.v);
            }
        return dynamic_cast<VyrCurveEditWindow*>(panel->getWindow());
    }

    drawing::ManualClock clock{1000000};
    CVyr7391v plugin{testHost, &vyr7391vGui()};
    Vyr7391Panel* panel = nullptr;
    Vyr7391SynthPanel* synth = nullptr;
};

// ---------------------------------------------------------------- menus

struct JackCase
{
    const char* name;
    Kind kind;
    int parameter;  // input parameter or output identifier
    int page;
};

class ConnectionMenus : public EditorPlacement, public ::testing::WithParamInterface<JackCase>
{};

TEST_P(ConnectionMenus, OpenJustBelowTheirJack)
{
    const JackCase& c = GetParam();
    vyr_editor::writePreference("page", c.page);
    open();
    const LayoutEntry& e = jackEntry(c.kind, c.parameter);
    const int panelTop = editor::artwork::panelTop(e.panel) - Vyr7391vEditor::kToolbarHeight;
    Vyr7391ConnectionManager* manager = editor().getConnectionManager();
    ACable* jack = c.kind == Kind::Input
        ? static_cast<ACable*>(manager->getInputConnectorAt(e.x + 5, panelTop + e.y + 5))
        : manager->getOutputConnectorAt(e.x + 5, panelTop + e.y + 5);
    ASSERT_NE(jack, nullptr);
    const CPoint corner = inWindow(jack);
    ASSERT_GT(corner.v, Vyr7391vEditor::kToolbarHeight) << "the jack is in view";

    window().click(corner.h + jack->getWidth() / 2, corner.v + jack->getHeight() / 2, kRButton);
    ASSERT_TRUE(frame().isMenuOpen());
    EXPECT_EQ(menuCorner(), CPoint(corner.h, corner.v + jack->getWidth()));
}

INSTANTIATE_TEST_SUITE_P(
    Jacks, ConnectionMenus,
    ::testing::Values(JackCase{"FilterAudio1OnPageAll", Kind::Input, 193, Vyr7391vEditor::kPageAll},
                      JackCase{"EnvFollowOutOnPageAll", Kind::Output, 25, Vyr7391vEditor::kPageAll},
                      JackCase{"ProcessorIn1OnPageTop", Kind::Input, kProcessorIn1, Vyr7391vEditor::kPageTop},
                      JackCase{"AROutOnPageTop", Kind::Output, 17, Vyr7391vEditor::kPageTop},
                      JackCase{"SequencerStepOnPageBottom", Kind::Input, 249, Vyr7391vEditor::kPageBottom},
                      JackCase{"LfoSineOnPageBottom", Kind::Output, 39, Vyr7391vEditor::kPageBottom}),
    [](const ::testing::TestParamInfo<JackCase>& jack) { return std::string(jack.param.name); });

TEST_F(EditorPlacement, TheLearnWindowsControllerListOpensAtTheList)
{
    open();
    editor().getInterface()->openLearnWindow(synth, CPoint(300, 200), 40);
    auto* learn = dynamic_cast<AMidiLearnWindow*>(synth->getWindow());
    ASSERT_NE(learn, nullptr);
    AChoice* list = learn->getPanel()->controllerList();
    ASSERT_NE(list, nullptr);
    const CPoint corner = inWindow(list);
    window().click(corner.h + list->getWidth() / 2, corner.v + list->getHeight() / 2);
    ASSERT_TRUE(frame().isMenuOpen());
    EXPECT_EQ(menuCorner(), corner);
}

// Page All at full height shows the panel unscrolled, page Top scrolled.
class ToolMenus : public EditorPlacement, public ::testing::WithParamInterface<int>
{};

TEST_P(ToolMenus, TheCurveWindowsToolMenuOpensAtThePointer)
{
    vyr_editor::writePreference("page", GetParam());
    open();
    VyrCurveEditWindow* curves = openCurveWindow();
    ASSERT_NE(curves, nullptr);
    VYRBigCurveEdit* big = curves->getEditor();
    const CPoint centre = big->real_to_screen(0.0f, 0.0f);
    const CPoint at = inWindow(centre.h, centre.v);
    window().click(at.h, at.v, kRButton);
    ASSERT_TRUE(frame().isMenuOpen());
    EXPECT_EQ(menuCorner(), at);
}

INSTANTIATE_TEST_SUITE_P(Pages, ToolMenus, ::testing::Values(Vyr7391vEditor::kPageAll, Vyr7391vEditor::kPageTop));

// ---------------------------------------------------------------- the window's position

TEST_F(EditorPlacement, MovingTheWindowOnTheScreenSwingsTheCablesThenTheySettle)
{
    open();
    patchAndSettle();
    const std::vector<CPoint> rest = nodes();

    // 300 pixels to the right: the cables lag behind, 4 pixels at most.
    window().moveTo(300, 0);
    idle();
    const double swing = largestMove(rest);
    EXPECT_GT(swing, 2.0);
    EXPECT_LE(swing, 4.5);
    for (int i = 0; i < 400 && !still(); ++i)
        idle();
    EXPECT_LT(largestMove(rest), 0.05) << "the cables came back to rest where they hung";

    // Standing still swings nothing; 8 pixels up swings them 2 down.
    idle(3);
    const std::vector<CPoint> moved = nodes();
    window().moveTo(300, -8);
    idle();
    EXPECT_GT(largestMove(moved), 1.0);
}

// ---------------------------------------------------------------- popups over cables

TEST_F(EditorPlacement, AStrokeInTheCurveWindowOverACableDrawsAndLeavesTheCableAlone)
{
    open();
    patchAndSettle();
    VyrCurveEditWindow* curves = openCurveWindow();
    ASSERT_NE(curves, nullptr);
    VYRBigCurveEdit* big = curves->getEditor();
    const CPoint topLeft = big->real_to_screen(-0.9f, 0.9f), bottomRight = big->real_to_screen(0.9f, -0.9f);
    const std::optional<CPoint> start =
        cablePointIn(CRect(topLeft.h, topLeft.v, bottomRight.h, bottomRight.v), [](CPoint) { return true; });
    ASSERT_TRUE(start.has_value()) << "no cable lies under the curve editor";
    const float before = plugin.GetCurve(1)[0];

    // A stroke from the cable's point to the right.
    const CPoint from = inWindow(start->h, start->v);
    window().mouseDown(from.h, from.v);
    for (int dx = 4; dx <= 80; dx += 4)
        window().mouseMove(from.h + dx, from.v, kLButton);
    window().mouseUp(from.h + 80, from.v);

    EXPECT_FALSE(anyCableSelected());
    const float* curve = plugin.GetCurve(1);
    EXPECT_TRUE(std::any_of(curve, curve + plugin.GetNbPointPerCurve(), [&](float v) { return v != before; }))
        << "the stroke drew nothing";
    EXPECT_TRUE(curves->getUndoButton()->isEnabled());
}

TEST_F(EditorPlacement, APressInTheLearnWindowOverACableGoesToTheWindow)
{
    open();
    patchAndSettle();
    // Over the middle of the panel, where the cables cross.
    editor().getInterface()->openLearnWindow(synth, CPoint(380, 240), 40);
    auto* learn = dynamic_cast<AMidiLearnWindow*>(synth->getWindow());
    ASSERT_NE(learn, nullptr);
    const std::optional<CPoint> spot = cablePointIn(learn->getRect(), [](CPoint) { return true; });
    ASSERT_TRUE(spot.has_value()) << "no cable lies under the learn window";

    const CPoint at = inWindow(spot->h, spot->v);
    window().click(at.h, at.v);
    EXPECT_FALSE(anyCableSelected());
    EXPECT_EQ(panel->getFocusChild(), learn) << "the window took the press";
}
}  // namespace
