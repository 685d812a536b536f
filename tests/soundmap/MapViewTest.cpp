#include "FakeSoundMapSupport.h"
#include "MorpherComponent.h"
#include "PresetMapComponent.h"

#include <gtest/gtest.h>

#include <string>

using namespace soundmaptest;

namespace {
using MapView = CPresetMapComponentT<FakeSoundMapSupport>;

struct RecordingSelector : IPresetSelector
{
    std::vector<int> selected;
    void selectPreset(const CPresetCacheEntry* entry) override { selected.push_back(entry->identifier); }
    void forceReloading() override {}
};

// A fixture cache: five presets at known places (type 1 = Pad, 2 = Bass).
class PresetMapView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dataFolder().getChildFile("save").createDirectory();
        writeBytes(support.cachePath,
                   "1001001,1,1.000000e+02,1.000000e+02,0,0,Pad_A,F\n"
                   "1001002,2,2.000000e+02,1.000000e+02,0,0,Bass_A,F\n"
                   "1001003,2,1.000000e+02,2.000000e+02,0,0,Bass_B,F\n"
                   "1002001,1,2.000000e+02,2.000000e+02,0,0,Pad_B,F\n"
                   "1002002,2,1.023000e+03,1.023000e+03,0,0,Far,F\n");
        dataFile(support.imagePath).deleteFile();
        support.presets = {{1001001, "Pad A", "F", 1, 0.1f},
                           {1001002, "Bass A", "F", 2, 0.2f},
                           {1001003, "Bass B", "F", 2, 0.3f},
                           {1002001, "Pad B", "F", 1, 0.4f},
                           {1002002, "Far", "F", 2, 0.5f}};
    }

    std::vector<int> slotIds(MapView& view)
    {
        std::vector<int> ids;
        for (const CMorphSlot& s : view.getMorpher().slots)
            ids.push_back(s.filled ? s.entry.identifier : 0);
        return ids;
    }

    std::vector<int> toggledIds(MapView& view)
    {
        std::vector<int> ids;
        for (const auto& m : view.getMarkers())
            if (m->getToggleState())
                ids.push_back(m->getEntry()->identifier);
        return ids;
    }

    FakeSoundMapSupport support;
};

TEST_F(PresetMapView, MarkersStandAtTheirPlaces)
{
    MapView view(support);
    EXPECT_EQ(view.getWidth(), 1024);
    ASSERT_EQ(view.getMarkers().size(), 5u);
    EXPECT_EQ(view.getMarkers()[1]->getBounds(), juce::Rectangle<int>(200, 100, 16, 16));
    EXPECT_EQ(view.getMarkers()[1]->getTooltip(), "Bass_A");
    EXPECT_FALSE(view.getBackground().isValid());
}

TEST_F(PresetMapView, MissingCacheGivesAnEmptyMapWhereClicksDoNothing)
{
    dataFile(support.cachePath).deleteFile();
    MapView view(support);
    EXPECT_TRUE(view.getMarkers().empty());
    view.handleMouseDown({300, 300}, false);
    EXPECT_TRUE(support.loads.empty());
    EXPECT_EQ(support.setChunkCalls, 0);
}

struct ZoomCase
{
    float zoom;
    int viewSide;
    int markerSide;
    juce::Point<int> farMarker;  ///< top-left of the marker at (1023, 1023)
};

class PresetMapZoom : public PresetMapView, public ::testing::WithParamInterface<ZoomCase>
{};

TEST_P(PresetMapZoom, ViewAndMarkersScale)
{
    const ZoomCase& c = GetParam();
    MapView view(support);
    view.setZoomFactor(c.zoom);
    EXPECT_EQ(view.getWidth(), c.viewSide);
    EXPECT_EQ(view.getHeight(), c.viewSide);
    EXPECT_EQ(view.getMarkers()[4]->getWidth(), c.markerSide);
    EXPECT_EQ(view.getMarkers()[4]->getPosition(), c.farMarker);
    EXPECT_EQ(view.getZoomFactor(), c.zoom);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetMapZoom,
                         ::testing::Values(ZoomCase{0.5f, 512, 8, {511, 511}}, ZoomCase{1.0f, 1024, 16, {1023, 1023}},
                                           ZoomCase{2.0f, 2048, 32, {2046, 2046}},
                                           ZoomCase{5.0f, 5120, 32, {5115, 5115}}));

