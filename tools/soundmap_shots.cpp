// Renders the sound map's views without a display, for gui/SoundMap/README.md's
// pictures: a map of 300 made-up presets with its background, the preset
// list beside the instrument filter, and the morpher with three snapshots.
//   build/tools/soundmap_shots OUTPUT_FOLDER
// Writes soundmap-map.png, soundmap-list.png and soundmap-morpher.png.
#include "CMapLookAndFeel.h"
#include "FakeSoundMapSupport.h"
#include "InstSelectorComponent.h"
#include "MorpherComponent.h"
#include "PresetBrowser.h"
#include "PresetListComponent.h"
#include "PresetMapComponent.h"

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace soundmaptest;

namespace {
// Number of made-up presets; index 150, half of it, also splits Factory from User authors.
constexpr int kPresets = 300;

// False if the stream cannot open or PNG encoding fails.
bool writePng(const juce::Image& image, const juce::File& file)
{
    // An existing file is deleted first, because a juce::FileOutputStream on an existing file
    // appends at its end rather than replacing it.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// Clusters of presets by instrument type, named after their type.
CPresetCache makeCache()
{
    // A fixed seed gives the same preset positions, and so the same pictures, on every run.
    std::mt19937 random(7391);
    std::normal_distribution<float> spread(0.0f, 70.0f);
    std::uniform_real_distribution<float> centre(150.0f, 870.0f);
    // One random cluster centre per instrument type, each coordinate in 150..870, so most of a
    // cluster's spread (standard deviation 70) stays inside the 0..1023 map.
    float cx[kInstrumentTypeCount], cy[kInstrumentTypeCount];
    for (int t = 0; t < kInstrumentTypeCount; ++t)
    {
        cx[t] = centre(random);
        cy[t] = centre(random);
    }
    CPresetCache cache;
    for (int i = 0; i < kPresets; ++i)
    {
        CPresetCacheEntry e;
        // Types cycle through every instrument type, so consecutive presets fall into different
        // clusters.
        e.type = i % kInstrumentTypeCount;
        // Three digit groups from the index, i/100, (i/20)%5 and i%20, each offset to start at 1.
        // For i = 42 this gives 1001001 + 0 + 2000 + 2 = 1003003, and for i = 250 it gives 1001001
        // + 2000000 + 2000 + 10 = 3003011. Distinct indices always give distinct identifiers.
        e.identifier = 1001001 + (i / 100) * 1000000 + (i / 20 % 5) * 1000 + i % 20;
        // Gaussian offsets are clamped to 0..1023, so outliers pile up on the map's border instead
        // of leaving it.
        e.x = juce::jlimit(0.0f, 1023.0f, cx[e.type] + spread(random));
        e.y = juce::jlimit(0.0f, 1023.0f, cy[e.type] + spread(random));
        // The type's name plus "_" and the index, which keeps every name unique.
        e.setName(std::string(sInstNames[e.type]) + "_" + std::to_string(i));
        e.setAuthor(i < 150 ? "Factory" : "User");
        cache.entries.push_back(e);
    }
    return cache;
}
}  // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for a missing argument, 1 if any image failed, 0 otherwise.
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // A relative folder is resolved against the working directory; an absolute one is used as
    // given.
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    output.createDirectory();
    // createTempFile only yields an unused path. It becomes a folder on the next line and is
    // removed recursively before exit.
    const juce::File root = juce::File::createTempFile("vyr-shots");
    root.createDirectory();
    // Both variables point at the throwaway folder, so files found through them land there.
    setenv("VYR7391_ROOT", root.getFullPathName().toRawUTF8(), 1);
    setenv("HOME", root.getFullPathName().toRawUTF8(), 1);

