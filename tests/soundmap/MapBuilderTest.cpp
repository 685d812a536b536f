#include "FakeSoundMapSupport.h"
#include "MapBuilderSettings.h"
#include "PresetMapBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace soundmaptest;

namespace {
// The progress side of a rebuild without a window: records the steps and
// answers stop requests from a callback.
struct FakeProgress
{
    std::vector<double> progress;
    std::vector<juce::String> messages;
    std::function<bool()> stopWhen;

    void setProgress(double p) { progress.push_back(p); }
    void setStatusMessage(const juce::String& m) { messages.push_back(m); }
    bool threadShouldExit() const { return stopWhen && stopWhen(); }
};

class MapBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dataFolder().getChildFile("save").createDirectory();
        dataFile(support.cachePath).deleteFile();
        dataFile(support.imagePath).deleteFile();
        CPresetCache::sWeights[0] = 1.0f;
        CPresetCache::sWeights[2] = 7.0f;
        CPresetCache::sWeights[3] = 2.0f;
    }

    MapBuildResult run() { return RunMapBuildSteps(support, progress, cache, vectors); }

    FakeSoundMapSupport support;
    FakeProgress progress;
    CPresetCache cache;
    FeatureVectors vectors;
};

// The walk loads every preset under the process lock, in walk order, and
// builds entries and weighted feature vectors from what it loaded.
TEST_F(MapBuilder, WalkHoldsTheLockAndBuildsEntriesAndVectors)
{
    support.matrixCells = 2;
    ASSERT_TRUE(cache.buildCache(support, vectors));
    EXPECT_EQ(support.loads, (std::vector<int>{1001001, 1001002, 2001001}));
    for (int32_t count : support.lockAtLoad)
        EXPECT_EQ(count, 1);
    EXPECT_EQ(support.lock.lockCount.load(), 0);

    ASSERT_EQ(cache.entries.size(), 3u);
    EXPECT_EQ(cache.entries[1].identifier, 1001002);
    EXPECT_EQ(cache.entries[1].type, 2);
    EXPECT_STREQ(cache.entries[1].name, "Deep Bass");
    EXPECT_STREQ(cache.entries[1].author, "Factory");
    EXPECT_EQ(cache.entries[1].x, 0.0f);

    // 12 instrument values, 2 matrix cells, 7 walked parameters.
    ASSERT_EQ(vectors.size(), 3u);
    const std::vector<float>& v = vectors[1];
    ASSERT_EQ(v.size(), 12u + 2u + 7u);
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(v[static_cast<size_t>(t)], t == 2 ? 7.0f : 0.0f) << t;
    EXPECT_EQ(v[12], 2.0f);                            // cell 1 × matrix weight 2
    EXPECT_FLOAT_EQ(v[14], 7.0f * 1.0f * 0.3f);        // parameter 0: weight 1
    EXPECT_FLOAT_EQ(v[15], 7.0f * 2.0f * 1.3f);        // parameter 1: weight 2
    EXPECT_FLOAT_EQ(v[20], 7.0f * 0.5f * (0.3f + 9));  // parameter 9
}

TEST_F(MapBuilder, LockIsReleasedWhenALoadThrows)
{
    support.throwOnLoad = 1001002;
    EXPECT_THROW(cache.buildCache(support, vectors), std::runtime_error);
    EXPECT_EQ(support.lock.lockCount.load(), 0);
    EXPECT_EQ(support.lockAtLoad, (std::vector<int32_t>{1, 1}));
}

TEST_F(MapBuilder, TypeOutsideTheTableCountsAsOther)
{
    support.presets[0].type = 40;
    ASSERT_TRUE(cache.buildCache(support, vectors));
    EXPECT_EQ(cache.entries[0].type, 0);
    EXPECT_EQ(vectors[0][0], 7.0f);
}

// Positions go to entries by index: a tree that grew or shrank since the
// walk never makes the update read past the points.
TEST_F(MapBuilder, UpdateAssignsPositionsByIndex)
{
    ASSERT_TRUE(cache.buildCache(support, vectors));
    support.presets.push_back({3001001, "Added", "New", 4, 0.0f});
    ASSERT_TRUE(cache.updateCache(support, {{10.0f, 20.0f}, {30.0f, 40.0f}}));
    EXPECT_EQ(cache.entries[0].x, 10.0f);
    EXPECT_EQ(cache.entries[1].y, 40.0f);
    EXPECT_EQ(cache.entries[2].x, 0.0f);
    ASSERT_TRUE(cache.updateCache(support, std::vector<MapPoint>(5, MapPoint{1.0f, 2.0f})));
    EXPECT_EQ(cache.entries.size(), 3u);
    EXPECT_EQ(cache.entries[2].x, 1.0f);

    CPresetCache read;
    ASSERT_TRUE(read.loadCache(support.cachePath, &productRecord()));
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_STREQ(read.entries[0].name, "Warm_Pad");
}

