/*
 * Tests the preset browser, built on the fake support over the five-preset fixture cache:
 * navigation history, snapshots, zoom, filtering and preset changes that come from the plug-in
 * side. Each fixture test writes the cache, builds a browser whose message boxes are collected as
 * strings, and then acts through selectPreset, command strings sent to the action-listener
 * callback, or button clicks. The fake support records loads, program changes and close requests,
 * and tests compare these as exact sequences or counts. Asynchronous effects, such as zoom
 * commands and bar actions, need deliverMessages before they are checked. A few tests use the bar
 * or ZoomedViewPosition on their own, without the fixture.
 */
#include "BrowserTestSupport.h"
#include "PresetBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace soundmaptest;

namespace {
using Browser = CPresetBrowserT<FakeSoundMapSupport>;
using Bar = CPresetBrowserBar;

// These are the identifiers of four fixture presets, in the order Pad A, Bass A, Bass B, Pad B;
// the fifth preset, Far, is not named.
constexpr int kPadA = 1001001, kBassA = 1001002, kBassB = 1001003, kPadB = 1002001;

class PresetBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFixtureCache(support);
        browser = std::make_unique<Browser>(support);
        // Message boxes become "title: text" strings in messages, which tests count and compare
        // instead of showing a window.
        browser->showMessage = [this](const juce::String& title, const juce::String& text) {
            messages.push_back((title + ": " + text).toStdString());
        };
        // Delivers whatever construction left pending, so each test starts from a settled browser.
        deliverMessages();
    }

    // Returns a pointer into the map's cache; tests compare it by address with snapshots.
    const CPresetCacheEntry* entry(int identifier) { return browser->getMap().getCache().lookupEntry(identifier); }
    void select(int identifier) { browser->selectPreset(entry(identifier)); }
    void command(const char* c) { browser->actionListenerCallback(c); }
    // 0 stands for no current preset; no fixture identifier is 0.
    int currentId() { return browser->getCurrent() != nullptr ? browser->getCurrent()->identifier : 0; }
    bool enabled(const char* c) { return browser->getBar().getButton(c)->isEnabled(); }

    FakeSoundMapSupport support;
    std::unique_ptr<Browser> browser;
    std::vector<std::string> messages;
};

// In the initial state both history buttons are disabled and the zoom of 1 is shown as "1.00".
// Each snapshot slot shows its store button and hides its load button.
TEST_F(PresetBrowser, StartsOnTheMapWithEmptyHistoryAndZoomOne)
{
    EXPECT_EQ(browser->getName(), "Preset Browser");
    EXPECT_EQ(browser->getBounds(), juce::Rectangle<int>(0, 0, 641, 542));
    EXPECT_TRUE(browser->getViewport().isVisible());
    EXPECT_FALSE(browser->getList().isVisible());
    EXPECT_FALSE(browser->getMorpher().isVisible());
    EXPECT_EQ(browser->getViewport().getName(), "map viewport");
    EXPECT_FALSE(enabled("<"));
    EXPECT_FALSE(enabled(">"));
    EXPECT_EQ(browser->getZoomSlider().getValue(), 1.0);
    EXPECT_EQ(browser->getZoomSlider().getTextFromValue(1.0), "1.00");
    EXPECT_EQ(browser->getBar().getNameField().getText(), "<preset>");
    for (const char* c : {"FW", "FN", "FS", "FE"})
    {
        SCOPED_TRACE(c);
        EXPECT_TRUE(browser->getBar().getButton(c, false)->isVisible());
        EXPECT_FALSE(browser->getBar().getButton(c, true)->isVisible());
    }
    EXPECT_FALSE(browser->getBar().getButton("T")->isVisible());
}

