// The toolbar and MIDI learn as a user meets them: the real plug-in with
// its editor open in a host window on the private display of
// tools/with-display.sh, over a preset fixture in the test root, driven by
// synthetic pointer input (XTEST). Choosing a preset from the toolbar's
// preset menu loads it; learning controller 74 on a knob (learn button,
// click on the knob, the controller moved, learn button again) makes the
// controller move that knob's parameter. Input waits until the editor
// shows its picture and each press until the pointer rests over it; every
// effect is awaited by polling the plug-in's state with a deadline while
// idling the editor. Nothing depends on how the toolbar's pictures look.
#include "../navigation/NavFixture.h"
#include "AMidiLearnWindow.h"
#include "PanelLayout.h"
#include "Vyr7391Toolbar.h"
#include "Vyr7391Panel.h"
#include "Vyr7391vEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include "HostWindow.h"
#include "PointerInput.h"

namespace {
using namespace navtest;
using editor::artwork::Kind;
using editor::artwork::LayoutEntry;
using editor::artwork::Panel;

constexpr int kWindowWidth = 920;
constexpr int kWindowHeight = 1120;
/// The default page (All at the default height) scrolls the panel by this.
constexpr int kDefaultScroll = 35;
constexpr int kController = 74;
/// The learnt knob: the external input amount (style 0, 47 x 38).
constexpr int kKnobParameter = 113;
constexpr int kKnobWidth = 47, kKnobHeight = 38;
constexpr int kBlock = 256;

/// Centre of knob `parameter` of the synthesizer panel in the editor window.
CPoint knobCentre(int parameter)
{
    for (const LayoutEntry& e : editor::artwork::panelLayout())
        if (e.kind == Kind::Knob && e.parameter == parameter)
            return CPoint(e.x + kKnobWidth / 2,
                          editor::artwork::panelTop(Panel::Synth) + e.y + kKnobHeight / 2 - kDefaultScroll);
    return CPoint(-1, -1);
}

CPoint centreOf(const CRect& r)
{
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class ToolbarInAWindow : public NavFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(host.dpy, nullptr) << "run under tools/with-display.sh";
        NavFixture::SetUp();
        makeStandardTree();
    }

    void TearDown() override
    {
        if (editorOf != nullptr)
            Vyr7391vEditor::of(*editorOf)->close();
        NavFixture::TearDown();
    }

    void open(NavPlugin& p)
    {
        p.setSampleRate(44100.0f);
        p.resume();
        Vyr7391vEditor& editor = *Vyr7391vEditor::of(p);
        ASSERT_TRUE(editor.open(host.handle()));
        editorOf = &p;
        child = host.child();
        ASSERT_NE(child, 0u);
        ASSERT_TRUE(idleUntil([&] { return editor.getFrame()->getPlatformWindow()->isShown(); }))
            << "the editor never drew";
        toolbar = dynamic_cast<Vyr7391Toolbar*>(editor.getToolbarView());
        ASSERT_NE(toolbar, nullptr);
    }

    void idle() { Vyr7391vEditor::of(*editorOf)->idle(); }

    /// Idles the editor until done holds, at most the input deadline.
    bool idleUntil(const std::function<bool()>& done)
    {
        return vyrtest::pumpUntil(done, [this] { idle(); });
    }

    /// Clicks at `where` and idles until `done` holds.
    bool clickUntil(CPoint where, const std::function<bool()>& done)
    {
        return pointer.click(child, where.h, where.v, [this] { idle(); }) && idleUntil(done);
    }

    static std::vector<char> chunkOf(NavPlugin& p)
    {
        void* data = nullptr;
        const VstInt32 size = p.getChunk(&data, false);
        const char* bytes = static_cast<const char*>(data);
        return size > 0 && bytes != nullptr ? std::vector<char>(bytes, bytes + size) : std::vector<char>();
    }

    /// Sends controller 74 at `value` and renders a few blocks (the audio
    /// thread learns and smooths).
    void sendController(NavPlugin& p, int value)
    {
        hostplay::MidiList list;
        list.add(0xB0, kController, value);
        p.processEvents(list.list());
        for (int k = 0; k < 8; ++k)
            p.renderFrames(kBlock);
    }

    vyrtest::HostWindow host{kWindowWidth, kWindowHeight};
    vyrtest::Pointer pointer{host.dpy};
    NavPlugin* editorOf = nullptr;
    ::Window child = 0;
    Vyr7391Toolbar* toolbar = nullptr;
};

TEST_F(ToolbarInAWindow, ChoosingAPresetFromThePresetMenuLoadsIt)
{
    NavPlugin& plugin = newPlugin();
    open(plugin);
    const std::vector<char> before = chunkOf(plugin);
    ASSERT_FALSE(before.empty());

    // P2 from the current sub-bank's menu (the fixture starts in Keys).
    COptionMenu* menu = toolbar->presetMenu();
    ASSERT_NE(menu, nullptr);
    long entry = -1;
    for (long i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == "P2")
            entry = i;
    ASSERT_GE(entry, 0) << "no P2 in the preset menu";
    CFrame* frame = toolbar->getFrame();
    ASSERT_TRUE(clickUntil(centreOf(menu->getFrameRect()), [&] { return frame->isMenuOpen(); }))
        << "the preset menu did not open";
    ASSERT_TRUE(clickUntil(centreOf(frame->menuEntryRect(0, entry)), [&] {
        return plugin.stored(kMarker) == markerOf(0, 0, 2);
    })) << "choosing P2 did not load it";
    EXPECT_FALSE(frame->isMenuOpen());

    // The chunk changed, and it is the one of P2 loaded in another instance.
    const std::vector<char> after = chunkOf(plugin);
    EXPECT_NE(after, before);
    NavPlugin& reference = newPlugin();
    reference.SetIndicePreset(plugin.fCurrentBank, plugin.fCurrentSubBank, plugin.fCurrentPreset);
    ASSERT_EQ(reference.stored(kMarker), markerOf(0, 0, 2));
    EXPECT_EQ(chunkOf(reference), after);
    // The toolbar shows it at its next idle.
    EXPECT_TRUE(
        idleUntil([&] { return toolbar->presetMenu() != nullptr && toolbar->presetMenu()->getCurrent() == entry; }));
}

