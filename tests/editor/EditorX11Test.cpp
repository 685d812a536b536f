// The editor in a real X11 window on the private display of
// tools/with-display.sh: the plug-in module loaded through its entry point
// opens its editor inside a stand-in host window, synthetic pointer input
// (XTEST) turns a knob and patches a cable, the window shows what the
// headless back end renders, opening, using and closing it 100 times
// while audio renders leaves no thread behind, the tracking-curve window
// opens from its curve button and takes a line drawn into it, moving the
// host's window swings the cables, a host that destroys its window before
// it closes the editor lives on, the command-line host closes editor and
// plug-in when the window manager closes its window, and a reopen touches no
// fresh memory for its pictures.
//
// Every wait polls the plug-in's state with a deadline while idling the
// editor; input is sent once the window shows its picture, and each press
// only once the pointer rests over the window.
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
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "HostWindow.h"
#include "PluginEntry.h"
#include "PointerInput.h"
#include "ScriptedHost.h"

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
constexpr int kBytesPerPixel = 4;
/// How long threads that work for the plug-in may take to end on a busy
/// machine.
constexpr auto kThreadsSettle = std::chrono::seconds(30);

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
    /// Opens the editor and idles it until its picture shows.
    void open()
    {
        ASSERT_NE(plugin->dispatch(effEditOpen, 0, 0, host.handle()), 0);
        child = host.child();
        ASSERT_NE(child, 0u);
        ASSERT_TRUE(idleUntil([this] { return vyrtest::showsPicture(host.dpy, child); })) << "the editor never drew";
    }
    void idle() { plugin->dispatch(effEditIdle); }
    bool idleUntil(const std::function<bool()>& done)
    {
        return vyrtest::pumpUntil(done, [this] { idle(); });
    }
    void drag(CPoint from, CPoint to)
    {
        ASSERT_TRUE(pointer.drag(child, from.h, from.v, to.h, to.v, [this] { idle(); }))
            << "the pointer did not reach the editor";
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
    vyrtest::Pointer pointer{host.dpy};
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
    EXPECT_TRUE(idleUntil([&] { return plugin->getParameter(113) > before + 0.05f; }))
        << before << " -> " << plugin->getParameter(113);
}

/// Minor page faults of the process so far: pages it touched for the first
/// time.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/// Whether window shows its last pixel drawn (the editor presents its whole
/// first picture at once). One pixel is read, so the test's own memory
/// stays as it was.
bool lastPixelDrawn(Display* dpy, ::Window window)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, window, &a) || a.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(dpy, window, a.width - 1, a.height - 1, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const bool drawn = (XGetPixel(image, 0, 0) & 0xffffffu) != 0;
    XDestroyImage(image);
    return drawn;
}

// An open reuses the pictures the previous open made (the back buffer and
// the offscreen layers; the window takes its picture straight from the back
// buffer) whatever the host did in between. Here it gives every free page of
// its heap back to the system between two opens (malloc_trim), the most a
// host can do to memory the editor let go: pictures made anew would touch
// all their pages again, a thousand for the back buffer alone.
TEST_F(ModuleEditor, AReopenTouchesNoFreshMemoryForItsPicturesWhateverTheHostFreedBetween)
{
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator hands every allocation fresh memory (its quarantine): no count of "
                    "pages means anything there";
#endif
    auto openDrawn = [this] {
        ASSERT_NE(plugin->dispatch(effEditOpen, 0, 0, host.handle()), 0);
        child = host.child();
        ASSERT_TRUE(idleUntil([this] { return lastPixelDrawn(host.dpy, child); })) << "the editor never drew";
    };
    openDrawn();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(host.dpy, child, &a));
    const long picturePages = static_cast<long>(a.width) * a.height * kBytesPerPixel / sysconf(_SC_PAGESIZE);
    plugin->dispatch(effEditClose);

    malloc_trim(0);
    const long before = pageFaults();
    openDrawn();
    EXPECT_LT(pageFaults() - before, picturePages) << "the reopen made its pictures anew";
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
    ASSERT_TRUE(idleUntil([&] { return plugin->getParameter(193) == 8.0f; }))
        << "was " << before << ", now " << plugin->getParameter(193);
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
    // A thread the opens set going (a preset read the parameters asked for)
    // may still be ending; one an open left behind never does.
    const auto until = std::chrono::steady_clock::now() + kThreadsSettle;
    while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
    CVyr7391v shown{testHost, &vyr7391vGui()};
    CVyr7391v headless{testHost, &vyr7391vGui()};
    Vyr7391vEditor& real = *Vyr7391vEditor::of(shown);
    ASSERT_TRUE(real.open(host.handle()));
    ASSERT_FALSE(real.getFrame()->isHeadless());
    drawing::setForceHeadless(true);
    Vyr7391vEditor& reference = *Vyr7391vEditor::of(headless);
    ASSERT_TRUE(reference.open(nullptr));
    drawing::setForceHeadless(false);
    ASSERT_TRUE(vyrtest::pumpUntil([&] { return real.getFrame()->getPlatformWindow()->isShown(); },
                                   [&] {
                                       real.idle();
                                       reference.idle();
                                   }));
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