TEST_F(PresetBrowser, BackBackForwardThenANewSelectionEmptiesForward)
{
    select(kPadA);
    select(kBassA);
    select(kBassB);
    EXPECT_TRUE(enabled("<"));
    // Moving back loads again as well: after three selections, two backs and one forward, loads
    // reads Pad A, Bass A, Bass B, Bass A, Pad A, Bass A, with one program change per load.
    command("<");
    command("<");
    EXPECT_EQ(currentId(), kPadA);
    EXPECT_FALSE(enabled("<"));
    EXPECT_TRUE(enabled(">"));
    command(">");
    EXPECT_EQ(currentId(), kBassA);
    EXPECT_EQ(support.loads, (std::vector<int>{kPadA, kBassA, kBassB, kBassA, kPadA, kBassA}));
    EXPECT_EQ(support.programChanges, 6);

    // A new selection while the history sits at Bass A drops the forward entry Bass B. The back
    // list becomes Pad A then Bass A, so index 1 is the most recent entry.
    select(kPadB);
    EXPECT_TRUE(browser->getForwardList().empty());
    EXPECT_FALSE(enabled(">"));
    ASSERT_EQ(browser->getBackList().size(), 2u);
    EXPECT_EQ(browser->getBackList()[1]->identifier, kBassA);
    // The name comes from the cache file's text "Pad_B", not from the fake preset's name "Pad B".
    EXPECT_EQ(browser->getBar().getNameField().getText(), "Pad_B");

    // Back and forward with empty lists do nothing.
    command(">");
    EXPECT_EQ(currentId(), kPadB);
}

TEST_F(PresetBrowser, SelectingTheCurrentPresetAgainChangesNothing)
{
    select(kPadA);
    select(kPadA);
    EXPECT_EQ(support.loads, std::vector<int>{kPadA});
    EXPECT_TRUE(browser->getBackList().empty());
    EXPECT_EQ(support.programChanges, 1);
}

TEST_F(PresetBrowser, SnapshotStoresThenLoadsThenShiftReplaces)
{
    command("FN");  // no current entry: nothing
    EXPECT_EQ(browser->getSnapshot(0), nullptr);

    select(kBassA);
    // FN stores the current preset when slot 0 is empty, filling the morpher slot with that
    // preset's programme; 0.2 is Bass A's value in the fixture.
    command("FN");
    EXPECT_EQ(browser->getSnapshot(0), entry(kBassA));
    EXPECT_TRUE(browser->getBar().getButton("FN", true)->isVisible());
    EXPECT_TRUE(browser->getMorpher().getMorpher().slots[0].filled);
    EXPECT_EQ(browser->getMorpher().getMorpher().slots[0].entry.identifier, kBassA);
    EXPECT_FLOAT_EQ(browser->getMorpher().getMorpher().slots[0].programme.params[0], 0.2f);

    select(kPadB);
    const auto history = browser->getBackList();
    // With slot 0 filled, FN loads the snapshot instead, and the back list stays unchanged.
    command("FN");
    EXPECT_EQ(currentId(), kBassA);
    EXPECT_EQ(support.loads.back(), kBassA);
    EXPECT_EQ(browser->getBackList(), history);

    select(kBassB);
    // The lowercase form replaces the filled slot instead of loading from it.
    command("fn");
    EXPECT_EQ(browser->getSnapshot(0), entry(kBassB));
    EXPECT_EQ(browser->getList().getSnapPresetIndex(entry(kBassB)), 2);
    EXPECT_EQ(browser->getMorpher().getMorpher().slots[0].entry.identifier, kBassB);
}

TEST_F(PresetBrowser, MorpherViewNeedsTwoSnapshots)
{
    select(kPadA);
    // With only one snapshot (FW), SMo shows the message and stays on the map; after FE fills a
    // second slot, SMo opens the morpher.
    command("FW");
    command("SMo");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Not Enough Snapshots: You have to take at least two snapshots before entering the "
              "morphing view");
    EXPECT_TRUE(browser->getViewport().isVisible());

    select(kBassA);
    command("FE");
    command("SMo");
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(browser->getMorpher().isVisible());
    EXPECT_FALSE(browser->getViewport().isVisible());
    command("SL");
    EXPECT_TRUE(browser->getList().isVisible());
    EXPECT_FALSE(browser->getMorpher().isVisible());
}

struct ZoomCommandCase
{
    double start;
    const char* command;
    double expected;
};

class PresetBrowserZoom : public PresetBrowser, public ::testing::WithParamInterface<ZoomCommandCase>
{};