TEST_F(ToolbarInAWindow, LearningController74OnAKnobMakesItMoveTheKnob)
{
    // Two controller configurations; "live" is the default.
    writeRaw(data / "control" / "live.xml",
             R"(<map name="live" id="5"><map name="map">)"
             R"(<control type="cc" id="7"><entry param="116" min="0" max="1"/></control>)"
             R"(</map></map>)");
    writeRaw(data / "control" / "studio.xml", R"(<map name="studio" id="9"><map name="map"></map></map>)");
    writeRaw(data / "control" / "configurations.props",
             R"(<PROPERTIES><VALUE name="default" val="live"/></PROPERTIES>)");
    NavPlugin& plugin = newPlugin();
    open(plugin);
    ControlMapClient& client = plugin.fControlManager.client;
    ASSERT_EQ(client.getCurrentId(), 5);

    // "studio" chosen from the learn menu becomes the current configuration.
    COptionMenu* learnMenu = toolbar->learnMenu().getMenu();
    ASSERT_NE(learnMenu, nullptr);
    long studio = -1;
    for (long i = LearnMenuSupport::kFirstConfigEntry; i < learnMenu->getNbEntries(); ++i)
        if (learnMenu->getEntry(i)->getTitle() == "studio")
            studio = i;
    ASSERT_GE(studio, 0) << "no \"studio\" in the learn menu";
    CFrame* frame = toolbar->getFrame();
    ASSERT_TRUE(clickUntil(centreOf(learnMenu->getFrameRect()), [&] { return frame->isMenuOpen(); }))
        << "the learn menu did not open";
    ASSERT_TRUE(clickUntil(centreOf(frame->menuEntryRect(0, studio)), [&] { return client.getCurrentId() == 9; }))
        << "choosing \"studio\" did not make it current";
    ASSERT_NE(client.getControlId(kKnobParameter), kController) << "already assigned";

    // The learn button switches learn mode on.
    COnOffButton* learn = toolbar->learnMenu().getButton();
    ASSERT_NE(learn, nullptr);
    const CPoint button = centreOf(learn->getFrameRect());
    ASSERT_TRUE(clickUntil(button, [&] { return client.isLearning(); })) << "learn mode did not start";

    // A click on the knob opens the learn window for its parameter and
    // leaves the knob where it is.
    const float knobBefore = plugin.getParameter(kKnobParameter);
    const CPoint knob = knobCentre(kKnobParameter);
    ASSERT_GE(knob.h, 0);
    ASSERT_TRUE(clickUntil(knob, [&] { return client.getLearntParameter() == kKnobParameter; }))
        << "the knob did not take the learn click";
    EXPECT_EQ(plugin.getParameter(kKnobParameter), knobBefore);
    APanel* synth = Vyr7391vEditor::of(plugin)->getContentPanel()->getSynthPanel();
    const auto learnWindowParameter = [&] {
        auto* window = dynamic_cast<AMidiLearnWindow*>(synth->getWindow());
        return window != nullptr ? window->getPanel()->getParameter() : -1;
    };
    EXPECT_EQ(learnWindowParameter(), kKnobParameter);

    // Controller 74 arrives: the editor's idle makes the assignment.
    sendController(plugin, 64);
    ASSERT_TRUE(idleUntil([&] { return client.getControlId(kKnobParameter) == kController; }))
        << "controller 74 was not assigned";
    EXPECT_EQ(client.getControlType(kKnobParameter), ControlMapInterface::kTypeCC);

    // The learn button again ends learn mode.
    ASSERT_TRUE(clickUntil(button, [&] { return !client.isLearning(); })) << "learn mode did not end";
    EXPECT_EQ(synth->getWindow(), nullptr) << "the learn window stayed open";

    // Now controller 74 turns the knob: all the way up, then down.
    const auto follows = [&](int value, const std::function<bool(float)>& near) {
        for (int k = 0; k < 50; ++k)
        {
            sendController(plugin, value);
            idle();
            if (near(plugin.getParameter(kKnobParameter)))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(follows(127, [](float v) { return v > 0.9f; })) << plugin.getParameter(kKnobParameter);
    EXPECT_TRUE(follows(0, [](float v) { return v < 0.1f; })) << plugin.getParameter(kKnobParameter);
    // The assignment belongs to "studio"; "live" stays as it was.
    EXPECT_FALSE(client.getControlMap("live")->hasEntry(ControlMapInterface::kTypeCC, kController, kKnobParameter));
}
}  // namespace
