// The panel's painted layout as the artwork and the module panels really
// draw it, page by page and skin by skin: no text cut short, no two texts
// over each other, no text under a widget, no two names of one row run
// together, every name reads as its own control's, every header stands
// above its module's first row, no two frames over each other, every widget
// inside its module's frame, every text's painted strokes readable against
// its ground, and every name printed somewhere. No frame's outline runs
// through a text and no text lies on the keyboard's bed; every kick button
// has a name of its own. And the audit itself sees a widget put over a
// label, beside one or outside its frame.
#include "LayoutAudit.h"
#include "SkinLayout.h"
#include "Vyr7391Panel.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"
#include "EditorPreferences.h"
#include "PlatformWindow.h"
#include "PluginEntry.h"

#include <gtest/gtest.h>

namespace {

using vyr_editor::AuditPage;

VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr double kMinContrast = 4.5;

/// The widgets of an editor opened headless on page All.
std::vector<vyr_editor::AuditedWidget> openEditorWidgets()
{
    drawing::setForceHeadless(true);
    vyr_editor::writePreference("page", Vyr7391vEditor::kPageAll);
    vyr_editor::writePreference("skin", 0);
    CVyr7391v plugin(testHost, &vyr7391vGui());
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    if (!editor.open(nullptr))
        return {};
    auto widgets = vyr_editor::panelWidgets(*editor.getContentPanel());
    editor.close();
    return widgets;
}

const std::vector<vyr_editor::AuditedWidget>& widgets()
{
    static const auto list = openEditorWidgets();
    return list;
}

struct AuditCase
{
    const char* name;
    AuditPage page;
    int skin;
    friend void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.name; }
};

class LayoutAuditTest : public ::testing::TestWithParam<AuditCase>
{};

TEST_P(LayoutAuditTest, EveryNameIsWholeClearReadableAndInsideItsFrame)
{
    ASSERT_GT(widgets().size(), 300u);
    const auto f = vyr_editor::auditLayout(GetParam().skin, GetParam().page, widgets());
    SCOPED_TRACE(vyr_editor::formatFigures("", f));
    EXPECT_EQ(f.truncatedLabels, 0);
    EXPECT_EQ(f.overlappingLabelPairs, 0);
    EXPECT_EQ(f.labelsUnderControl, 0);
    EXPECT_EQ(f.crowdedRowPairs, 0);
    EXPECT_EQ(f.namesNearerOtherControl, 0);
    EXPECT_EQ(f.headersBelowFirstRow, 0);
    EXPECT_EQ(f.overlappingFramePairs, 0);
    EXPECT_EQ(f.controlsOutsideFrame, 0);
    EXPECT_GE(f.lowestPaintedContrast, kMinContrast);
    EXPECT_EQ(f.unplacedLabels, 0);
}

INSTANTIATE_TEST_SUITE_P(PagesAndSkins, LayoutAuditTest,
                         ::testing::Values(AuditCase{"Top0", AuditPage::Top, 0}, AuditCase{"Top1", AuditPage::Top, 1},
                                           AuditCase{"Top2", AuditPage::Top, 2},
                                           AuditCase{"Bottom0", AuditPage::Bottom, 0},
                                           AuditCase{"Bottom1", AuditPage::Bottom, 1},
                                           AuditCase{"Bottom2", AuditPage::Bottom, 2},
                                           AuditCase{"All0", AuditPage::All, 0}, AuditCase{"All1", AuditPage::All, 1},
                                           AuditCase{"All2", AuditPage::All, 2}),
                         [](const auto& c) { return std::string(c.param.name); });