/// The in-process plug-in's editor in a real window, driven by XTEST.
struct RealEditor
{
    RealEditor()
    {
        if (host.dpy == nullptr || !editor().open(host.handle()))
            return;
        child = host.child();
        synth = dynamic_cast<Vyr7391SynthPanel*>(editor().getContentPanel()->getSynthPanel());
        shown = pumpUntil([this] { return editor().getFrame()->getPlatformWindow()->isShown(); });
    }
    ~RealEditor()
    {
        if (editor().isOpen())
            editor().close();
    }
    Vyr7391vEditor& editor() { return *Vyr7391vEditor::of(plugin); }
    /// Idles the editor until done holds (at most the input deadline).
    bool pumpUntil(const std::function<bool()>& done)
    {
        return vyrtest::pumpUntil(done, [this] { editor().idle(); });
    }
    bool move(CPoint p)
    {
        return pointer.moveTo(child, p.h, p.v, [this] { editor().idle(); });
    }
    bool click(CPoint p)
    {
        return pointer.click(child, p.h, p.v, [this] { editor().idle(); });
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
    vyrtest::Pointer pointer{host.dpy};
    CVyr7391v plugin{testHost, &vyr7391vGui()};
    ::Window child = 0;
    Vyr7391SynthPanel* synth = nullptr;
    bool shown = false;
};

TEST(CurveWindowX11, OpensFromItsCurveButtonAndTakesALineDrawnIntoIt)
{
    RealEditor r;
    ASSERT_NE(r.host.dpy, nullptr) << "run under tools/with-display.sh";
    ASSERT_TRUE(r.editor().isOpen());
    ASSERT_FALSE(r.editor().getFrame()->isHeadless());
    ASSERT_TRUE(r.shown) << "the editor never drew";
    ASSERT_NE(r.synth, nullptr);
    ASSERT_NE(r.child, 0u);

    // Open the tracking door, then press curve button 2.
    const CPoint zone(r.synth->getAbsolutePosX(true) + Vyr7391SynthPanel::kTrackingZoneX + 10,
                      r.synth->getAbsolutePosY(true) + Vyr7391SynthPanel::kTrackingZoneY + 10);
    AComponent* button = nullptr;
    int seen = 0;
    for (AComponent* c : r.synth->trackingComponents())
        if (dynamic_cast<AButton*>(c) != nullptr && seen++ == 2)
            button = c;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(r.click(zone));
    ASSERT_TRUE(r.pumpUntil([&] { return button->isEnabled(); })) << "the tracking door did not open";
    ASSERT_TRUE(r.click(RealEditor::centre(button)));
    ASSERT_TRUE(r.pumpUntil([&] { return r.synth->getCurveWindow() != nullptr; })) << "no curve window";
    VyrCurveEditWindow* window = r.synth->getCurveWindow();
    ASSERT_EQ(r.editor().getContentPanel()->getWindow(), window);
    VYRBigCurveEdit* big = window->getEditor();
    EXPECT_EQ(big->getCurrentCurve(), 2);

    // The line tool, then a line from (-0.8, -0.6) to (0.8, 0.6).
    ASSERT_TRUE(r.click(RealEditor::centre(window->getToolButton(ACurvePane::kLine))));
    ASSERT_TRUE(r.pumpUntil([&] { return window->getToolButton(ACurvePane::kLine)->getStatus() == 1; }))
        << "the line tool was not chosen";
    const CPoint from = RealEditor::at(big, -0.8f, -0.6f), to = RealEditor::at(big, 0.8f, 0.6f);
    ASSERT_TRUE(r.pointer.drag(
        r.child, from.h, from.v, to.h, to.v, [&] { r.editor().idle(); }, 8));

    // The plug-in's curve 2 now rises along the line (a pixel is about
    // 0.01 of the range), the others stay flat.
    const float* curve = r.plugin.GetCurve(2);
    auto lineAt = [](int point) { return (-1.0f + 2.0f * float(point) / 255.0f) * 0.75f; };
    ASSERT_TRUE(r.pumpUntil([&] { return std::fabs(curve[228] - lineAt(228)) < 0.03f; })) << "no line drawn";
    for (int point : {26, 60, 127, 128, 190, 228})
    {
        SCOPED_TRACE(point);
        EXPECT_NEAR(curve[point], lineAt(point), 0.03f);
    }
    EXPECT_EQ(r.plugin.GetCurve(0)[127], 0.0f);
    EXPECT_TRUE(window->getUndoButton()->isEnabled());
}

// ---------------------------------------------------------------- the window moves

/// Node positions of every cable, in hundredths of a pixel.
std::vector<CPoint> cableNodes(Vyr7391Panel* panel)
{
    std::vector<CPoint> out;
    CableSetView& set = panel->cableSet();
    for (int c = 0; c < set.getCableCount(); ++c)
        for (int i = 0; i < Cable::kNodeCount; ++i)
            out.emplace_back(static_cast<int>(std::lround(set.getCable(c)->node(i).x * 100)),
                             static_cast<int>(std::lround(set.getCable(c)->node(i).y * 100)));
    return out;
}

/// The largest distance between matching nodes, in pixels.
double largestDistance(const std::vector<CPoint>& a, const std::vector<CPoint>& b)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::hypot(a[i].h - b[i].h, a[i].v - b[i].v) / 100.0);
    return largest;
}

