// The whole editor window rendered headless with the diagnostic artwork
// (every frame of every picture one flat colour of its own): every widget of
// the three module panels sits at its rectangle of the layout table, and the
// knobs and switches show one of their own frames there.
#include "AFrame.h"
#include "Artwork.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "PanelLayout.h"
#include "ParameterBinding.h"
#include "PlatformWindow.h"
#include "Vyr7391Panel.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using editor::artwork::Group;
using editor::artwork::Kind;
using editor::artwork::Panel;

VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

/// The filmstrip of each knob style and of each switch style.
const std::map<int, int> kKnobStrips = {{0, 3001}, {1, 3002}, {2, 3003}, {3, 3004},
                                        {4, 3007}, {5, 3008}, {6, 3009}, {7, 4014}};
const std::map<int, int> kSwitchStrips = {{0, 4011}, {1, 4100}, {2, 4101}, {3, 4014},  {4, 4018},  {5, 4019}, {6, 4020},
                                          {7, 4021}, {8, 4022}, {9, 4023}, {10, 4024}, {11, 4025}, {12, 4026}};

/// Widgets each panel adds after its table: the two door zones; none; the
/// on-screen keyboard and the about zone.
int extrasOf(Panel panel)
{
    return panel == Panel::Synth || panel == Panel::Keyboard ? 2 : 0;
}

struct EditorRender : ::testing::Test
{
    EditorRender()
    {
        drawing::setForceHeadless(true);
        editor::artwork::registerArtwork(editor::artwork::Mode::Diagnostic);
        BitmapManager::forgetAll();
        vyr_editor::writePreference("page", 2);
        vyr_editor::writePreference("windowheight", 1120);
        vyr_editor::writePreference("skin", 0);
    }
    ~EditorRender() override
    {
        plugin.getVyrEditor()->close();
        BitmapManager::forgetAll();
        editor::artwork::registerArtwork(editor::artwork::Mode::Panel);
    }
    CVyr7391v plugin{testHost};
};

bool showsAFrameOf(const juce::Image& image, int x, int y, int strip, int frames)
{
    const juce::Colour c = image.getPixelAt(x, y);
    for (int f = 0; f < frames; ++f)
        if (editor::artwork::diagnosticColour(strip, f).getARGB() == c.withAlpha(1.0f).getARGB())
            return true;
    return false;
}

TEST_F(EditorRender, EveryWidgetSitsAtItsRectangle)
{
    Vyr7391vEditor& editor = *plugin.getVyrEditor();
    ASSERT_TRUE(editor.open(nullptr));
    ASSERT_EQ(editor.getToolkitFrame()->getScrollOffset(), 0);  // the whole panel shows
    editor.getFrame()->redraw();
    const std::string png = ::testing::TempDir() + "editor-window.png";
    ASSERT_TRUE(editor.getFrame()->writePng(png));
    const juce::Image& image = editor.getFrame()->getBackBuffer();
    ASSERT_EQ(image.getWidth(), 920);
    ASSERT_EQ(image.getHeight(), 1120);

    // The skin fills the toolbar strip and the panel around the widgets.
    const juce::Colour skin = editor::artwork::diagnosticColour(1000, 0);
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), skin.getARGB());
    EXPECT_EQ(image.getPixelAt(2, 1110).getARGB(), skin.getARGB());

    Vyr7391Panel* content = editor.getContentPanel();
    const struct
    {
        Panel panel;
        APanel* widgets;
    } panels[] = {{Panel::Synth, content->getSynthPanel()},
                  {Panel::Sequencer, content->getSequencerPanel()},
                  {Panel::Keyboard, content->getKeyboardPanel()}};
    int probed = 0;
    for (const auto& p : panels)
    {
        const auto entries = editor::artwork::panelEntries(p.panel);
        SCOPED_TRACE(static_cast<int>(p.panel));
        const auto& children = p.widgets->getComponents();
        ASSERT_EQ(children.size(), entries.size() + static_cast<std::size_t>(extrasOf(p.panel)));
        const int top = Vyr7391vEditor::kToolbarHeight + p.widgets->getY();
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries[i];
            SCOPED_TRACE(e.name);
            const CRect r = children[i]->getRect();
            EXPECT_EQ(r.left, e.x);
            EXPECT_EQ(r.top, e.y);
            EXPECT_GT(r.width(), 0);
            EXPECT_LE(r.right, p.widgets->getWidth());
            EXPECT_LE(r.bottom, p.widgets->getHeight());
            const bool underDoor = e.group == Group::EffectsDoor || e.group == Group::TrackingDoor;
            const int cx = (r.left + r.right) / 2, cy = top + (r.top + r.bottom) / 2;
            if (e.kind == Kind::Knob && !underDoor)
            {
                EXPECT_TRUE(showsAFrameOf(image, cx, cy, kKnobStrips.at(e.style), e.style == 7 ? 2 : 64));
                ++probed;
            }
            else if ((e.kind == Kind::Switch || e.kind == Kind::Kick) && !underDoor)
            {
                EXPECT_TRUE(showsAFrameOf(image, cx, cy, kSwitchStrips.at(e.style), 2));
                ++probed;
            }
        }
    }
    EXPECT_GE(probed, 20);
}

}  // namespace
