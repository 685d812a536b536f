#include "FakeSoundMapSupport.h"
#include "MorpherComponent.h"
#include "PresetMapComponent.h"

#include <gtest/gtest.h>

#include <random>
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

// A press on a marker is the marker's, whatever the button: released over
// it, it asks the browser to load; nothing is loaded or morphed by the view.
TEST_F(PresetMapView, PressAndReleaseOnAMarkerClicksIt)
{
    MapView view(support);
    RecordingSelector selector;
    view.setPresetSelector(&selector);
    for (bool popup : {false, true})
    {
        SCOPED_TRACE(popup);
        selector.selected.clear();
        view.handleMouseDown({205, 110}, popup);
        EXPECT_TRUE(selector.selected.empty());  // a button clicks on release
        view.handleMouseDrag({210, 112});
        view.handleMouseUp({210, 112});
        EXPECT_EQ(selector.selected, (std::vector<int>{1001002}));
    }
    EXPECT_TRUE(support.loads.empty());
    EXPECT_EQ(support.setChunkCalls, 0);
    EXPECT_FALSE(view.getMorpher().morphButtonDown);
}

TEST_F(PresetMapView, ReleaseAwayFromThePressedMarkerDoesNothing)
{
    MapView view(support);
    RecordingSelector selector;
    view.setPresetSelector(&selector);
    view.handleMouseDown({205, 110}, false);
    view.handleMouseDrag({300, 300});
    view.handleMouseUp({300, 300});
    EXPECT_TRUE(selector.selected.empty());
    // Dragged away and back again, it clicks.
    view.handleMouseDown({205, 110}, false);
    view.handleMouseDrag({300, 300});
    view.handleMouseDrag({201, 101});
    view.handleMouseUp({201, 101});
    EXPECT_EQ(selector.selected, (std::vector<int>{1001002}));
    EXPECT_TRUE(support.loads.empty());
}

// The marker under the mouse is the last visible one in cache order whose
// bounds hold the point, as the topmost of overlapping buttons would be.
TEST_F(PresetMapView, MarkerUnderTheMouseIsTheTopmostVisibleOne)
{
    writeBytes(support.cachePath,
               "1001001,1,1.000000e+02,1.000000e+02,0,0,Under,F\n"
               "1001002,2,1.080000e+02,1.080000e+02,0,0,Over,F\n");
    MapView view(support);
    EXPECT_EQ(view.markerAt({110.5f, 110.5f}), 1);
    EXPECT_EQ(view.markerAt({100.0f, 100.0f}), 0);
    EXPECT_EQ(view.markerAt({123.9f, 123.9f}), 1);
    EXPECT_EQ(view.markerAt({124.0f, 110.0f}), MapView::kNone);  // just right of both
    EXPECT_EQ(view.markerAt({99.9f, 110.0f}), MapView::kNone);
    view.getMarkers()[1]->setVisible(false);
    EXPECT_EQ(view.markerAt({110.5f, 110.5f}), 0);
    view.setZoomFactor(2.0f);
    view.getMarkers()[1]->setVisible(true);
    EXPECT_EQ(view.markerAt({110.5f, 110.5f}), MapView::kNone);
    EXPECT_EQ(view.markerAt({230.0f, 230.0f}), 1);
    EXPECT_EQ(view.markerAt({210.0f, 210.0f}), 0);
}

// Markers are drawn at their places in their colours, outlined in red when
// toggled on, the pressed one in white; hidden ones are not drawn.
TEST_F(PresetMapView, MarkersArePaintedWhereTheyStand)
{
    MapView view(support);
    const CPresetCacheEntry* current[] = {&view.getCache().entries[0]};
    view.highlightPresets(current, 1, false);
    view.getMarkers()[2]->setVisible(false);
    const auto shot = [&view] { return view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f); };
    juce::Image image = shot();
    // Pad A: a square at (100, 100), outlined in red; Bass A (a triangle
    // pointing down at (200, 100)) in grey.
    EXPECT_NE(image.getPixelAt(108, 108), kMapFillColour);
    const juce::Colour outlineOn = image.getPixelAt(101, 108), outlineOff = image.getPixelAt(208, 101);
    EXPECT_GT(outlineOn.getRed(), 200);
    EXPECT_LT(outlineOn.getGreen(), 60);
    EXPECT_NEAR(outlineOff.getRed(), 76, 30);
    EXPECT_NEAR(outlineOff.getGreen(), 76, 30);
    // Bass B at (100, 200) is hidden.
    for (int d = 0; d < 16; d += 3)
        EXPECT_EQ(image.getPixelAt(100 + d, 200 + d), kMapFillColour) << d;
    EXPECT_EQ(image.getPixelAt(150, 150), kMapFillColour);

    view.handleMouseDown({207, 103}, false);
    image = shot();
    EXPECT_EQ(image.getPixelAt(208, 106), juce::Colours::white);
    view.handleMouseUp({400, 400});
    image = shot();
    EXPECT_NE(image.getPixelAt(208, 106), juce::Colours::white);
}

