// The "Sound MAP" window on a real display (tools/with-display.sh): the
// toolbar's window owner, and the views driven by synthetic mouse events
// (XTEST) as a user meets them. The test thread is the GUI framework's
// message thread. Input waits until the window shows its picture and each
// press until the pointer rests over the window; effects are awaited by
// polling with a deadline while messages are delivered.
#include "BrowserTestSupport.h"
#include "SMToolbarSupport.h"
#include "View.h"

#include "WindowManagerWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include "PointerInput.h"

using namespace soundmaptest;

namespace {
using Window = CPresetBrowserWindowT<FakeSoundMapSupport>;
using Browser = CPresetBrowserT<FakeSoundMapSupport>;

constexpr int kPadA = 1001001, kBassA = 1001002;

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        waitForWindowManager();
        juce::initialiseJuce_GUI();
    }
    void TearDown() override { juce::shutdownJuce_GUI(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

/// The test's own connection to the display, for input and pictures.
Display* display()
{
    static Display* const dpy = XOpenDisplay(nullptr);
    return dpy;
}

/// Wakes the framework's event loop for every window it shows (see
/// vyrtest::nudge).
void nudgeWindows()
{
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::ComponentPeer* peer = desktop.getComponent(i)->getPeer())
            vyrtest::nudge(display(), static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())));
}

/// Delivers messages until `done` holds or `ms` passed; the result of `done`.
bool waitFor(const std::function<bool()>& done, int ms = vyrtest::kInputWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        nudgeWindows();
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(5);
    }
    return done();
}

/// Delivers messages for ms: for checks that nothing more happens after an
/// awaited effect.
void quietFor(int ms)
{
    waitFor([] { return false; }, ms);
}

void deliverPending()
{
    nudgeWindows();
    juce::dispatchNextMessageOnSystemQueue(true);
}

/// The native window of component's top-level window and a point of the
/// component in it (the window manager may have moved or enlarged that
/// window without telling the framework).
::Window nativeWindow(juce::Component& component, juce::Point<int>& local)
{
    juce::Component* top = component.getTopLevelComponent();
    if (top->getPeer() == nullptr)
        return 0;
    local = top->getLocalPoint(&component, local);
    return static_cast<::Window>(reinterpret_cast<uintptr_t>(top->getPeer()->getNativeHandle()));
}

/// A synthetic click of `button` (1 left, 3 right) at a point of `component`.
void click(juce::Component& component, juce::Point<int> local, int button = 1)
{
    const ::Window native = nativeWindow(component, local);
    ASSERT_NE(native, 0u);
    vyrtest::Pointer pointer(display());
    ASSERT_TRUE(pointer.click(native, local.x, local.y, deliverPending, button))
        << "the pointer did not reach " << local.x << "," << local.y;
}

/// Clicks once and delivers messages until `done` holds.
bool clickUntil(juce::Component& component, juce::Point<int> local, const std::function<bool()>& done)
{
    click(component, local);
    return waitFor(done);
}

/// Whether a menu window is open besides the browser's.
bool menuShown()
{
    return juce::Desktop::getInstance().getNumComponents() > 1;
}

class SoundMapWindow : public ::testing::Test
{
protected:
    void SetUp() override { writeFixtureCache(support); }
    void TearDown() override
    {
        toolbar.reset();
        quietFor(50);
    }

    Window* window() { return dynamic_cast<Window*>(toolbar->getPresetBrowserWindow()); }
    Browser& browser() { return window()->getBrowser(); }
    /// Shows the window; its notices are not shown unless asked for.
    void open(bool notices = false)
    {
        toolbar->showPresetBrowser(support);
        ASSERT_NE(window(), nullptr);
        if (!notices)
            browser().showMessage = [](const juce::String&, const juce::String&) {};
        ASSERT_TRUE(waitFor([this] { return window()->isShowing(); }));
        juce::Point<int> origin;
        const ::Window native = nativeWindow(*window(), origin);
        ASSERT_NE(native, 0u);
        ASSERT_TRUE(waitFor([native] { return vyrtest::showsPicture(display(), native); })) << "the window never drew";
    }
    /// The map view's pixel of a map position at zoom 1.
    juce::Point<int> onMap(int x, int y) { return {x, y}; }