// Progress only grows, passes every step's fraction as the step begins and
// moves on within the steps as their work gets done.
TEST_F(MapBuilder, AllStepsWriteBothFiles)
{
    EXPECT_EQ(run(), MapBuildResult::Completed);
    ASSERT_FALSE(progress.progress.empty());
    for (size_t k = 1; k < progress.progress.size(); ++k)
        ASSERT_GE(progress.progress[k], progress.progress[k - 1]) << k;
    for (double step : kStepProgress)
        EXPECT_NE(std::find(progress.progress.begin(), progress.progress.end(), step), progress.progress.end()) << step;
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE(step);
        EXPECT_NE(std::find_if(progress.progress.begin(), progress.progress.end(),
                               [step](double p) { return p > kStepProgress[step] && p < kStepProgress[step + 1]; }),
                  progress.progress.end());
    }
    EXPECT_EQ(progress.progress.back(), kStepProgress[3]);
    ASSERT_EQ(progress.messages.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(progress.messages[k], kStepMessages[k]);
    EXPECT_EQ(support.lock.lockCount.load(), 0);

    CPresetCache read;
    ASSERT_TRUE(read.loadCache(support.cachePath, &productRecord()));
    ASSERT_EQ(read.entries.size(), 3u);
    for (const CPresetCacheEntry& e : read.entries)
    {
        EXPECT_GE(e.x, 0.0f);
        EXPECT_LE(e.x, kMapMaxCoordinate);
    }
    const juce::Image image = juce::ImageFileFormat::loadFrom(dataFile(support.imagePath));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), kMapSize);
}

// A stop asked for in the middle of a step ends that step at once: no
// further preset is loaded, no file is written, the lock is free.
TEST_F(MapBuilder, StopInsideTheWalkEndsItAndWritesNothing)
{
    progress.stopWhen = [this] { return support.loads.size() >= 2; };
    EXPECT_EQ(run(), MapBuildResult::Stopped);
    EXPECT_EQ(support.loads.size(), 2u);
    EXPECT_EQ(support.lock.lockCount.load(), 0);
    EXPECT_FALSE(dataFile(support.cachePath).exists());
    EXPECT_FALSE(dataFile(support.imagePath).exists());
}

// A stop during the scaling ends it there: no cache file, no image.
TEST_F(MapBuilder, StopWhileScalingWritesNothing)
{
    support.presets.clear();
    for (int k = 0; k < 3 * static_cast<int>(CBasicScalerEngine::kRowsPerCheck); ++k)
        support.presets.push_back({1001001 + k, "P", "F", k % 12, 0.001f * static_cast<float>(k)});
    progress.stopWhen = [this] {
        return !progress.progress.empty() && progress.progress.back() > kStepProgress[1] + 0.01;
    };
    EXPECT_EQ(run(), MapBuildResult::Stopped);
    EXPECT_EQ(progress.messages.size(), 2u);
    EXPECT_LT(progress.progress.back(), kStepProgress[2]);
    EXPECT_FALSE(dataFile(support.cachePath).exists());
    EXPECT_FALSE(dataFile(support.imagePath).exists());
}

TEST_F(MapBuilder, StopWhilePaintingKeepsTheCacheAndWritesNoImage)
{
    progress.stopWhen = [this] { return progress.messages.size() >= 3; };
    EXPECT_EQ(run(), MapBuildResult::Stopped);
    EXPECT_TRUE(dataFile(support.cachePath).exists());
    EXPECT_FALSE(dataFile(support.imagePath).exists());
}

TEST_F(MapBuilder, UnwritableCacheIsAFailure)
{
    support.cachePath = "missing-folder/presetCache.dat";
    EXPECT_EQ(run(), MapBuildResult::Failed);
}

TEST_F(MapBuilder, EmptyTreeGivesEmptyCacheAndUniformBackground)
{
    support.presets.clear();
    EXPECT_EQ(run(), MapBuildResult::Completed);
    EXPECT_EQ(readBytes(support.cachePath), "");
    const juce::Image image = juce::ImageFileFormat::loadFrom(dataFile(support.imagePath));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(40, 255, 40));
    EXPECT_EQ(image.getPixelAt(1023, 512), juce::Colour(40, 255, 40));
}

// The builder's worker body: a throwing load ends as a failure with the
// lock released, never as an exception leaving the thread.
TEST_F(MapBuilder, WorkerTurnsAThrowingLoadIntoAFailure)
{
    support.throwOnLoad = 2001001;
    EXPECT_EQ(RunMapBuild(support, progress, cache, vectors), MapBuildResult::Failed);
    EXPECT_EQ(support.lock.lockCount.load(), 0);
}

TEST(MapBuilderSettingsPanel, WeightsByKey)
{
    MapBuilderSettings settings;
    EXPECT_EQ(settings.getWidth(), 500);
    EXPECT_EQ(settings.getHeight(), 220);
    const char* keys[] = {"Inst", "Att", "Par", "Matx"};
    for (int k = 0; k < 4; ++k)
        settings.setWeight(keys[k], 1.5f + static_cast<float>(k));
    settings.setWeight("Other", 9.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(settings.getWeight(keys[k]), 1.5f + static_cast<float>(k)) << keys[k];
    EXPECT_EQ(settings.getWeight("Other"), 0.0f);
    EXPECT_EQ(settings.getWeight("inst"), 0.0f);
}
}  // namespace