TEST_P(PresetBrowserZoom, CommandSetsTheSliderAndTheMap)
{
    const ZoomCommandCase& c = GetParam();
    browser->getZoomSlider().setValue(c.start, juce::sendNotificationSync);
    // The command acts asynchronously, hence deliverMessages. The map width follows the zoom: 1024
    // × 0.5 gives 512.
    command(c.command);
    deliverMessages();
    EXPECT_DOUBLE_EQ(browser->getZoomSlider().getValue(), c.expected);
    EXPECT_FLOAT_EQ(browser->getMap().getZoomFactor(), static_cast<float>(c.expected));
    EXPECT_EQ(browser->getMap().getWidth(), static_cast<int>(1024 * c.expected));
}

// Zoom in adds 1 but stops at 5.0, and zoom out subtracts 1 but stops at 0.5. Actual size returns
// to 1.0, and fill gives 0.5 in this window.
INSTANTIATE_TEST_SUITE_P(Commands, PresetBrowserZoom,
                         ::testing::Values(ZoomCommandCase{4.5, "ZI", 5.0}, ZoomCommandCase{5.0, "ZI", 5.0},
                                           ZoomCommandCase{1.0, "ZO", 0.5}, ZoomCommandCase{3.0, "ZO", 2.0},
                                           ZoomCommandCase{3.0, "ZA", 1.0}, ZoomCommandCase{2.0, "ZF", 0.5}));

TEST_F(PresetBrowser, ZoomButtonsActAsTheirCommands)
{
    // From 1.5: out would give 0.5 and stops there, and in gives 2.5.
    const double expected[] = {0.5, 2.5, 1.0, 0.5};  // out, in, actual, fill, each from 1.5
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        browser->getZoomSlider().setValue(1.5, juce::sendNotificationSync);
        browser->buttonClicked(&browser->getZoomButton(k));
        deliverMessages();
        EXPECT_DOUBLE_EQ(browser->getZoomSlider().getValue(), expected[k]);
    }
}

struct ZoomCentreCase
{
    juce::Rectangle<int> visible;
    double from, to;
    juce::Point<int> expected;
};

TEST(PresetBrowserZoomCentre, TheCentreStaysOnTheSameMapPoint)
{
    // The visible centre keeps its map point. For example, centre (256,256) at zoom 1 becomes
    // (512,512) at zoom 2, and minus half the 512 view gives (256,256). The results are clamped to
    // the new map size: at zoom 0.5 the position is (0,0), and on a 1024-wide map the largest
    // start is 512.
    const ZoomCentreCase cases[] = {
        {{0, 0, 512, 512}, 1.0, 2.0, {256, 256}},        // the documented example
        {{0, 0, 512, 512}, 1.0, 0.5, {0, 0}},            // whole map: no scrolling
        {{512, 512, 512, 512}, 1.0, 2.0, {1280, 1280}},  // the centre (768, 768) goes to (1536, 1536)
        {{256, 0, 512, 512}, 1.0, 5.0, {2304, 1024}},
        {{4000, 4000, 512, 512}, 5.0, 1.0, {512, 512}},  // limited to the new size
    };
    for (const ZoomCentreCase& c : cases)
    {
        SCOPED_TRACE(c.visible.toString() + " " + juce::String(c.from) + " -> " + juce::String(c.to));
        EXPECT_EQ(ZoomedViewPosition(c.visible, c.from, c.to), c.expected);
    }
}

TEST_F(PresetBrowser, SliderZoomMovesTheViewport)
{
    const juce::Rectangle<int> before = browser->getViewport().getViewArea();
    browser->getZoomSlider().setValue(2.0, juce::sendNotificationSync);
    // The expected position is computed from the view area before the change, and x > 0 shows the
    // view really scrolled.
    EXPECT_EQ(browser->getViewport().getViewPosition(), ZoomedViewPosition(before, 1.0, 2.0));
    EXPECT_GT(browser->getViewport().getViewPositionX(), 0);
}

