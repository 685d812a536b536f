/*
 * Unit tests for the preset list table and the instrument-type filter, first apart and then
 * joined. The list fixture gives one list component a five-entry cache, four snapshot slots and a
 * recording selector, then reads rows back through getRows. Sort cases run as parameters through
 * one test body. The last test forwards each filter broadcast into a list's updateInstVisibility,
 * the path by which a mask becomes visible rows.
 */
#include "InstSelectorComponent.h"
#include "PresetListComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
// Counts loads: each selectPreset call appends its entry in order, and each forceReloading call
// adds one to reloads.
struct RecordingSelector : IPresetSelector
{
    std::vector<const CPresetCacheEntry*> selected;
    int reloads = 0;
    void selectPreset(const CPresetCacheEntry* entry) override { selected.push_back(entry); }
    void forceReloading() override { ++reloads; }
};

CPresetCacheEntry entry(int id, int type, const char* name, const char* author)
{
    CPresetCacheEntry e;
    e.identifier = id;
    e.type = type;
    e.setName(name);
    e.setAuthor(author);
    return e;
}

// Five presets; snapshots: North = Delta (#2), South = Bravo (#3), West = Echo (#1).
class PresetList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache.entries = {entry(1, 2, "Bravo", "Zed"), entry(2, 0, "alpha", "Amy"), entry(3, 11, "Charlie", "Bob"),
                         entry(4, 1, "Delta", "Amy"), entry(5, 2, "Echo", "Carl")};
        // These pointers point into cache.entries, so the vector must not be reassigned or grown
        // while the list holds them. Slot 1 stays empty, so only three entries get a label.
        snaps[0] = &cache.entries[3];
        snaps[1] = nullptr;
        snaps[2] = &cache.entries[0];
        snaps[3] = &cache.entries[4];
        list.setSnapshotSlots(snaps);
        list.setPresetSelector(&selector);
        list.setPresetCache(&cache);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const CPresetCacheEntry* e : list.getRows())
            out.push_back(e->name);
        return out;
    }

    CPresetCache cache;
    const CPresetCacheEntry* snaps[4];
    RecordingSelector selector;
    CPresetListComponent list;
};

TEST_F(PresetList, StartsInCacheOrderWithFourColumns)
{
    EXPECT_EQ(names(), (std::vector<std::string>{"Bravo", "alpha", "Charlie", "Delta", "Echo"}));
    EXPECT_EQ(list.getNumRows(), 5);
    juce::TableHeaderComponent& header = list.getTable().getHeader();
    ASSERT_EQ(header.getNumColumns(true), 4);
    EXPECT_EQ(header.getColumnName(1), "Name");
    EXPECT_EQ(header.getColumnWidth(1), 235);
    EXPECT_EQ(header.getColumnName(4), "Snap");
    EXPECT_EQ(header.getColumnWidth(4), 60);
    EXPECT_EQ(list.getWidth(), 512);
    EXPECT_EQ(list.getTable().getName(), "presets");
}

// One sort scenario: column and direction go to sortOrderChanged, key turns each shown row into a
// string, and expectedKeys lists those strings in the wanted order. name also names the generated
// test.
struct SortCase
{
    const char* name;
    int column;
    bool forwards;
    std::function<std::string(const CPresetListComponent&, const CPresetCacheEntry&)> key;
    std::vector<std::string> expectedKeys;
};

class PresetListSort : public PresetList, public ::testing::WithParamInterface<SortCase>
{};

TEST_P(PresetListSort, RowsFollowTheColumn)
{
    const SortCase& c = GetParam();
    // getSortColumn shows direction by sign: column 3 descending reads as -3. Keys are compared,
    // not entries, so rows tied on a key (two of type 2, two by Amy) may come in either order.
    list.sortOrderChanged(c.column, c.forwards);
    EXPECT_EQ(list.getSortColumn(), c.forwards ? c.column : -c.column);
    std::vector<std::string> keys;
    for (const CPresetCacheEntry* e : list.getRows())
        keys.push_back(c.key(list, *e));
    EXPECT_EQ(keys, c.expectedKeys);
}

