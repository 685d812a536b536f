// The "Sound MAP" window as users reach it: the instrument module in the
// command-line host (tools/vsthost) with its editor open on the private
// display of tools/with-display.sh, the host's script fed through a pipe
// one command at a time. Parameter 278 and the toolbar's sound-map button
// open and close the window; presets are picked on the map, back and
// forward and zoom by clicks; a preset the map does not hold changes
// nothing. The window is found by its title and clicked through XTEST once
// the pointer rests over it (raised first when the other window covers
// it); clicks start after the host has reported its editor on the screen
// and the window has drawn, each is given once, and its effect is awaited
// by polling the plug-in's state with a deadline.
#include "../navigation/NavFixture.h"
#include "PresetBrowser.h"
#include "WindowManagerWait.h"

#include "ScriptedHost.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "PointerInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
using namespace navtest;
using vyrtest::kInputWaitMs;
using vyrtest::visibleWindow;
using Layout = PresetBrowserLayout;

constexpr const char* kWindowTitle = "Sound MAP";
constexpr int kSoundMapParameter = 278;
/// Centre of the toolbar's sound-map button in the editor window.
constexpr int kButtonX = 680, kButtonY = 12;
/// Centres of the bar's back and forward buttons in the browser.
constexpr int kBackX = 26, kForwardX = 63, kBarButtonY = 16;
/// Upper bound of one host run; the script ends it sooner.
constexpr double kHostSeconds = 240.0;
/// Wait for the host's editor on the screen: loading, opening and drawing
/// it (a while in a sanitizer build, which also draws the artwork first).
constexpr int kStartMs = 120000;

class SoundMapInTheHost : public NavFixture
{
protected:
    void SetUp() override
    {
        soundmaptest::waitForWindowManager();
        NavFixture::SetUp();
        // Keys holds a fourth preset that the map does not place.
        makeTree(
            {{"Alpha", {{"Keys", {"P0", "P1", "P2", "P3"}}, {"Leads", {"L0"}}}}, {"Beta", {{"Bass", {"B0", "B1"}}}}});
        std::string cache;
        for (std::size_t k = 0; k < kIds.size(); ++k)
            cache += std::to_string(kIds[k]) + ",1," + std::to_string(xOf(k)) + ".0," + std::to_string(kMapY)
                + ".0,0,0,N" + std::to_string(k) + ",A\n";
        writeRaw(data / "save" / "presetCache.dat", cache);
        host = std::make_unique<vyrtest::ScriptedHost>(VYR_VSTHOST, VYR_INSTRUMENT_SO, kHostSeconds);
        ASSERT_TRUE(host->running());
        std::string shownWindow;
        ASSERT_TRUE(host->waitForLine("editor: shown ", kStartMs, &shownWindow)) << "the host never showed its editor";
        editor = std::strtoul(shownWindow.c_str(), nullptr, 10);
        ASSERT_NE(editor, 0u);
    }

    void TearDown() override
    {
        if (host != nullptr)
        {
            EXPECT_EQ(host->finish(), 0);
        }
        NavFixture::TearDown();
    }

    static int xOf(std::size_t k) { return 60 + 80 * static_cast<int>(k); }

    bool shown() { return visibleWindow(kWindowTitle) != 0; }

    /// The pixels of an area of a window as it is on the screen now.
    std::vector<unsigned long> picture(unsigned long window, const juce::Rectangle<int>& area)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display.dpy, window, area.getX(), area.getY(), static_cast<unsigned>(area.getWidth()),
                                  static_cast<unsigned>(area.getHeight()), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    /// Clicks at (x, y) of window once the pointer rests there.
    void click(unsigned long window, int x, int y)
    {
        ASSERT_TRUE(pointer.click(window, x, y)) << "the pointer did not reach " << x << "," << y;
    }

    /// Waits until the window shows its picture.
    bool drawn()
    {
        return vyrtest::eventually(
            [this] {
                const unsigned long window = visibleWindow(kWindowTitle);
                return window != 0 && vyrtest::showsPicture(display.dpy, window);
            },
            kInputWaitMs);
    }

    /// Clicks the toolbar's button and waits until the window's state is
    /// `open` (and an opened window has drawn).
    void toggleByButton(bool open)
    {
        ASSERT_NE(shown(), open);
        click(editor, kButtonX, kButtonY);
        ASSERT_TRUE(vyrtest::eventually([&] { return shown() == open; }, kInputWaitMs))
            << "the button did not " << (open ? "open" : "close") << " the window";
        if (open)
        {
            ASSERT_TRUE(drawn()) << "the window never drew";
        }
    }

    /// Whether the plug-in holds fixture preset (i, j, k) within the wait.
    bool holds(int i, int j, int k, int ms = kInputWaitMs)
    {
        return vyrtest::eventually(
            [&] {
                nudgeWindow();
                return std::fabs(host->get(kMarker) - markerOf(i, j, k)) < 1e-6f;
            },
            ms);
    }