TEST(WindowMoveX11, MovingTheHostWindowSwingsTheCablesThenTheySettle)
{
    RealEditor r;
    ASSERT_NE(r.host.dpy, nullptr) << "run under tools/with-display.sh";
    ASSERT_TRUE(r.shown) << "the editor never drew";
    Vyr7391Panel* panel = r.editor().getContentPanel();
    panel->setFingerActive(false);      // the pointer does not push the cables
    r.plugin.setParameter(223, 35.0f);  // Tracking Out 1 into Processor In 1
    ASSERT_TRUE(r.pumpUntil([&] { return panel->cableSet().getCableCount() == 1; })) << "no cable";

    // Hanging still: no node moves by more than two hundredths of a pixel over
    // a few looks, each after at least one run of the editor's idle body
    // (the idle between two looks comes more than its period apart).
    std::vector<CPoint> rest;
    int stillPasses = 0;
    auto lastLook = std::chrono::steady_clock::now();
    const auto settled = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook <= std::chrono::milliseconds(Vyr7391vEditor::kIdlePeriodMs))
            return false;
        lastLook = now;
        const std::vector<CPoint> nodes = cableNodes(panel);
        stillPasses = nodes.size() == rest.size() && largestDistance(nodes, rest) < 0.02 ? stillPasses + 1 : 0;
        rest = nodes;
        return stillPasses >= 3;
    };
    ASSERT_TRUE(r.pumpUntil(settled)) << "the cable never came to rest";
    const std::vector<CPoint> hanging = rest;

    const std::string move = "xdotool windowmove " + std::to_string(r.host.win) + " 300 0 >/dev/null 2>&1";
    ASSERT_EQ(std::system(move.c_str()), 0) << "xdotool is installed by tools/setup.sh";
    EXPECT_TRUE(r.pumpUntil([&] { return largestDistance(cableNodes(panel), hanging) > 1.0; }))
        << "the cable did not swing";
    stillPasses = 0;
    EXPECT_TRUE(r.pumpUntil(settled)) << "the cable did not settle";
    EXPECT_LT(largestDistance(rest, hanging), 0.25) << "the cable came back where it hung";
}

// ---------------------------------------------------------------- hosts closing in their own order

class ParentGone : public ::testing::TestWithParam<const char*>
{};

// The host program keeps Xlib's default error handler: an X error caused
// by the editor would end it with status 1.
TEST_P(ParentGone, TheHostLivesOnRendersAndOpensTheEditorAgain)
{
    const std::string command =
        std::string(VYR_PARENT_GONE_HOST) + " " + VYR_INSTRUMENT_SO + " " + GetParam() + " 2>&1";
    const std::string out = vyrtest::shellOutput(command + "; echo status $?");
    EXPECT_NE(out.find(std::string("editor_parent_gone_host ") + GetParam() + ": ok"), std::string::npos) << out;
    EXPECT_NE(out.find("status 0"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Orders, ParentGone, ::testing::Values("close", "unsynced", "idle"));

/// Asks the window manager to close window, as its close button does.
void closeThroughWindowManager(Display* dpy, ::Window window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // from a pager: the user's request
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
}

TEST(HostWindowClosed, TheCommandLineHostClosesEditorAndPlugInWhenTheWindowManagerClosesItsWindow)
{
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "run under tools/with-display.sh";
    constexpr double kHostSeconds = 600.0;
    vyrtest::ScriptedHost host(VYR_VSTHOST, VYR_INSTRUMENT_SO, kHostSeconds);
    ASSERT_TRUE(host.running());
    std::string shown;
    ASSERT_TRUE(host.waitForLine("editor: shown ", vyrtest::kInputWaitMs, &shown)) << "the editor was never shown";
    const auto window = static_cast<::Window>(std::strtoul(shown.c_str(), nullptr, 10));

    closeThroughWindowManager(dpy, window);
    EXPECT_TRUE(host.waitForLine("editor: closed by the window manager", vyrtest::kInputWaitMs));
    EXPECT_TRUE(host.waitForLine("editor: opened 920x", vyrtest::kInputWaitMs)) << "no editor summary";
    EXPECT_EQ(host.waitForExit(vyrtest::kInputWaitMs), 0) << "the host did not end well";
    XCloseDisplay(dpy);
}

}  // namespace