    FakeSoundMapSupport support;
    CControl button{CRect(0, 0, 37, 22)};
    std::unique_ptr<SMToolbarSupport> toolbar = std::make_unique<SMToolbarSupport>();
};

TEST_F(SoundMapWindow, ButtonOpensHidesAndShowsTheSameWindowWithItsHistory)
{
    toolbar->setSoundMapButton(&button);
    open();
    EXPECT_EQ(window()->getName(), "Sound MAP");
    EXPECT_EQ(window()->getContentComponent(), &browser());
    EXPECT_FALSE(window()->isResizable());
    toolbar->idleSoundMap();
    EXPECT_EQ(button.getValue(), 1.0f);

    browser().selectPreset(browser().getMap().getCache().lookupEntry(kPadA));
    browser().selectPreset(browser().getMap().getCache().lookupEntry(kBassA));
    Window* first = window();

    first->closeButtonPressed();  // the window's close button only hides it
    EXPECT_FALSE(first->isVisible());
    toolbar->idleSoundMap();
    EXPECT_EQ(button.getValue(), 0.0f);

    toolbar->showPresetBrowser(support);
    EXPECT_EQ(window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(browser().getBackList().size(), 1u);
    toolbar->idleSoundMap();
    EXPECT_EQ(button.getValue(), 1.0f);

    toolbar->showPresetBrowser(support);  // the button again: hidden
    EXPECT_FALSE(first->isVisible());
}

TEST_F(SoundMapWindow, APresetChangedWhileHiddenIsShownAtTheFirstIdleAfterShowing)
{
    open();
    toolbar->showPresetBrowser(support);
    toolbar->presetChangedSoundMap(kBassA);
    toolbar->idleSoundMap();
    EXPECT_EQ(browser().getCurrent(), nullptr);
    toolbar->showPresetBrowser(support);
    toolbar->idleSoundMap();
    ASSERT_NE(browser().getCurrent(), nullptr);
    EXPECT_EQ(browser().getCurrent()->identifier, kBassA);
    EXPECT_TRUE(support.loads.empty());  // the plug-in already has it

    toolbar->presetChangedSoundMap(4242001);  // not on the map: nothing
    toolbar->idleSoundMap();
    EXPECT_EQ(browser().getCurrent()->identifier, kBassA);
}

// The toolbar learnt of Pad A; before its idle delivers that, a click on
// the map loads Bass A: the browser stays on Bass A with one step back.
TEST_F(SoundMapWindow, AChangeOvertakenByTheBrowsersOwnLoadIsNotPlayedBackOverIt)
{
    open();
    toolbar->setCurrentPresetReader([this] { return support.loads.empty() ? 0 : support.loads.back(); });
    browser().selectPreset(browser().getMap().getCache().lookupEntry(kPadA));
    toolbar->presetChangedSoundMap(kPadA);
    browser().selectPreset(browser().getMap().getCache().lookupEntry(kBassA));
    toolbar->idleSoundMap();
    ASSERT_NE(browser().getCurrent(), nullptr);
    EXPECT_EQ(browser().getCurrent()->identifier, kBassA);
    EXPECT_EQ(browser().getBackList().size(), 1u);
    EXPECT_EQ(support.loads, (std::vector<int>{kPadA, kBassA}));
}

TEST_F(SoundMapWindow, ClickOnAMarkerLoadsItOnce)
{
    open();
    ASSERT_TRUE(clickUntil(browser().getMap(), onMap(100 + 8, 100 + 8), [this] { return !support.loads.empty(); }));
    quietFor(100);
    EXPECT_EQ(support.loads, std::vector<int>{kPadA});
    EXPECT_EQ(support.setChunkCalls, 0);
    EXPECT_EQ(browser().getCurrent()->identifier, kPadA);
}

TEST_F(SoundMapWindow, ClickBetweenMarkersMorphsAndRightClickNeverDoes)
{
    open();
    click(browser().getMap(), onMap(150, 150), 3);
    ASSERT_TRUE(waitFor(menuShown)) << "the right click showed no menu";
    EXPECT_TRUE(support.loads.empty());
    EXPECT_EQ(support.setChunkCalls, 0);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE(waitFor([] { return !menuShown(); }));

    ASSERT_TRUE(clickUntil(browser().getMap(), onMap(150, 150), [this] { return support.setChunkCalls > 0; }));
    EXPECT_EQ(support.loads.size(), 4u);  // the four nearest presets
    EXPECT_EQ(support.setChunkCalls, 1);
}

TEST_F(SoundMapWindow, ListRowClickLoadsOnce)
{
    open();
    browser().setView(1);
    juce::TableListBox& table = browser().getList().getTable();
    ASSERT_TRUE(waitFor([&] { return table.isShowing() && table.getNumRows() > 1; })) << "the list is not shown";
    const int rowHeight = table.getRowHeight();
    ASSERT_TRUE(clickUntil(table, {60, table.getHeaderHeight() + rowHeight + rowHeight / 2},
                           [this] { return !support.loads.empty(); }));
    quietFor(200);
    EXPECT_EQ(support.loads.size(), 1u);
    EXPECT_EQ(support.loads[0], browser().getList().getRows()[1]->identifier);
}

TEST_F(SoundMapWindow, ThePluginClosingTheWindowFromInsideItsOwnClickIsSafe)
{
    open();
    // The plug-in's answer to the browser's close request, as after a map
    // rebuild: it arrives while the marker's click is still being handled.
    support.onClose = [this] { toolbar->removePresetBrowser(); };
    support.onLoad = [this](int) { browser().forceReloading(); };
    toolbar->setSoundMapButton(&button);
    Window* before = window();
    ASSERT_TRUE(clickUntil(before->getBrowser().getMap(), onMap(100 + 8, 100 + 8),
                           [this] { return toolbar->getPresetBrowserWindow() == nullptr; }));
    deliverPending();
    toolbar->idleSoundMap();
    EXPECT_EQ(button.getValue(), 0.0f);
    support.onLoad = nullptr;

    toolbar->showPresetBrowser(support);  // a new window reads the map again
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(browser().getCurrent(), nullptr);
}

TEST_F(SoundMapWindow, ThePluginClosingTheWindowFromInsideTheBarsCommandIsSafe)
{
    open();
    browser().selectPreset(browser().getMap().getCache().lookupEntry(kPadA));
    browser().selectPreset(browser().getMap().getCache().lookupEntry(kBassA));
    support.onClose = [this] { toolbar->removePresetBrowser(); };
    support.onLoad = [this](int) { browser().forceReloading(); };
    ASSERT_TRUE(clickUntil(*browser().getBar().getButton("<"), {19, 11},
                           [this] { return toolbar->getPresetBrowserWindow() == nullptr; }));
    EXPECT_EQ(support.loads.back(), kPadA);
}

TEST_F(SoundMapWindow, TheOwnerGoingWithTheWindowOpenTakesItDown)
{
    open();
    click(browser().getMap(), onMap(150, 150), 3);  // a menu open as well
    ASSERT_TRUE(waitFor(menuShown)) << "the right click showed no menu";
    toolbar.reset();
    // The menu goes with the map view.
    EXPECT_TRUE(waitFor([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}

/// Names of the boxes on the desktop.
std::vector<std::string> shownBoxes()
{
    std::vector<std::string> names;
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)); box != nullptr && box->isVisible())
            names.push_back(box->getName().toStdString());
    return names;
}

TEST_F(SoundMapWindow, ItsBoxesComeOneAtATimeOutliveTheWindowAndGoWithTheOwner)
{
    using Names = std::vector<std::string>;
    const Names notice{PresetBrowserLayout::kNotEnoughTitle};
    open(true);
    // The morpher wants two snapshots: a notice, twice asked, shown once.
    browser().actionListenerCallback(CPresetBrowserBar::kCmdShowMorpher);
    ASSERT_TRUE(waitFor([&] { return shownBoxes() == notice; })) << "no notice";
    browser().actionListenerCallback(CPresetBrowserBar::kCmdShowMorpher);
    quietFor(100);
    EXPECT_EQ(shownBoxes(), notice);

    // The plug-in takes the window down (as after a rebuild, whose report
    // is such a box): the box stays.
    toolbar->removePresetBrowser();
    ASSERT_TRUE(waitFor([this] { return toolbar->getPresetBrowserWindow() == nullptr; }));
    quietFor(100);
    EXPECT_EQ(shownBoxes(), notice);

    // The owner goes (the editor closes): nothing of it is left.
    toolbar.reset();
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
}
}  // namespace