TEST_F(PresetBrowser, PluginSideChangesAreShownWithoutLoadingAgain)
{
    // A preset changed on the plug-in side becomes current, joins the history and updates the
    // marker and name, but support loads nothing; an identifier not in the map changes nothing.
    browser->externalLoadPreset(4242001);  // not in the map: nothing
    EXPECT_EQ(browser->getCurrent(), nullptr);
    EXPECT_EQ(support.programChanges, 0);

    select(kPadA);
    browser->externalLoadPreset(kBassA);
    EXPECT_EQ(currentId(), kBassA);
    EXPECT_EQ(support.loads, std::vector<int>{kPadA});
    EXPECT_EQ(browser->getBackList().size(), 1u);
    EXPECT_TRUE(browser->getNavigator().getMarker().isVisible());
    EXPECT_EQ(browser->getBar().getNameField().getText(), "Bass_A");

    browser->externalLoadPreset(999999999);
    EXPECT_EQ(currentId(), kBassA);
    EXPECT_EQ(browser->getBackList().size(), 1u);
}

TEST_F(PresetBrowser, HighlightShowsAFilteredOutPresetAndTheFilterReachesBothViews)
{
    // Type 2 covers Bass A, Bass B and Far, so only the two pads stay visible on the map and in
    // the list.
    browser->getFilter().updateInst(2, false);  // hide the basses
    int visible = 0;
    for (const auto& marker : browser->getMap().getMarkers())
        visible += marker->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 2);
    EXPECT_EQ(browser->getList().getRows().size(), 2u);

    // Selecting a filtered-out preset still shows its marker, toggled on.
    select(kBassA);
    for (const auto& marker : browser->getMap().getMarkers())
        if (marker->getEntry()->identifier == kBassA)
        {
            EXPECT_TRUE(marker->isVisible());
            EXPECT_TRUE(marker->getToggleState());
        }
}

TEST_F(PresetBrowser, AFailedLoadLeavesTheBrowserUsable)
{
    // The fake's load throws for Bass A; the exception leaves selectPreset, and a later selection
    // still works.
    support.throwOnLoad = kBassA;
    EXPECT_THROW(select(kBassA), std::runtime_error);
    select(kPadA);
    EXPECT_EQ(currentId(), kPadA);
}

TEST_F(PresetBrowser, ForceReloadingAsksThePluginToCloseTheWindow)
{
    browser->forceReloading();
    EXPECT_EQ(support.closeRequests, 1);
}

TEST(PresetBrowserBar, CommandsAndShiftForms)
{
    Bar bar;
    struct Listener : juce::ActionListener
    {
        std::vector<std::string> got;
        void actionListenerCallback(const juce::String& m) override { got.push_back(m.toStdString()); }
    } listener;
    bar.addActionListener(&listener);
    bar.buttonClicked(bar.getButton("SL"));
    bar.buttonClicked(bar.getButton("FE"));
    // Shift is set directly on the global modifiers and cleared afterwards, so other tests are not
    // affected. With shift held, the store button sends the lowercase "fe" while "<" is sent
    // unchanged.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    bar.buttonClicked(bar.getButton("FE", true));
    bar.buttonClicked(bar.getButton("<"));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    // Action messages are delivered asynchronously, so the listener sees them only after this.
    deliverMessages();
    EXPECT_EQ(listener.got, (std::vector<std::string>{"SL", "FE", "fe", "<"}));
    bar.removeActionListener(&listener);

    bar.enableAction("XYZ", false);  // ignored
    bar.enableAction("SM", false);
    EXPECT_FALSE(bar.getButton("SM")->isEnabled());
    // SM has no load form, so toggling it changes nothing. FS's load button appears over its store
    // button with the same bounds, and its tooltip names memory #3 because FS is the third slot
    // after FW and FN.
    bar.toggleAction("SM", true);  // only snapshots have load buttons
    bar.toggleAction("FS", true);
    EXPECT_TRUE(bar.getButton("FS", true)->isVisible());
    EXPECT_EQ(bar.getButton("FS", true)->getBounds(), bar.getButton("FS")->getBounds());
    EXPECT_EQ(bar.getButton("FS", true)->getTooltip(),
              "Load preset from snapshot memory #3 (press \"Shift\" key to save)");
    bar.setPresetName("Warm");
    EXPECT_EQ(bar.getNameField().getText(), "Warm");
    EXPECT_TRUE(bar.getNameField().isReadOnly());
}
}  // namespace
