// The "Sound MAP" window over the real plug-in on a private display
// (tools/with-display.sh): the test thread plays the host (its GUI thread
// owns the toolbar's window owner, and it renders audio), the plug-in's own
// GUI-framework thread runs the window, and the test's pointer (XTEST, a
// press sent once the pointer rests over the window) clicks as a user does.
// A preset fixture folder and a map placing its six presets.
#include "../navigation/NavFixture.h"
#include "PresetBrowser.h"
#include "SMToolbarSupport.h"
#include "WindowManagerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include "PointerInput.h"

namespace {
using namespace navtest;
using Window = CPresetBrowserWindowT<ISoundMapSupport>;
using Browser = CPresetBrowserT<ISoundMapSupport>;

/// Runs `fn` on the GUI framework's message thread and waits for it.
void onGui(std::function<void()> fn)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* f) -> void* {
            (*static_cast<std::function<void()>*>(f))();
            return nullptr;
        },
        &fn);
}

/// The native window and the point in it of a component found on the GUI
/// thread (the window manager may have moved the window without telling
/// the framework, so clicks are relative to the native window).
struct ClickTarget
{
    uintptr_t window = 0;
    juce::Point<int> point;
};

ClickTarget targetOf(juce::Component& c, juce::Point<int> local)
{
    ClickTarget t;
    juce::Component* top = c.getTopLevelComponent();
    if (top->getPeer() != nullptr)
        t.window = reinterpret_cast<uintptr_t>(top->getPeer()->getNativeHandle());
    t.point = top->getLocalPoint(&c, local);
    return t;
}

/// The test's own connection to the display, for input and pictures.
Display* display()
{
    static Display* const dpy = XOpenDisplay(nullptr);
    return dpy;
}

/// Wakes the window's event loop (see vyrtest::nudge).
void nudge(uintptr_t window)
{
    if (window != 0)
        vyrtest::nudge(display(), static_cast<::Window>(window));
}

/// A click sent once the pointer rests over the target, so it cannot land
/// elsewhere however busy the machine is.
void click(const ClickTarget& t, int button = 1)
{
    ASSERT_NE(t.window, 0u);
    static vyrtest::Pointer pointer(display());
    ASSERT_TRUE(pointer.click(
        static_cast<::Window>(t.window), t.point.x, t.point.y, [&t] { nudge(t.window); }, button))
        << "the pointer did not reach " << t.point.x << "," << t.point.y;
}

class SoundMapThroughThePlugin : public NavFixture
{
protected:
    void SetUp() override
    {
        soundmaptest::waitForWindowManager();
        NavFixture::SetUp();
        makeStandardTree();
        // Six presets on the map, in a row at zoom 1.
        std::string cache;
        for (size_t k = 0; k < kIds.size(); ++k)
            cache += std::to_string(kIds[k]) + ",1," + std::to_string(xOf(k)) + ".0,256.0,0,0,N" + std::to_string(k)
                + ",A\n";
        writeRaw(data / "save" / "presetCache.dat", cache);
    }

    void TearDown() override
    {
        toolbar.reset();
        NavFixture::TearDown();
    }

    /// Map x of fixture preset k (all inside the visible 512 pixels at zoom 1).
    static int xOf(size_t k) { return 60 + 80 * static_cast<int>(k); }

    ISoundMapSupport& support(NavPlugin& p) { return p; }

    Browser* browser()
    {
        auto* w = dynamic_cast<Window*>(toolbar->getPresetBrowserWindow());
        return w != nullptr ? &w->getBrowser() : nullptr;
    }

