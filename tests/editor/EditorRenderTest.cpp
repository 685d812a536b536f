// The whole editor window rendered headless with the diagnostic artwork
// (every frame of every picture one flat colour of its own): every widget of
// the three module panels sits at its rectangle of the layout table, and the
// knobs and switches show one of their own frames there; the toolbar's
// controls and the MIDI-learn window show their own pictures.
#include "AFrame.h"
#include "Artwork.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "PanelLayout.h"
#include "ParameterBinding.h"
#include "PlatformWindow.h"
#include "PluginEntry.h"
#include "Vyr7391Interface.h"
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

/// Widgets each panel adds after its table: the small curve view and the two
/// door zones; none; the on-screen keyboard and the about zone.
int extrasOf(Panel panel)
{
    return panel == Panel::Synth ? 3 : panel == Panel::Keyboard ? 2 : 0;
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
        Vyr7391vEditor::of(plugin)->close();
        BitmapManager::forgetAll();
        editor::artwork::registerArtwork(editor::artwork::Mode::Panel);
    }
    CVyr7391v plugin{testHost, &vyr7391vGui()};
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
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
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

namespace {

struct Probe
{
    const char* control;
    int bitmap, frames;
    int x, y;  ///< a point of the control where no text is drawn
};

// The toolbar's controls, probed at their centres; the name fields and the
// menus that show a text near their top-left corner.
const Probe kToolbarProbes[] = {
    {"save", 129, 2, 18, 12},      {"save as", 130, 1, 52, 12},       {"bank menu", 132, 1, 85, 11},
    {"bank name", 134, 1, 92, 5},  {"sub-bank name", 134, 1, 193, 5}, {"preset name", 134, 1, 294, 5},
    {"previous", 147, 2, 393, 7},  {"next", 146, 2, 393, 15},         {"import", 139, 2, 428, 12},
    {"export", 140, 1, 459, 12},   {"channel", 134, 1, 509, 5},       {"lamp", 148, 2, 542, 12},
    {"polyphony", 134, 1, 577, 5}, {"skin", 134, 1, 629, 5},          {"sound map", 202, 2, 680, 12},
    {"cables", 149, 2, 718, 12},   {"learn", 99102, 2, 752, 12},      {"learn menu", 99100, 1, 775, 12},
    {"page top", 150, 2, 804, 12}, {"page bottom", 151, 2, 842, 12},  {"page all", 152, 2, 879, 12},
    {"smaller", 201, 2, 908, 5},   {"larger", 200, 2, 908, 16},
};

TEST_F(EditorRender, ToolbarControlsShowTheirPictures)
{
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    ASSERT_TRUE(editor.open(nullptr));
    editor.getFrame()->redraw();
    const juce::Image& image = editor.getFrame()->getBackBuffer();
    for (const Probe& p : kToolbarProbes)
    {
        SCOPED_TRACE(p.control);
        EXPECT_TRUE(showsAFrameOf(image, p.x, p.y, p.bitmap, p.frames));
    }
}

// The learn window opened on the synthesizer panel draws its background,
// close box, unassign button, NRPN box, list and both range sliders (track
// and handle) from their pictures.
TEST_F(EditorRender, LearnWindowShowsItsPictures)
{
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    ASSERT_TRUE(editor.open(nullptr));
    APanel* panel = editor.getContentPanel()->getSynthPanel();
    editor.getInterface()->openLearnWindow(panel, CPoint(100, 100), 40);
    AWindow* window = panel->getWindow();
    ASSERT_NE(window, nullptr);
    editor.getFrame()->redraw();
    const juce::Image& image = editor.getFrame()->getBackBuffer();
    const int wx = window->getAbsolutePosX(true), wy = window->getAbsolutePosY(true);
    const Probe probes[] = {
        {"title row", 99005, 1, 200, 8},  {"left margin", 99005, 1, 2, 60}, {"close box", 99004, 1, 270, 8},
        {"unassign", 99002, 2, 169, 54},  {"NRPN box", 99003, 2, 18, 72},   {"list", 99006, 1, 14, 86},
        {"min track", 99001, 1, 213, 75}, {"max track", 99001, 1, 243, 75},
    };
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(p.control);
        EXPECT_TRUE(showsAFrameOf(image, wx + p.x, wy + p.y, p.bitmap, p.frames));
    }
    // Each slider's handle lies somewhere along its track.
    for (int sliderX : {212, 242})
    {
        bool handle = false;
        for (int y = 44; y < 105 && !handle; ++y)
            handle = showsAFrameOf(image, wx + sliderX + 10, wy + y, 99000, 1);
        EXPECT_TRUE(handle) << sliderX;
    }
}

}  // namespace