// The outlines are drawn along the edge of each frame's area; a header
// sits on its bar, which covers the outline.
TEST(LayoutAudit, FrameOutlinesAndTheKeyboardBedKeepOffTheTexts)
{
    using namespace editor::artwork;
    const SkinLayout& layout = skinLayout();
    const auto bed = inSkin(Panel::Keyboard, kKeyboardBed).toFloat();
    for (const PlacedText& t : layout.texts)
    {
        EXPECT_FALSE(t.ink.intersects(bed)) << t.text << " lies on the keyboard's bed";
        if (t.role == TextRole::Header)
            continue;
        const auto box = t.ink.getSmallestIntegerContainer();
        for (const PlacedFrame& f : layout.frames)
        {
            const auto& a = f.area;
            int outline = 0;
            const auto part = box.getIntersection(a.getBounds());
            for (int y = part.getY(); y < part.getBottom(); ++y)
                for (int x = part.getX(); x < part.getRight(); ++x)
                    if (a.containsPoint({x, y})
                        && (!a.containsPoint({x - 1, y}) || !a.containsPoint({x + 1, y}) || !a.containsPoint({x, y - 1})
                            || !a.containsPoint({x, y + 1})))
                        ++outline;
            EXPECT_EQ(outline, 0) << "the frame of " << moduleInfo(f.module).header << " runs through " << t.text;
        }
    }
}

// A kick button is a control of its own: it carries a name printed for it
// alone, not one it shares with the jack beside it, and no jack of its
// module carries the same name.
TEST(LayoutAudit, EveryKickButtonHasANameOfItsOwn)
{
    using namespace editor::artwork;
    const SkinLayout& layout = skinLayout();
    int kicks = 0;
    for (const LayoutEntry& kick : panelLayout())
    {
        if (kick.kind != Kind::Kick)
            continue;
        ++kicks;
        SCOPED_TRACE(kick.name);
        const auto rect = widgetRect(kick).translated(0, panelTop(kick.panel)).toFloat();
        const auto name = std::find_if(layout.texts.begin(), layout.texts.end(),
                                       [&](const PlacedText& t) { return t.subject == rect; });
        ASSERT_NE(name, layout.texts.end()) << "no name of its own";
        for (const LayoutEntry& jack : panelLayout())
        {
            const bool isJack = jack.kind == Kind::Input || jack.kind == Kind::Output || jack.kind == Kind::ModInput;
            if (isJack && jack.module == kick.module)
            {
                EXPECT_NE(name->text, jack.label) << "shared with jack " << jack.name;
            }
        }
    }
    EXPECT_GE(kicks, 4);
}

// A widget laid over the first label, one put right beside another label
// (nearer than what it names) and a widget of a module put far from its
// frame are all counted; the page they are not on counts none.
TEST(LayoutAudit, SeesAWidgetOverALabelAndOneOutsideItsFrame)
{
    using editor::artwork::Module;
    using editor::artwork::TextRole;
    auto list = widgets();
    const auto& texts = editor::artwork::skinLayout().texts;
    const auto label = std::find_if(texts.begin(), texts.end(),
                                    [](const auto& t) { return t.role == TextRole::Label && t.ink.getY() < 500.0f; });
    ASSERT_NE(label, texts.end());
    list.push_back({Module::None, label->ink.getSmallestIntegerContainer(), true});
    list.push_back({Module::Osc1, {700, 900, 10, 10}, true});  // on the keyboard panel
    // Half a pixel right of the keyboard panel's last label, nearer than
    // what it names.
    const auto keyboardLabel = std::find_if(texts.rbegin(), texts.rend(), [](const auto& t) {
        return t.role == TextRole::Label && t.module == Module::Keyboard;
    });
    ASSERT_NE(keyboardLabel, texts.rend());
    const auto beside = keyboardLabel->ink.getSmallestIntegerContainer();
    list.push_back({Module::None, {beside.getRight(), beside.getY(), 2, beside.getHeight()}, true});
    // The widget over the first label lies nearer it than its own control, too.
    const auto all = vyr_editor::auditLayout(0, AuditPage::All, list);
    EXPECT_EQ(all.labelsUnderControl, 1);
    EXPECT_EQ(all.namesNearerOtherControl, 2);
    EXPECT_EQ(all.controlsOutsideFrame, 1);
    const auto top = vyr_editor::auditLayout(0, AuditPage::Top, list);
    EXPECT_EQ(top.labelsUnderControl, 1);
    EXPECT_EQ(top.namesNearerOtherControl, 1) << "the keyboard panel lies below page Top";
    EXPECT_EQ(top.controlsOutsideFrame, 0) << "the stray widget lies below page Top";
}

}  // namespace