    /// Wakes the browser's event loop (see vyrtest::nudge).
    void nudgeWindow()
    {
        if (const unsigned long window = visibleWindow(kWindowTitle))
            vyrtest::nudge(display.dpy, window);
    }

    /// Clicks at (x, y) of the browser and waits until the plug-in holds (i, j, k).
    void clickUntilHeld(int x, int y, int i, int j, int k)
    {
        const unsigned long window = visibleWindow(kWindowTitle);
        ASSERT_NE(window, 0u);
        click(window, x, y);
        ASSERT_TRUE(holds(i, j, k)) << "preset " << i << j << k << " after a click at " << x << "," << y;
    }

    /// Browser point of fixture marker n at a zoom, the map scrolled to view.
    static juce::Point<int> markerPoint(std::size_t n, float zoom, juce::Point<int> view)
    {
        return Layout::kView.getTopLeft()
            + juce::Point<int>(static_cast<int>(static_cast<float>(xOf(n)) * zoom) + 4,
                               static_cast<int>(kMapY * zoom) + 4)
            - view;
    }

    void pick(std::size_t n, float zoom, juce::Point<int> view, int i, int j, int k)
    {
        const juce::Point<int> p = markerPoint(n, zoom, view);
        clickUntilHeld(p.x, p.y, i, j, k);
    }

    static constexpr int kMapY = 256;
    const std::vector<int> kIds{1001001, 1001002, 1001003, 1002001, 2001001, 2001002};
    std::unique_ptr<vyrtest::ScriptedHost> host;
    unsigned long editor = 0;
    struct Connection
    {
        Display* dpy = XOpenDisplay(nullptr);
        ~Connection()
        {
            if (dpy != nullptr)
                XCloseDisplay(dpy);
        }
    } display;  // the test's own, to read the screen and send input
    vyrtest::Pointer pointer{display.dpy};
};

TEST_F(SoundMapInTheHost, Parameter278AndTheToolbarButtonOpenAndCloseTheWindow)
{
    EXPECT_FALSE(shown());
    // The value is not looked at: each change of 278 toggles the window.
    ASSERT_TRUE(host->send("set 278=1"));
    ASSERT_TRUE(vyrtest::eventually([this] { return shown(); }, kInputWaitMs)) << "278 did not open the window";
    ASSERT_TRUE(host->send("set 278=0"));
    ASSERT_TRUE(vyrtest::eventually([this] { return !shown(); }, kInputWaitMs)) << "278 did not close the window";

    // The same by the toolbar's button, twice, as a user does.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        toggleByButton(true);
        toggleByButton(false);
    }
    EXPECT_EQ(host->get(kSoundMapParameter), host->get(kSoundMapParameter));  // still answering
}

TEST_F(SoundMapInTheHost, HistoryAnUnknownPresetAndZoomThroughTheToolbar)
{
    toggleByButton(true);
    const juce::Point<int> origin;
    // A, B, C picked on the map; back, back; forward.
    pick(0, 1.0f, origin, 0, 0, 0);
    pick(1, 1.0f, origin, 0, 0, 1);
    pick(2, 1.0f, origin, 0, 0, 2);
    clickUntilHeld(kBackX, kBarButtonY, 0, 0, 1);
    clickUntilHeld(kBackX, kBarButtonY, 0, 0, 0);
    clickUntilHeld(kForwardX, kBarButtonY, 0, 0, 1);

    // A MIDI program change loads P3, which the map does not place: the
    // plug-in keeps it (the map loads nothing in its place) and the history
    // is the same, so back returns to A.
    ASSERT_TRUE(host->send("midi 0xC0 3"));
    ASSERT_TRUE(holds(0, 0, 3)) << "the program change did not load P3";
    ASSERT_TRUE(host->send("wait 0.5"));
    EXPECT_TRUE(holds(0, 0, 3, 0));
    EXPECT_TRUE(shown());
    clickUntilHeld(kBackX, kBarButtonY, 0, 0, 0);

    // Zoom in: the map doubles around the centre of the view (seen when
    // the view's picture changes; a click before would land between the
    // markers and morph), and marker C is hit at its doubled place.
    const unsigned long window = visibleWindow(kWindowTitle);
    ASSERT_NE(window, 0u);
    const std::vector<unsigned long> before = picture(window, Layout::kView);
    ASSERT_FALSE(before.empty());
    click(window, Layout::kZoomIn.getCentreX(), Layout::kZoomIn.getCentreY());
    ASSERT_TRUE(vyrtest::eventually(
        [&] {
            vyrtest::nudge(display.dpy, window);
            return picture(window, Layout::kView) != before;
        },
        kInputWaitMs))
        << "the zoom button did not change the map";
    const juce::Point<int> zoomed =
        ZoomedViewPosition(juce::Rectangle<int>(0, 0, Layout::kView.getWidth(), Layout::kView.getHeight()), 1.0, 2.0);
    pick(2, 2.0f, zoomed, 0, 0, 2);

    toggleByButton(false);
}
}  // namespace