// A scaled paint (a display's scale, the navigator's picture) draws the
// shapes themselves, at rest unless pressed, or a dot of the type's colour
// where a marker would be a few pixels.
TEST_F(PresetMapView, ScaledPaintsDrawShapesOrDots)
{
    MapView view(support);
    const juce::Image twice = view.createComponentSnapshot(view.getLocalBounds(), true, 2.0f);
    ASSERT_EQ(twice.getWidth(), 2048);
    const juce::Colour inside = twice.getPixelAt(216, 216);
    EXPECT_NE(inside, kMapFillColour);
    EXPECT_NE(inside, juce::Colours::white);
    EXPECT_GT(inside.getGreen(), inside.getRed());  // a pad: green

    const juce::Image small = view.createComponentSnapshot(view.getLocalBounds(), true, 0.125f);
    ASSERT_EQ(small.getWidth(), 128);
    const juce::Colour dot = small.getPixelAt(13, 13), pad = view.getMarkers()[0]->getMarkerColour();
    const juce::Colour expected = kMapFillColour.overlaidWith(pad);
    EXPECT_NEAR(dot.getRed(), expected.getRed(), 12);
    EXPECT_NEAR(dot.getGreen(), expected.getGreen(), 12);
    EXPECT_NEAR(dot.getBlue(), expected.getBlue(), 12);
}

// Counts what a paint draws: pictures no larger than a marker, and shapes.
class CountingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    int markerPictures = 0;
    int shapes = 0;

    void drawImage(const juce::Image& image, const juce::AffineTransform& t) override
    {
        markerPictures += image.getWidth() <= PresetMapButton::kMaxMarkerSize ? 1 : 0;
        LowLevelGraphicsSoftwareRenderer::drawImage(image, t);
    }
    void fillPath(const juce::Path& path, const juce::AffineTransform& t) override
    {
        ++shapes;
        LowLevelGraphicsSoftwareRenderer::fillPath(path, t);
    }
};

// A map of 3000 presets spread over the whole map.
class CrowdedMapView : public PresetMapView
{
protected:
    void SetUp() override
    {
        PresetMapView::SetUp();
        std::mt19937 random(99);
        std::uniform_real_distribution<float> place(0.0f, kMapMaxCoordinate);
        CPresetCache cache;
        for (int k = 0; k < kPresets; ++k)
        {
            CPresetCacheEntry e;
            e.identifier = 1001001 + k;
            e.type = k % kInstrumentTypeCount;
            e.x = place(random);
            e.y = place(random);
            e.setName("P" + std::to_string(k));
            cache.entries.push_back(e);
        }
        ASSERT_TRUE(cache.saveCache(support.cachePath, &productRecord()));
    }

    // What a look at every marker finds in `area`.
    static std::vector<int> everyVisibleMarkerIn(MapView& view, juce::Rectangle<int> area)
    {
        std::vector<int> result;
        for (size_t k = 0; k < view.getMarkers().size(); ++k)
            if (view.getMarkers()[k]->isVisible() && view.getMarkers()[k]->getBounds().intersects(area))
                result.push_back(static_cast<int>(k));
        return result;
    }

    static constexpr int kPresets = 3000;
};

// A paint of part of the view draws the visible markers that reach into
// that part, each once, and no other.
TEST_F(CrowdedMapView, PaintDrawsOnlyTheMarkersInTheArea)
{
    MapView view(support);
    ASSERT_EQ(view.getMarkers().size(), static_cast<size_t>(kPresets));
    view.updateInstVisibility(0xfff & ~(1 << 3));
    const juce::Rectangle<int> area(300, 200, 180, 130);
    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    CountingRenderer renderer(image);
    {
        juce::Graphics g(renderer);
        g.setOrigin(-area.getPosition());
        view.paintEntireComponent(g, false);
    }
    const std::vector<int> expected = everyVisibleMarkerIn(view, area);
    ASSERT_GT(expected.size(), 20u);
    EXPECT_LT(expected.size(), static_cast<size_t>(kPresets) / 10);
    EXPECT_EQ(renderer.markerPictures, static_cast<int>(expected.size()));
    EXPECT_EQ(renderer.shapes, 0);  // the pictures are made once, in a paint of their own
    EXPECT_EQ(view.visibleMarkersIn(area), expected);
}

// After every zoom the index answers as a look at every marker would, for
// painting and for the marker under the mouse.
TEST_F(CrowdedMapView, ZoomKeepsTheIndexTrue)
{
    MapView view(support);
    std::mt19937 random(5);
    for (float zoom : {2.0f, 0.5f, 5.0f, 1.0f})
    {
        SCOPED_TRACE(zoom);
        view.setZoomFactor(zoom);
        std::uniform_int_distribution<int> place(0, view.getWidth() - 1);
        for (int q = 0; q < 40; ++q)
        {
            const juce::Rectangle<int> area(place(random), place(random), 1 + q * 7, 1 + q * 5);
            ASSERT_EQ(view.visibleMarkersIn(area), everyVisibleMarkerIn(view, area)) << area.toString();
            const juce::Point<int> at = area.getPosition();
            const std::vector<int> under = everyVisibleMarkerIn(view, {at.x, at.y, 1, 1});
            ASSERT_EQ(view.markerAt(at.toFloat()), under.empty() ? MapView::kNone : under.back());
        }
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