    // JUCE components need a message manager. It is created before any component and deleted after
    // all of them.
    juce::MessageManager::getInstance();
    CMapLookAndFeel look;
    // Every component created below draws with this look; the default is reset to nullptr before
    // look goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    bool ok = true;
    {
        FakeSoundMapSupport support;
        dataFolder().getChildFile("save").createDirectory();
        CPresetCache cache = makeCache();
        // Because of &&, the background image is computed only if saving the cache succeeded.
        ok = cache.saveCache(support.cachePath, support.getPlugSpecific()) && cache.computeBackImage(support);

        CPresetMapComponentT<FakeSoundMapSupport> map(support);
        map.setZoomFactor(0.5f);
        // Entry 42 of the map's own cache is marked as the current preset, both on the map and in
        // the navigator.
        const CPresetCacheEntry* current[] = {&map.getCache().entries[42]};
        map.highlightPresets(current, 1, true);
        ObservableViewport viewport;
        viewport.setSize(512, 512);
        viewport.setScrollBarsShown(false, false);
        // false: the viewport must not delete the map, which lives on the stack.
        viewport.setViewedComponent(&map, false);
        CMapNavigator navigator(&viewport);
        navigator.setSize(128, 128);
        navigator.highlightPreset(current[0]);
        // 648 pixels wide: the 512-pixel map, an 8-pixel gap, then the 128-pixel navigator at x =
        // 520.
        juce::Image shot(juce::Image::RGB, 512 + 8 + 128, 512, true);
        {
            juce::Graphics g(shot);
            g.fillAll(CMapLookAndFeel::kBackColor);
            g.drawImageAt(map.createComponentSnapshot(map.getLocalBounds()), 0, 0);
            g.drawImageAt(navigator.createComponentSnapshot(navigator.getLocalBounds()), 520, 0);
        }
        // Once ok is false, && skips the remaining writes, so pictures after a failed one are not
        // written.
        ok = ok && writePng(shot, output.getChildFile("soundmap-map.png"));
        // Detached here so the viewport no longer refers to the map.
        viewport.setViewedComponent(nullptr, false);

        CPresetListComponent list;
        // Four snapshot slots with slot 1 empty. Slots 0, 2 and 3 hold entries 5, 9 and 1, the
        // same entries the morpher receives below in the same slots.
        const CPresetCacheEntry* snaps[4] = {&map.getCache().entries[5], nullptr, &map.getCache().entries[9],
                                             &map.getCache().entries[1]};
        list.setSnapshotSlots(snaps);
        list.setPresetCache(&map.getCache());
        // The mask has bits 0 to 11 set except bit 4, the same index 4 that the filter below gets
        // with false.
        list.updateInstVisibility(0xfff & ~(1 << 4));
        list.sortOrderChanged(CPresetListComponent::kColumnName, true);
        // Entry 1 is also in snapshot slot 3, so the highlighted row is one with a snapshot.
        list.highlightPreset(&map.getCache().entries[1]);
        CInstSelectorComponent filter;
        filter.updateInst(4, false);
        juce::Image listShot(juce::Image::RGB, 512 + 130, 512, true);
        {
            juce::Graphics g(listShot);
            g.fillAll(CMapLookAndFeel::kBackColor);
            g.drawImageAt(list.createComponentSnapshot(list.getLocalBounds()), 0, 0);
            // Only the filter's top 130 by 340 pixels are captured, placed right of the 512-pixel
            // list.
            g.drawImageAt(filter.createComponentSnapshot({0, 0, 130, 340}), 512, 0);
        }
        ok = ok && writePng(listShot, output.getChildFile("soundmap-list.png"));

        CMorpherComponentT<FakeSoundMapSupport> morpher(support);
        morpher.updatePreset(map.getCache().entries[5], 0);
        morpher.updatePreset(map.getCache().entries[9], 2);
        morpher.updatePreset(map.getCache().entries[1], 3);
        // A press, drag and release from (200, 230) to (300, 330), so the picture shows the
        // morpher after a drag.
        morpher.getMorpher().morphingMouseDown({200, 230});
        morpher.getMorpher().morphingMouseDrag({300, 330});
        morpher.getMorpher().morphingMouseUp({300, 330});
        ok = ok
            && writePng(morpher.createComponentSnapshot(morpher.getLocalBounds()),
                        output.getChildFile("soundmap-morpher.png"));

        // The whole browser as the "Sound MAP" window shows it: a preset
        // picked, two snapshots taken, the map at zoom 0.5.
        CPresetBrowserT<FakeSoundMapSupport> browser(support);
        // Synchronous notification applies the zoom before the snapshot is taken.
        browser.getZoomSlider().setValue(0.5, juce::sendNotificationSync);
        browser.externalLoadPreset(map.getCache().entries[5].identifier);
        browser.actionListenerCallback("fn");
        browser.externalLoadPreset(map.getCache().entries[42].identifier);
        browser.actionListenerCallback("fw");
        ok = ok
            && writePng(browser.createComponentSnapshot(browser.getLocalBounds()),
                        output.getChildFile("soundmap-browser.png"));
    }
    // Teardown in order: the default look is cleared, then JUCE's DeletedAtShutdown objects go,
    // then the message manager. The components died when the block above ended.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    // The temporary folder is removed whatever the outcome.
    root.deleteRecursively();
    std::printf("%s\n", ok ? "written" : "failed");
    return ok ? 0 : 1;
}
