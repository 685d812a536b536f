// Preset map view benchmark: a view over a made-up cache of N presets
// (default 30000) spread over the whole map, painted as the browser's
// 512 x 512 viewport shows it: at zoom 1 (a quarter of the map visible),
// at zoom 0.5 (all of it) and at zoom 5 (a small part), the navigator's
// picture of the whole map, and the time to find the marker under the mouse.
// Prints the median of the rounds.
//   build/tools/mapview_bench [PRESETS] [--rounds R]
// Run it by hand on a quiet core (taskset); it is not a test.
#include "FakeSoundMapSupport.h"
#include "PresetMapComponent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace soundmaptest;

namespace {
constexpr int kDefaultPresets = 30000;
constexpr int kDefaultRounds = 5;
constexpr int kViewportSide = 512;  // the browser's viewport
constexpr int kHitProbes = 2000;
constexpr int kNavigatorSide = 128;

using Clock = std::chrono::steady_clock;
using MapView = CPresetMapComponentT<FakeSoundMapSupport>;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

CPresetCache makeCache(int presets)
{
    std::mt19937 random(7391);
    std::uniform_real_distribution<float> place(0.0f, kMapMaxCoordinate);
    CPresetCache cache;
    cache.entries.resize(static_cast<size_t>(presets));
    for (int i = 0; i < presets; ++i)
    {
        CPresetCacheEntry& e = cache.entries[static_cast<size_t>(i)];
        e.identifier = 1001001 + i;
        e.type = i % kInstrumentTypeCount;
        e.x = place(random);
        e.y = place(random);
        e.setName("Preset_" + std::to_string(i));
        e.setAuthor("Bench");
    }
    return cache;
}

// One paint of the viewport's visible part of the view, as a window repaint
// does it, in milliseconds.
double paintOnce(juce::Viewport& viewport)
{
    juce::Image image(juce::Image::ARGB, kViewportSide, kViewportSide, true);
    juce::Graphics g(image);
    const auto start = Clock::now();
    viewport.paintEntireComponent(g, true);
    return millisecondsSince(start);
}

void benchPaint(MapView& view, juce::Viewport& viewport, float zoom, int rounds)
{
    view.setZoomFactor(zoom);
    const int centre = (view.getWidth() - kViewportSide) / 2;
    viewport.setViewPosition(centre, centre);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r)
        times.push_back(paintOnce(viewport));
    std::printf("  paint at zoom %.1f   %8.2f ms\n", static_cast<double>(zoom), median(times));
}

// The navigator beside the map: the whole view scaled into 128 x 128.
void benchNavigator(MapView& view, juce::Viewport& viewport, int rounds)
{
    view.setZoomFactor(1.0f);
    ObservableViewport observed;
    observed.setScrollBarsShown(false, false);
    observed.setSize(kViewportSide, kViewportSide);
    viewport.setViewedComponent(nullptr, false);
    observed.setViewedComponent(&view, false);
    CMapNavigator navigator(&observed);
    navigator.setSize(kNavigatorSide, kNavigatorSide);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r)
    {
        juce::Image image(juce::Image::ARGB, kNavigatorSide, kNavigatorSide, true);
        juce::Graphics g(image);
        const auto start = Clock::now();
        navigator.paintEntireComponent(g, true);
        times.push_back(millisecondsSince(start));
    }
    std::printf("  navigator paint     %8.2f ms\n", median(times));
    observed.setViewedComponent(nullptr, false);
    viewport.setViewedComponent(&view, false);
}

// The marker under the mouse at many places of the view (what every mouse
// move and click asks), per look-up.
void benchHitTest(MapView& view, int rounds)
{
    view.setZoomFactor(1.0f);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> place(0, view.getWidth() - 1);
    std::vector<juce::Point<int>> probes;
    for (int k = 0; k < kHitProbes; ++k)
        probes.push_back({place(random), place(random)});
    std::vector<double> times;
    int found = 0;
    for (int r = 0; r < rounds; ++r)
    {
        const auto start = Clock::now();
        for (const juce::Point<int>& p : probes)
            found += view.markerAt(p.toFloat()) != MapView::kNone ? 1 : 0;
        times.push_back(millisecondsSince(start) * 1000.0 / kHitProbes);
    }
    std::printf("  hit test            %8.2f us per look-up (%d found)\n", median(times), found);
}
}  // namespace

int main(int argc, char** argv)
{
    int presets = kDefaultPresets, rounds = kDefaultRounds;
    for (int k = 1; k < argc; ++k)
    {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++k]));
        else if (argv[k][0] != '-')
            presets = std::max(1, std::atoi(argv[k]));
        else
        {
            std::fprintf(stderr, "usage: %s [PRESETS] [--rounds R]\n", argv[0]);
            return 2;
        }
    }
    const juce::File root = juce::File::createTempFile("vyr-mapview-bench");
    root.createDirectory();
    setenv("VYR7391_ROOT", root.getFullPathName().toRawUTF8(), 1);
    setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
    juce::MessageManager::getInstance();
    bool ok = true;
    {
        FakeSoundMapSupport support;
        dataFolder().getChildFile("save").createDirectory();
        ok = makeCache(presets).saveCache(support.cachePath, support.getPlugSpecific());
        const auto start = Clock::now();
        MapView view(support);
        std::printf("%d presets: view made in %.1f ms, %d rounds\n", presets, millisecondsSince(start), rounds);
        ok = ok && view.getCache().entries.size() == static_cast<size_t>(presets);
        juce::Viewport viewport;
        viewport.setScrollBarsShown(false, false);
        viewport.setSize(kViewportSide, kViewportSide);
        viewport.setViewedComponent(&view, false);
        for (float zoom : {1.0f, 0.5f, 5.0f})
            benchPaint(view, viewport, zoom, rounds);
        benchNavigator(view, viewport, rounds);
        benchHitTest(view, rounds);
        viewport.setViewedComponent(nullptr, false);
    }
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    root.deleteRecursively();
    return ok ? 0 : 1;
}