std::string nameKey(const CPresetListComponent&, const CPresetCacheEntry& e)
{
    return e.name;
}
std::string typeKey(const CPresetListComponent&, const CPresetCacheEntry& e)
{
    return std::to_string(e.type);
}
std::string authorKey(const CPresetListComponent&, const CPresetCacheEntry& e)
{
    return e.author;
}
// Uses the list's own label, 0 for an entry in no slot, so the snap sort is checked against
// getSnapPresetIndex rather than against slot positions.
std::string snapKey(const CPresetListComponent& l, const CPresetCacheEntry& e)
{
    return std::to_string(l.getSnapPresetIndex(&e));
}

// Snap case traced: alpha and Charlie are in no slot (0), Echo is 1, Delta 2, Bravo 3, which gives
// 0,0,1,2,3 ascending.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetListSort,
    ::testing::Values(
        // Byte order: capitals before small letters.
        SortCase{"NameAscending", 1, true, nameKey, {"Bravo", "Charlie", "Delta", "Echo", "alpha"}},
        SortCase{"NameDescending", 1, false, nameKey, {"alpha", "Echo", "Delta", "Charlie", "Bravo"}},
        // By type number, not by the type's name.
        SortCase{"InstrumentAscending", 2, true, typeKey, {"0", "1", "2", "2", "11"}},
        SortCase{"InstrumentDescending", 2, false, typeKey, {"11", "2", "2", "1", "0"}},
        SortCase{"AuthorAscending", 3, true, authorKey, {"Amy", "Amy", "Bob", "Carl", "Zed"}},
        SortCase{"AuthorDescending", 3, false, authorKey, {"Zed", "Carl", "Bob", "Amy", "Amy"}},
        // Presets in no snapshot first, then the snapshot labels 1..4.
        SortCase{"SnapAscending", 4, true, snapKey, {"0", "0", "1", "2", "3"}},
        SortCase{"SnapDescending", 4, false, snapKey, {"3", "2", "1", "0", "0"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PresetList, SnapLabelsFollowTheCompass)
{
    // Labels do not follow slot position: slot 0 gives 2, slot 2 gives 3, slot 3 gives 1. Clearing
    // the slots makes even Delta report 0.
    EXPECT_EQ(list.getSnapPresetIndex(&cache.entries[3]), 2);  // North
    EXPECT_EQ(list.getSnapPresetIndex(&cache.entries[0]), 3);  // South
    EXPECT_EQ(list.getSnapPresetIndex(&cache.entries[4]), 1);  // West
    EXPECT_EQ(list.getSnapPresetIndex(&cache.entries[1]), 0);
    list.setSnapshotSlots(nullptr);
    EXPECT_EQ(list.getSnapPresetIndex(&cache.entries[3]), 0);
}

TEST_F(PresetList, MaskHidesTypesAndAllRestoresThem)
{
    // Bit n shows type n, so 1 << 2 keeps only type 2. 0xfff sets bits 0 to 11, which reaches type
    // 11 (Charlie), so all five rows come back.
    list.updateInstVisibility(1 << 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bravo", "Echo"}));
    list.updateInstVisibility(0);
    EXPECT_EQ(list.getNumRows(), 0);
    list.updateInstVisibility(0xfff);
    EXPECT_EQ(list.getNumRows(), 5);
}

TEST_F(PresetList, SortAndMaskSurviveANewCache)
{
    // The sort and mask set on the old cache apply to the new one. Lead (type 3) drops out, and
    // the rest run by name descending.
    list.sortOrderChanged(1, false);
    list.updateInstVisibility((1 << 0) | (1 << 2));
    CPresetCache other;
    other.entries = {entry(7, 2, "Zulu", "A"), entry(8, 3, "Lead", "A"), entry(9, 0, "Mike", "A"),
                     entry(10, 2, "Kilo", "A")};
    list.setPresetCache(&other);
    EXPECT_EQ(names(), (std::vector<std::string>{"Zulu", "Mike", "Kilo"}));
}

// Choosing a row loads it once; the highlighted row does not load again.
TEST_F(PresetList, ChoosingARowLoadsItsPresetOnce)
{
    list.getTable().selectRow(2);
    ASSERT_EQ(selector.selected.size(), 1u);
    EXPECT_EQ(selector.selected[0], &cache.entries[2]);
    EXPECT_TRUE(list.isRowHilited(2));
    list.getTable().deselectAllRows();
    list.getTable().selectRow(2);
    EXPECT_EQ(selector.selected.size(), 1u);

    // A preset loaded elsewhere is highlighted and selected without a load.
    list.highlightPreset(&cache.entries[4]);
    // highlightPreset moves the highlight from row 2 to Echo's row 4 and selects it, with no call
    // to selectPreset.
    EXPECT_TRUE(list.getTable().isRowSelected(4));
    EXPECT_FALSE(list.isRowHilited(2));
    EXPECT_EQ(selector.selected.size(), 1u);
}

TEST_F(PresetList, HiddenHighlightChangesNoSelection)
{
    // This selection loads Bravo, the single load checked below. After masking, Bravo is still row
    // 0.
    list.getTable().selectRow(0);
    list.updateInstVisibility(1 << 2);        // Bravo, Echo
    list.highlightPreset(&cache.entries[3]);  // Delta, hidden
    EXPECT_TRUE(list.getTable().isRowSelected(0));
    EXPECT_EQ(selector.selected.size(), 1u);
}

// A highlighted row is painted inverted: background in the text colour.
TEST_F(PresetList, HighlightedRowIsInverted)
{
    // alpha is row 1 in cache order. Row 0 is painted with its selected flag set and is still
    // expected black, so selection alone does not invert a row.
    list.highlightPreset(&cache.entries[1]);
    juce::Image image(juce::Image::RGB, 100, 20, true);
    {
        juce::Graphics g(image);
        list.paintRowBackground(g, 1, 100, 20, false);
    }
    EXPECT_EQ(image.getPixelAt(50, 10), list.findColour(juce::ListBox::textColourId));
    juce::Image other(juce::Image::RGB, 100, 20, true);
    {
        juce::Graphics g(other);
        list.paintRowBackground(g, 0, 100, 20, true);
    }
    EXPECT_EQ(other.getPixelAt(50, 10), juce::Colours::black);
}

// The cast assumes every source is a CInstSelectorComponent; that holds because this counter is
// only registered with filter.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    uint32_t lastMask = 0;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override
    {
        ++count;
        lastMask = static_cast<CInstSelectorComponent*>(source)->instrumentMask;
    }
};

class InstrumentFilter : public ::testing::Test
{
protected:
    void SetUp() override { filter.addChangeListener(&counter); }
    void TearDown() override
    {
        filter.removeChangeListener(&counter);
        // Clears the global modifiers that clickToggle sets, so a shift from one test does not
        // carry into the next.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    // A user's click on a toggle: its state flips, then the listener runs.
    void clickToggle(int type, bool shift)
    {
        juce::ModifierKeys::currentModifiers =
            shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        juce::ToggleButton& t = filter.getToggle(type);
        // dontSendNotification keeps the flip itself from calling listeners, so buttonClicked runs
        // once per simulated click.
        t.setToggleState(!t.getToggleState(), juce::dontSendNotification);
        filter.buttonClicked(&t);
    }

    int shownToggles()
    {
        int n = 0;
        for (int t = 0; t < 12; ++t)
            n += filter.getToggle(t).getToggleState() ? 1 : 0;
        return n;
    }

    CInstSelectorComponent filter;
    ChangeCounter counter;
};

TEST_F(InstrumentFilter, StartsWithEverythingShownAndItsLayout)
{
    EXPECT_EQ(filter.instrumentMask, 0xfffu);
    EXPECT_EQ(shownToggles(), 12);
    EXPECT_EQ(filter.getToggle(2).getName(), "bass button");
    EXPECT_EQ(filter.getToggle(2).getButtonText(), "Bass");
    EXPECT_EQ(filter.getToggle(2).getTooltip(), "Hide/Show Bass Presets");
    EXPECT_EQ(filter.getToggle(3).getBounds(), juce::Rectangle<int>(8, 80, 112, 24));
    EXPECT_EQ(filter.getNoneButton().getBounds(), juce::Rectangle<int>(42, 307, 38, 23));
    EXPECT_EQ(filter.getAllButton().getBounds(), filter.getNoneButton().getBounds());
    EXPECT_TRUE(filter.getNoneButton().isVisible());
}

TEST_F(InstrumentFilter, NoneAndAll)
{
    // Counts are read right after each call, with no messages delivered, so both broadcasts arrive
    // during buttonClicked. None hides at mask 0, and All shows it again.
    filter.buttonClicked(&filter.getNoneButton());
    EXPECT_EQ(filter.instrumentMask, 0u);
    EXPECT_EQ(shownToggles(), 0);
    EXPECT_FALSE(filter.getNoneButton().isVisible());
    filter.buttonClicked(&filter.getAllButton());
    EXPECT_EQ(filter.instrumentMask, 0xfffu);
    EXPECT_EQ(shownToggles(), 12);
    EXPECT_TRUE(filter.getNoneButton().isVisible());
    EXPECT_EQ(counter.count, 2);
}

TEST_F(InstrumentFilter, ShiftClickShowsOnlyThatType)
{
    // Shift-click shows only the clicked type, whatever its state was before: the mask becomes 1
    // << 2 = 4, and one broadcast carries it.
    clickToggle(2, true);
    EXPECT_EQ(filter.instrumentMask, 1u << 2);
    EXPECT_EQ(shownToggles(), 1);
    EXPECT_TRUE(filter.getToggle(2).getToggleState());
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.lastMask, 4u);
}

TEST_F(InstrumentFilter, PlainClickFlipsOneBit)
{
    clickToggle(1, false);
    // 0xfff & ~2 = 0xffd clears only bit 1. updateInst(5, false) also clears bit 5, unticks toggle
    // 5 and broadcasts, which makes three.
    EXPECT_EQ(filter.instrumentMask, 0xfffu & ~2u);
    clickToggle(1, false);
    EXPECT_EQ(filter.instrumentMask, 0xfffu);
    filter.updateInst(5, false);
    EXPECT_EQ(filter.instrumentMask, 0xfffu & ~(1u << 5));
    EXPECT_FALSE(filter.getToggle(5).getToggleState());
    EXPECT_EQ(counter.count, 3);
}

// The filter's mask applied to the list, as the browser wires them.
TEST_F(InstrumentFilter, MaskDrivesTheList)
{
    CPresetCache cache;
    cache.entries = {entry(1, 2, "Bass 1", "A"), entry(2, 1, "Pad 1", "A"), entry(3, 2, "Bass 2", "A")};
    CPresetListComponent list;
    list.setPresetCache(&cache);
    // Hands each broadcast mask, cast to int, to the list. Shift-clicking type 2 leaves the two
    // Bass rows, None leaves none, and All shows all three.
    struct Apply : juce::ChangeListener
    {
        CPresetListComponent& list;
        explicit Apply(CPresetListComponent& l)
            : list(l)
        {}
        void changeListenerCallback(juce::ChangeBroadcaster* source) override
        {
            list.updateInstVisibility(static_cast<int>(static_cast<CInstSelectorComponent*>(source)->instrumentMask));
        }
    } apply(list);
    filter.addChangeListener(&apply);
    clickToggle(2, true);
    EXPECT_EQ(list.getNumRows(), 2);
    filter.buttonClicked(&filter.getNoneButton());
    EXPECT_EQ(list.getNumRows(), 0);
    filter.buttonClicked(&filter.getAllButton());
    EXPECT_EQ(list.getNumRows(), 3);
    // Removed before apply goes out of scope, because the fixture's filter lives on after the test
    // body.
    filter.removeChangeListener(&apply);
}
}  // namespace