    /// Opens the window as the toolbar's button does and waits until it shows.
    void open(NavPlugin& p)
    {
        toolbar->showPresetBrowser(support(p));
        ASSERT_TRUE(eventuallyLong([this] { return toolbar->isPresetBrowserShown(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    /// Map position k of the fixture at the browser's zoom.
    ClickTarget presetTarget(size_t k)
    {
        ClickTarget t;
        onGui([&] {
            Browser* b = browser();
            const float zoom = b->getMap().getZoomFactor();
            const juce::Point<int> onMap(static_cast<int>(static_cast<float>(xOf(k)) * zoom) + 4,
                                         static_cast<int>(256 * zoom) + 4);
            t = targetOf(b->getMap(), onMap);
        });
        return t;
    }

    ClickTarget barTarget(const char* command, bool load = false)
    {
        ClickTarget t;
        onGui([&] { t = targetOf(*browser()->getBar().getButton(command, load), {19, 11}); });
        return t;
    }

    /// Polls `done` until `ms` passed, waking `window`'s event loop at every
    /// poll.
    static bool eventuallyLong(const std::function<bool()>& done, int ms = kEffectWaitMs, uintptr_t window = 0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            nudge(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    /// One click (it reaches the window: a click is not always idempotent,
    /// so none is given twice), then polls for its effect.
    static bool clickUntil(const ClickTarget& target, const std::function<bool()>& done)
    {
        click(target);
        return eventuallyLong(done, kEffectWaitMs, target.window);
    }

    bool pickPreset(NavPlugin& p, size_t n, int i, int j, int k)
    {
        return clickUntil(presetTarget(n), [&] { return p.stored(kMarker) == markerOf(i, j, k); });
    }

    bool pressBar(NavPlugin& p, const char* command, int i, int j, int k, bool load = false)
    {
        return clickUntil(barTarget(command, load), [&] { return p.stored(kMarker) == markerOf(i, j, k); });
    }

    /// How long an effect may take on a loaded machine before it counts as
    /// missing.
    static constexpr int kEffectWaitMs = 60000;
    /// How long the menu's box may take to show before the menu is tried
    /// again (its item can be missed, see below).
    static constexpr int kTryMs = 15000;

    const std::vector<int> kIds{1001001, 1001002, 1001003, 1002001, 2001001, 2001002};
    std::unique_ptr<SMToolbarSupport> toolbar = std::make_unique<SMToolbarSupport>();
};

TEST_F(SoundMapThroughThePlugin, OpenHistorySnapshotsZoomAndClose)
{
    NavPlugin& plugin = newPlugin();
    open(plugin);

    // History: A, B, C picked on the map; back, back; forward.
    ASSERT_TRUE(pickPreset(plugin, 0, 0, 0, 0));
    ASSERT_TRUE(pickPreset(plugin, 1, 0, 0, 1));
    ASSERT_TRUE(pickPreset(plugin, 2, 0, 0, 2));
    ASSERT_TRUE(pressBar(plugin, "<", 0, 0, 1));
    ASSERT_TRUE(pressBar(plugin, "<", 0, 0, 0));
    ASSERT_TRUE(pressBar(plugin, ">", 0, 0, 1));
    EXPECT_EQ(plugin.currentName(2), "P1");

    // Snapshot #2 stores the current preset; after another pick its load
    // button brings it back.
    const auto snapShown = [this] {
        bool shown = false;
        onGui([&] { shown = browser()->getBar().getButton("FN", true)->isVisible(); });
        return shown;
    };
    ASSERT_TRUE(clickUntil(barTarget("FN"), snapShown));
    ASSERT_TRUE(pickPreset(plugin, 4, 1, 0, 0));
    ASSERT_TRUE(pressBar(plugin, "FN", 0, 0, 1, true));

    // Zoom in: the map doubles and a marker is found at its doubled place.
    const auto zoomedIn = [this] {
        float zoom = 0;
        onGui([&] { zoom = browser()->getMap().getZoomFactor(); });
        return zoom == 2.0f;
    };
    ClickTarget zoomIn;
    onGui([&] { zoomIn = targetOf(browser()->getZoomButton(1), {17, 11}); });
    ASSERT_TRUE(clickUntil(zoomIn, zoomedIn));
    ASSERT_TRUE(pickPreset(plugin, 2, 0, 0, 2));

    // A preset the map does not hold changes nothing in the browser.
    toolbar->presetChangedSoundMap(999001001);
    toolbar->idleSoundMap();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int current = 0;
    onGui([&] { current = browser()->getCurrent()->identifier; });
    EXPECT_EQ(current, 1001003);

    // The toolbar's button again closes the window.
    toolbar->showPresetBrowser(support(plugin));
    EXPECT_TRUE(eventuallyLong([this] { return !toolbar->isPresetBrowserShown(); }));
}

TEST_F(SoundMapThroughThePlugin, RebuildIsSilentWalksTheFixtureAndTheNextWindowReadsIt)
{
    NavPlugin& plugin = newPlugin();
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    open(plugin);

    // Right click on the map, "Rebuild map...", then "OK". The menu
    // highlights an item a moment after the pointer reaches it; on a busy
    // machine that moment can be missed, so the menu is tried again.
    ClickTarget map;
    onGui([&] { map = targetOf(browser()->getMap(), {60, 400}); });
    const auto findOk = [&](ClickTarget& ok) {
        onGui([&] {
            for (int k = 0; k < juce::Desktop::getInstance().getNumComponents(); ++k)
                if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(k)))
                    for (auto* child : alert->getChildren())
                        if (auto* button = dynamic_cast<juce::TextButton*>(child);
                            button && button->getButtonText() == "OK" && button->isShowing())
                            ok = targetOf(*button, {10, 10});
        });
        return ok.window != 0;
    };
    ClickTarget ok;
    for (int attempt = 0; attempt < 3 && ok.window == 0; ++attempt)
    {
        onGui([] { juce::PopupMenu::dismissAllActiveMenus(); });
        click(map, 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string item = "xdotool mousemove_relative 30 12 sleep 0.5 click 1 >/dev/null 2>&1";
        ASSERT_EQ(std::system(item.c_str()), 0);
        eventuallyLong([&] { return findOk(ok); }, kTryMs);
    }
    ASSERT_NE(ok.window, 0u);

    const auto cacheBefore = readRaw(data / "save" / "presetCache.dat");
    hostplay::MidiList note;
    note.add(0x90, 60, 127);
    plugin.processEvents(note.list());
    plugin.renderFrames(4096);

    // The host's audio thread renders all along; a block rendered while the
    // walk held the process lock from its start to its end must be silent.
    struct Block
    {
        bool locked, silent;
    };
    std::vector<Block> blocks;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
        {
            const bool lockedBefore = plugin.lockCount.load() != 0;
            plugin.renderFrames(256);
            bool silent = true;
            for (float v : plugin.left)
                silent = silent && v == 0.0f;
            blocks.push_back({lockedBefore && plugin.lockCount.load() != 0, silent});
        }
    });
    const auto rebuilt = [&] {
        return readRaw(data / "save" / "presetCache.dat") != cacheBefore && plugin.lockCount.load() == 0;
    };
    // A click a busy window system dropped is given again while the box stays.
    bool finished = false;
    for (int attempt = 0; attempt < 3 && !finished; ++attempt)
    {
        if (attempt > 0 && !findOk(ok))
            attempt = 2;  // the box went: the rebuild runs, only wait
        else
            click(ok);
        finished = eventuallyLong(rebuilt);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    audio.join();
    ASSERT_TRUE(finished) << "the rebuild did not finish";
    int lockedBlocks = 0;
    for (const Block& b : blocks)
        if (b.locked)
        {
            ++lockedBlocks;
            EXPECT_TRUE(b.silent);
        }
    EXPECT_GT(lockedBlocks, 0);
    // The first call after the release reset the engine: no voice holds a key.
    for (long v = 0; v < plugin.engine().GetNombreVoix(); ++v)
        EXPECT_NE(plugin.engine().GetToucheVoix(v), 1) << v;

    // Every fixture preset is on the new map.
    const std::string cache = readRaw(data / "save" / "presetCache.dat");
    for (int id : kIds)
        EXPECT_NE(cache.find(std::to_string(id) + ","), std::string::npos) << id;

    // The window was asked to go (the editor hands that to the toolbar);
    // the next one reads the new map.
    ASSERT_TRUE(eventuallyLong([this] { return toolbar->getPresetBrowserWindow() != nullptr; }));
    toolbar->removePresetBrowser();
    ASSERT_TRUE(eventuallyLong([this] { return !toolbar->isPresetBrowserShown(); }));
    open(plugin);
    size_t markers = 0;
    onGui([&] { markers = browser()->getMap().getMarkers().size(); });
    EXPECT_EQ(markers, kIds.size());
}

TEST_F(SoundMapThroughThePlugin, UnloadingThePluginWithTheWindowOpen)
{
    NavPlugin& plugin = newPlugin();
    open(plugin);
    ASSERT_TRUE(pickPreset(plugin, 3, 0, 1, 0));
    // The last instance takes the GUI framework down with the window on
    // the screen; the owner finds the window gone afterwards.
    plugins.clear();
    toolbar.reset();
}
}  // namespace