// A click between markers loads the four nearest (the far one is left out),
// in slot order, outlines them and applies the blend once.
TEST_F(PresetMapView, ClickLoadsTheNearestFourAndMorphs)
{
    MapView view(support);
    view.handleMouseDown({150, 150}, false);
    EXPECT_EQ(slotIds(view), (std::vector<int>{1001001, 1001002, 1001003, 1002001}));
    EXPECT_EQ(support.loads, (std::vector<int>{1001001, 1001002, 1001003, 1002001}));
    EXPECT_EQ(toggledIds(view), (std::vector<int>{1001001, 1001002, 1001003, 1002001}));
    EXPECT_EQ(support.setChunkCalls, 1);
    EXPECT_EQ(support.lockAtSetChunk, (std::vector<int32_t>{1}));
    // Slot points are the markers' centres.
    EXPECT_EQ(view.getMorpher().slots[1].x, 208.0f);
    EXPECT_EQ(view.getMorpher().slots[1].y, 108.0f);
    // The slot programmes are what each load made current.
    EXPECT_FLOAT_EQ(view.getMorpher().slots[2].programme.params[0], 0.3f);
}

// A later, nearer marker replaces the farthest slot.
TEST_F(PresetMapView, NearerMarkerReplacesTheFarthestSlot)
{
    MapView view(support);
    EXPECT_EQ(view.findNearestPresets(1000, 1000), 4);
    EXPECT_EQ(slotIds(view), (std::vector<int>{1002002, 1001002, 1001003, 1002001}));
}

TEST_F(PresetMapView, MaskLimitsTheClickToVisibleMarkers)
{
    MapView view(support);
    view.updateInstVisibility(1 << 1);  // pads only
    EXPECT_FALSE(view.getMarkers()[1]->isVisible());
    EXPECT_TRUE(view.getMarkers()[0]->isVisible());
    view.handleMouseDown({150, 150}, false);
    EXPECT_EQ(slotIds(view), (std::vector<int>{1001001, 1002001, 0, 0}));
    EXPECT_EQ(support.loads, (std::vector<int>{1001001, 1002001}));
    EXPECT_EQ(support.setChunkCalls, 1);
}

TEST_F(PresetMapView, OneVisibleMarkerChangesNothing)
{
    MapView view(support);
    view.updateInstVisibility(0);
    view.getMarkers()[3]->setVisible(true);
    view.handleMouseDown({150, 150}, false);
    EXPECT_TRUE(support.loads.empty());
    EXPECT_EQ(support.setChunkCalls, 0);
}

TEST_F(PresetMapView, MarkerClickAsksTheBrowserToLoad)
{
    MapView view(support);
    RecordingSelector selector;
    view.setPresetSelector(&selector);
    view.buttonClicked(view.getMarkers()[2].get());
    EXPECT_EQ(selector.selected, (std::vector<int>{1001003}));
    EXPECT_TRUE(support.loads.empty());
}

TEST_F(PresetMapView, HighlightTogglesAndShows)
{
    MapView view(support);
    view.updateInstVisibility(0);
    const CPresetCacheEntry* entries[] = {&view.getCache().entries[4]};
    view.highlightPresets(entries, 1, true);
    EXPECT_EQ(toggledIds(view), (std::vector<int>{1002002}));
    EXPECT_TRUE(view.getMarkers()[4]->isVisible());
    view.highlightPresets(entries, 0, false);
    EXPECT_TRUE(toggledIds(view).empty());
}

TEST_F(PresetMapView, BackgroundImageIsDrawnScaled)
{
    CPresetCache cache;
    ASSERT_TRUE(cache.loadCache(support.cachePath, &productRecord()));
    ASSERT_TRUE(cache.computeBackImage(support));
    MapView view(support);
    ASSERT_TRUE(view.getBackground().isValid());
    view.setZoomFactor(0.5f);
    for (auto& m : view.getMarkers())
        m->setVisible(false);
    const juce::Image shot = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    // Away from the markers the picture, scaled to half, replaces the plain fill.
    for (const auto& [x, y] : {std::pair{400, 400}, {20, 500}})
    {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        const juce::Colour shown = shot.getPixelAt(x, y), source = view.getBackground().getPixelAt(2 * x, 2 * y);
        EXPECT_NE(shown, kMapFillColour);
        EXPECT_NEAR(shown.getRed(), source.getRed(), 8);
        EXPECT_NEAR(shown.getGreen(), source.getGreen(), 8);
    }
}

