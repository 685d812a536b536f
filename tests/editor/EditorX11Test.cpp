// The editor in a real X11 window on the private display of
// tools/with-display.sh: the plug-in module loaded through its entry point
// opens its editor inside a stand-in host window, synthetic pointer input
// (xdotool) turns a knob and patches a cable, the window shows what the
// headless back end renders, opening, using and closing it 100 times
// while audio renders leaves no thread behind, and the tracking-curve window
// opens from its curve button and takes a line drawn into it.
#include "Frame.h"
#include "PanelLayout.h"
#include "PlatformWindow.h"
#include "PluginHost.h"
#include "Renderer.h"
#include "VYRBigCurveEdit.h"
#include "Vyr7391Panel.h"
#include "Vyr7391SynthPanel.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"
#include "VyrCurveEditWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "HostWindow.h"

namespace {

using editor::artwork::Kind;
using editor::artwork::LayoutEntry;
using editor::artwork::Panel;

constexpr int kWindowWidth = 920;
constexpr int kWindowHeight = 1120;
/// The default page (All at the default height) scrolls the panel by this.
constexpr int kDefaultScroll = 35;
constexpr int kToolbar = 27;
constexpr int kLinearKnobs = 2;

/// A top-level window playing the host's editor window.
struct HostWindow : vyrtest::HostWindow
{
    HostWindow()
        : vyrtest::HostWindow(kWindowWidth, kWindowHeight)
    {}
};

int threadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task"))
    {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    return n;
}

const LayoutEntry& entryFor(Kind kind, int parameter)
{
    for (const LayoutEntry& e : editor::artwork::panelLayout())
        if (e.kind == kind && e.parameter == parameter)
            return e;
    throw std::runtime_error("no such widget");
}

/// Centre of a widget of the synthesizer panel in the window of the default
/// page (the widget's size: w × h).
CPoint centreOf(const LayoutEntry& e, int w, int h)
{
    return CPoint(e.x + w / 2,
                  kToolbar + editor::artwork::panelTop(Panel::Synth) - kToolbar + e.y + h / 2 - kDefaultScroll);
}

bool xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

/// The plug-in module with its editor open in a host window.
struct ModuleEditor : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NE(host.dpy, nullptr) << "run under tools/with-display.sh";
        std::string error;
        plugin = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->start(44100.0, 512);
        plugin->dispatch(effSetEditKnobMode, 0, kLinearKnobs);
    }
    void open()
    {
        ASSERT_NE(plugin->dispatch(effEditOpen, 0, 0, host.handle()), 0);
        idle(10);
        child = host.child();
        ASSERT_NE(child, 0u);
    }
    void idle(int passes)
    {
        for (int i = 0; i < passes; ++i)
        {
            plugin->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    /// Press at from, move to `to` in steps, release, idling in between.
    void drag(CPoint from, CPoint to)
    {
        const std::string w = " --window " + std::to_string(child) + " ";
        ASSERT_TRUE(xdotool("mousemove" + w + std::to_string(from.h) + " " + std::to_string(from.v)))
            << "xdotool is installed by tools/setup.sh";
        idle(3);
        ASSERT_TRUE(xdotool("mousedown 1"));
        idle(3);
        constexpr int kSteps = 6;
        for (int s = 1; s <= kSteps; ++s)
        {
            const int x = from.h + (to.h - from.h) * s / kSteps, y = from.v + (to.v - from.v) * s / kSteps;
            ASSERT_TRUE(xdotool("mousemove" + w + std::to_string(x) + " " + std::to_string(y)));
            idle(2);
        }
        ASSERT_TRUE(xdotool("mouseup 1"));
        idle(5);
    }
    void TearDown() override
    {
        if (plugin != nullptr)
        {
            plugin->dispatch(effEditClose);
            plugin->stop();
        }
    }

    HostWindow host;
    std::unique_ptr<vsthost::HostedPlugin> plugin;
    ::Window child = 0;
};

TEST_F(ModuleEditor, DraggingAKnobChangesItsParameter)
{
    open();
    const LayoutEntry& knob = entryFor(Kind::Knob, 113);  // external input amount, style 0: 47 × 38
    const float before = plugin->getParameter(113);
    const CPoint centre = centreOf(knob, 47, 38);
    drag(centre, CPoint(centre.h, centre.v - 60));
    EXPECT_GT(plugin->getParameter(113), before + 0.05f);
}

vsthost::RenderResult renderNote(vsthost::HostedPlugin& p)
{
    vsthost::RenderOptions options;
    options.seconds = 0.5;
    vsthost::MidiMessage on;
    on.bytes[0] = 0x90;
    on.bytes[1] = 48;
    on.bytes[2] = 100;
    on.size = 3;
    options.midi.push_back(on);
    return vsthost::render(p, options);
}

TEST_F(ModuleEditor, DraggingFromAnOutputToAnInputConnectsThem)
{
    const LayoutEntry& out = entryFor(Kind::Output, 8);  // OSC2 square
    const LayoutEntry& in = entryFor(Kind::Input, 193);  // filter audio 1
    open();
    const float before = plugin->getParameter(193);
    drag(centreOf(out, 19, 19), centreOf(in, 19, 19));
    EXPECT_EQ(plugin->getParameter(193), 8.0f) << "was " << before;
    plugin->dispatch(effEditClose);

    // The patched instrument sounds different from a fresh one.
    std::string error;
    auto fresh = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(fresh, nullptr) << error;
    const vsthost::RenderResult patched = renderNote(*plugin);
    const vsthost::RenderResult plain = renderNote(*fresh);
    ASSERT_TRUE(patched.finite);
    ASSERT_EQ(patched.output.frames(), plain.output.frames());
    double difference = 0.0;
    for (std::size_t c = 0; c < patched.output.channels.size(); ++c)
        for (std::size_t i = 0; i < patched.output.frames(); ++i)
            difference += std::fabs(patched.output.channels[c][i] - plain.output.channels[c][i]);
    EXPECT_GT(difference, 1.0);
}

TEST_F(ModuleEditor, OpenUseAndClose100TimesWhileAudioRenders)
{
    const int threadsBefore = threadCount();
    std::atomic<bool> running{true};
    std::atomic<bool> finite{true};
    std::atomic<long> blocks{0};
    AEffect* effect = plugin->effect();
    std::thread audio([&] {
        constexpr int kFrames = 256;
        std::vector<float> left(kFrames), right(kFrames);
        float* outputs[] = {left.data(), right.data()};
        while (running.load())
        {
            effect->processReplacing(effect, nullptr, outputs, kFrames);
            for (float v : left)
                if (!std::isfinite(v))
                    finite = false;
            ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int round = 0; round < 100 && !HasFatalFailure(); ++round)
    {
        ASSERT_NE(plugin->dispatch(effEditOpen, 0, 0, host.handle()), 0) << round;
        plugin->dispatch(effEditIdle);
        plugin->setParameter(round % 100, 0.01f * static_cast<float>(round));
        plugin->dispatch(effEditIdle);
        plugin->dispatch(effEditClose);
    }
    running = false;
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(threadCount(), threadsBefore);
}

VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

TEST(EditorScreenshot, RealWindowShowsTheHeadlessRendering)
{
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr) << "run under tools/with-display.sh";
    CVyr7391v shown{testHost};
    CVyr7391v headless{testHost};
    Vyr7391vEditor& real = *shown.getVyrEditor();
    ASSERT_TRUE(real.open(host.handle()));
    ASSERT_FALSE(real.getFrame()->isHeadless());
    drawing::setForceHeadless(true);
    Vyr7391vEditor& reference = *headless.getVyrEditor();
    ASSERT_TRUE(reference.open(nullptr));
    drawing::setForceHeadless(false);
    for (int i = 0; i < 10; ++i)
    {
        real.idle();
        reference.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    real.getFrame()->invalidAll();
    real.getFrame()->redraw();
    reference.getFrame()->invalidAll();
    reference.getFrame()->redraw();
    XSync(host.dpy, False);

    ::Window child = host.child();
    ASSERT_NE(child, 0u);
    const juce::Image& expected = reference.getFrame()->getBackBuffer();
    const int w = expected.getWidth(), h = expected.getHeight();
    XImage* shot =
        XGetImage(host.dpy, child, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const unsigned long pixel = XGetPixel(shot, x, y) & 0xffffffu;
            const juce::PixelARGB e = expected.getPixelAt(x, y).getPixelARGB();
            const unsigned long want = (static_cast<unsigned long>(e.getRed()) << 16)
                | (static_cast<unsigned long>(e.getGreen()) << 8) | e.getBlue();
            differing += pixel != want ? 1 : 0;
        }
    XDestroyImage(shot);
    // Lamps may blink between the two pictures; everything else is equal.
    EXPECT_LT(differing, static_cast<long>(w) * h / 200) << differing << " of " << w * h << " pixels differ";
    real.close();
    reference.close();
}

/// The in-process plug-in's editor in a real window, driven by xdotool.
struct RealEditor
{
    RealEditor()
    {
        if (host.dpy == nullptr || !editor().open(host.handle()))
            return;
        pump(5);
        child = host.child();
        synth = dynamic_cast<Vyr7391SynthPanel*>(editor().getContentPanel()->getSynthPanel());
    }
    ~RealEditor()
    {
        if (editor().isOpen())
            editor().close();
    }
    Vyr7391vEditor& editor() { return *plugin.getVyrEditor(); }
    void pump(int passes)
    {
        for (int i = 0; i < passes; ++i)
        {
            editor().idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    bool move(CPoint p, bool held = false)
    {
        const bool ok = xdotool("mousemove --window " + std::to_string(child) + " " + std::to_string(p.h) + " "
                                + std::to_string(p.v));
        pump(held ? 1 : 2);
        return ok;
    }
    bool click(CPoint p)
    {
        const bool ok = move(p) && xdotool("click 1");
        pump(3);
        return ok;
    }
    static CPoint centre(AComponent* c)
    {
        return CPoint(c->getAbsolutePosX(true) + c->getWidth() / 2, c->getAbsolutePosY(true) + c->getHeight() / 2);
    }
    static CPoint at(ScrollablePane* pane, float x, float y)
    {
        CPoint p = pane->real_to_screen(x, y);
        p.h += pane->getAbsolutePosX(true) - pane->getAbsolutePosX(false);
        p.v += pane->getAbsolutePosY(true) - pane->getAbsolutePosY(false);
        return p;
    }

    HostWindow host;
    CVyr7391v plugin{testHost};
    ::Window child = 0;
    Vyr7391SynthPanel* synth = nullptr;
};

TEST(CurveWindowX11, OpensFromItsCurveButtonAndTakesALineDrawnIntoIt)
{
    RealEditor r;
    ASSERT_NE(r.host.dpy, nullptr) << "run under tools/with-display.sh";
    ASSERT_TRUE(r.editor().isOpen());
    ASSERT_FALSE(r.editor().getFrame()->isHeadless());
    ASSERT_NE(r.synth, nullptr);
    ASSERT_NE(r.child, 0u);

    // Open the tracking door, then press curve button 2.
    const CPoint zone(r.synth->getAbsolutePosX(true) + Vyr7391SynthPanel::kTrackingZoneX + 10,
                      r.synth->getAbsolutePosY(true) + Vyr7391SynthPanel::kTrackingZoneY + 10);
    ASSERT_TRUE(r.click(zone)) << "xdotool is installed by tools/setup.sh";
    AComponent* button = nullptr;
    int seen = 0;
    for (AComponent* c : r.synth->trackingComponents())
        if (dynamic_cast<AButton*>(c) != nullptr && seen++ == 2)
            button = c;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    ASSERT_TRUE(r.click(RealEditor::centre(button)));
    VyrCurveEditWindow* window = r.synth->getCurveWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(r.editor().getContentPanel()->getWindow(), window);
    VYRBigCurveEdit* big = window->getEditor();
    EXPECT_EQ(big->getCurrentCurve(), 2);

    // The line tool, then a line from (-0.8, -0.6) to (0.8, 0.6).
    ASSERT_TRUE(r.click(RealEditor::centre(window->getToolButton(ACurvePane::kLine))));
    ASSERT_TRUE(r.move(RealEditor::at(big, -0.8f, -0.6f)));
    ASSERT_TRUE(xdotool("mousedown 1"));
    r.pump(2);
    constexpr int kSteps = 8;
    for (int s = 1; s <= kSteps; ++s)
    {
        const float t = float(s) / float(kSteps);
        ASSERT_TRUE(r.move(RealEditor::at(big, -0.8f + 1.6f * t, -0.6f + 1.2f * t), true));
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    r.pump(5);

    // The plug-in's curve 2 now rises along the line (a pixel is about
    // 0.01 of the range), the others stay flat.
    const float* curve = r.plugin.GetCurve(2);
    auto lineAt = [](int point) { return (-1.0f + 2.0f * float(point) / 255.0f) * 0.75f; };
    for (int point : {26, 60, 127, 128, 190, 228})
    {
        SCOPED_TRACE(point);
        EXPECT_NEAR(curve[point], lineAt(point), 0.03f);
    }
    EXPECT_EQ(r.plugin.GetCurve(0)[127], 0.0f);
    EXPECT_TRUE(window->getUndoButton()->isEnabled());
}

}  // namespace
