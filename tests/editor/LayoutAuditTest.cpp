// The panel's painted layout as the artwork and the module panels really
// draw it, page by page and skin by skin: no text cut short, no two texts
// over each other, no text under a widget, no two frames over each other,
// every widget inside its module's frame, every text readable against its
// ground, and every name printed somewhere. No frame's outline runs
// through a text and no text lies on the keyboard's bed. And the audit
// itself sees a widget put over a label or outside its frame.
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
    EXPECT_EQ(f.overlappingFramePairs, 0);
    EXPECT_EQ(f.controlsOutsideFrame, 0);
    EXPECT_GE(f.lowestTextContrast, kMinContrast);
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

// A widget laid over the first label and a widget of a module put far from
// its frame are both counted; the page they are not on counts neither.
TEST(LayoutAudit, SeesAWidgetOverALabelAndOneOutsideItsFrame)
{
    using editor::artwork::Module;
    using editor::artwork::TextRole;
    auto list = widgets();
    const auto& texts = editor::artwork::skinLayout().texts;
    const auto label = std::find_if(texts.begin(), texts.end(),
                                    [](const auto& t) { return t.role == TextRole::Label && t.ink.getY() < 500.0f; });
    ASSERT_NE(label, texts.end());
    list.push_back({Module::None, label->ink.getSmallestIntegerContainer()});
    list.push_back({Module::Osc1, {700, 900, 10, 10}});  // on the keyboard panel
    const auto all = vyr_editor::auditLayout(0, AuditPage::All, list);
    EXPECT_EQ(all.labelsUnderControl, 1);
    EXPECT_EQ(all.controlsOutsideFrame, 1);
    const auto top = vyr_editor::auditLayout(0, AuditPage::Top, list);
    EXPECT_EQ(top.labelsUnderControl, 1);
    EXPECT_EQ(top.controlsOutsideFrame, 0) << "the stray widget lies below page Top";
}

}  // namespace