TEST(MapNavigator, CurrentPresetMarkerFollowsTheEntry)
{
    CMapNavigator navigator;
    navigator.setSize(128, 128);
    EXPECT_FALSE(navigator.getMarker().isVisible());
    CPresetCacheEntry entry;
    entry.x = entry.y = 1023.0f;
    entry.type = 3;
    navigator.highlightPreset(&entry);
    EXPECT_TRUE(navigator.getMarker().isVisible());
    EXPECT_EQ(navigator.getMarker().getBounds(), juce::Rectangle<int>(127, 127, 9, 9));
    EXPECT_EQ(navigator.getMarker().getType(), 3);
    EXPECT_TRUE(navigator.getMarker().getToggleState());
    navigator.highlightPreset(nullptr);
    EXPECT_FALSE(navigator.getMarker().isVisible());
}

// The navigator maps the viewport's visible area to its own pixels and moves
// the viewport when asked to centre elsewhere.
TEST(MapNavigator, FollowsAndMovesTheViewport)
{
    juce::Component map;
    map.setSize(2048, 2048);
    ObservableViewport viewport;
    viewport.setScrollBarsShown(false, false);
    viewport.setSize(512, 512);
    viewport.setViewedComponent(&map, false);
    CMapNavigator navigator(&viewport);
    navigator.setSize(128, 128);
    EXPECT_EQ(navigator.getVisibleAreaRectangle(), juce::Rectangle<float>(0, 0, 32, 32));
    navigator.centreViewOn({64, 64});
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(768, 768));
    EXPECT_EQ(navigator.getVisibleAreaRectangle(), juce::Rectangle<float>(48, 48, 32, 32));
    navigator.centreViewOn({127, 0});
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(1536, 0));  // kept in range
    viewport.setViewedComponent(nullptr, false);
}

using MorpherView = CMorpherComponentT<FakeSoundMapSupport>;

TEST(MorpherViewLayout, SlotsCaptionsAndCommands)
{
    FakeSoundMapSupport support;
    MorpherView view(support);
    EXPECT_EQ(view.getWidth(), 512);
    const char* commands[] = {"FN", "FE", "FS", "FW"};
    const char* captions[] = {"Snap #2", "Snap #4", "Snap #3", "Snap #1"};
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(sPlaceNames[k]);
        EXPECT_STREQ(kMorpherSlots[k].command, commands[k]);
        EXPECT_STREQ(kMorpherSlots[k].caption, captions[k]);
        EXPECT_EQ(view.getLabel(k).getText(), "<no preset loaded>");
        EXPECT_FALSE(view.getButton(k).isVisible());
        EXPECT_EQ(view.getButton(k).getWidth(), 32);
        EXPECT_EQ(view.getMorpher().slots[k].x, kMorpherSlots[k].point.x);
    }
    EXPECT_EQ(view.getButton(3).getPosition(), juce::Point<int>(34, 240));
    EXPECT_EQ(view.getLabel(0).getBounds(), juce::Rectangle<int>(272, 72, 104, 16));
}

// With North and South filled, a drag blends those two; East and West weigh 0.
TEST(MorpherViewLayout, DragBlendsTheFilledSnapshotsOnly)
{
    FakeSoundMapSupport support;
    MorpherView view(support);
    CPresetCacheEntry north, south;
    north.setName("North preset");
    north.type = 3;
    north.x = 0;
    north.y = 0;
    south.setName("South preset");
    south.x = 300;
    south.y = 400;
    support.current.params[0] = 0.2f;
    view.updatePreset(north, 0);
    support.current.params[0] = 0.6f;
    view.updatePreset(south, 2);
    EXPECT_EQ(view.getLabel(0).getText(), "North preset");
    EXPECT_TRUE(view.getButton(0).isVisible());
    EXPECT_EQ(view.getButton(0).getType(), 3);
    EXPECT_FALSE(view.getButton(1).isVisible());

    auto& morpher = view.getMorpher();
    morpher.morphingMouseDown({256, 256});  // equally far from North and South
    EXPECT_FLOAT_EQ(support.current.params[0], 0.4f);
    morpher.morphingMouseDrag({256, 32});  // on North
    EXPECT_NEAR(support.current.params[0], 0.2f, 1e-4f);
    EXPECT_EQ(SnapshotDistancesText(morpher.slots), "\n\n\nCouple, Dist. carte\nNorth-South, 500\n");
}
}  // namespace
