/*
 * Tests CPresetCache::createBackground, which paints a kMapSize square opaque image from the cache
 * entries and can be cut short by a stop callback. With no entries the image is one plain colour;
 * each entry adds a glow in its type's colour that fades with distance from its point, and a type
 * outside the colour table paints like type 0. The last test writes the image as PNG through
 * CCPFileIO and TembrixFileOutputStream, then reads the file back directly.
 */
#include "CCPFileIO.h"
#include "InstrumentTypes.h"
#include "PresetCache.h"
#include "SoundMapTestData.h"
#include "TembrixFileOutputStream.h"

#include <gtest/gtest.h>

#include <memory>

using namespace soundmaptest;

namespace {
juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

TEST(MapBackground, EmptyCacheGivesOneUniformColour)
{
    const juce::Image image = CPresetCache().createBackground();
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), kMapSize);
    EXPECT_EQ(image.getHeight(), kMapSize);
    EXPECT_FALSE(image.hasAlphaChannel());
    // The four corners of the image and an inner point must all hold the same base colour.
    for (const auto& [x, y] : {std::pair{0, 0}, {1023, 1023}, {512, 300}, {1023, 0}})
    {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        EXPECT_EQ(pixel(image, x, y), juce::Colour(40, 255, 40));
    }
}

// One preset at the top-left corner: its pixel is the brightest, and every
// pixel beyond the glow's reach keeps the darkest red and blue.
TEST(MapBackground, OnePresetGlowsInItsColour)
{
    CPresetCache cache;
    CPresetCacheEntry e;
    e.type = 3;  // Lead: red
    cache.entries = {e};
    const juce::Image image = cache.createBackground();
    const juce::Colour corner = pixel(image, 0, 0);
    EXPECT_EQ(std::max({corner.getRed(), corner.getGreen(), corner.getBlue()}), 255);
    EXPECT_EQ(corner.getRed(), 255);
    const juce::Colour far = pixel(image, 1023, 1023);
    EXPECT_EQ(far.getRed(), 40);
    EXPECT_EQ(far.getBlue(), 40);
    // (190, 190) is about 268.7 from the corner, so it lies just past the reach, like the two
    // points 268 along an axis.
    for (const auto& [x, y] : {std::pair{268, 0}, {0, 268}, {190, 190}, {600, 20}})
    {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        EXPECT_EQ(pixel(image, x, y), far);
    }
    // Inside the reach the glow fades with distance.
    EXPECT_GT(pixel(image, 100, 0).getRed(), pixel(image, 200, 0).getRed());
    // At 260 the red is still above the base, so the reach ends between 260 and about 268.
    EXPECT_GT(pixel(image, 260, 0).getRed(), far.getRed());
}

// A type outside the colour table paints like "Other" instead of reading past it.
TEST(MapBackground, TypeOutsideTheTablePaintsAsOther)
{
    CPresetCache a, b;
    CPresetCacheEntry e;
    e.x = e.y = 500.0f;
    // Type 0 is the reference, and 99 is far outside the table; the second check looks inside the
    // glow, not only at the centre.
    e.type = 0;
    a.entries = {e};
    e.type = 99;
    b.entries = {e};
    const juce::Image ia = a.createBackground(), ib = b.createBackground();
    EXPECT_EQ(pixel(ia, 500, 500), pixel(ib, 500, 500));
    EXPECT_EQ(pixel(ia, 400, 520), pixel(ib, 400, 520));
}

TEST(MapBackground, StopCheckGivesNoImage)
{
    CPresetCache cache;
    cache.entries.resize(3);
    // The stop callback answers true on its first call, so even three entries yield an invalid
    // image.
    EXPECT_FALSE(cache.createBackground([] { return true; }).isValid());
}

// The PNG goes through the file layer and reads back with the same pixels.
TEST(MapBackground, PngThroughTheFileLayerReadsBack)
{
    CPresetCache cache;
    CPresetCacheEntry e;
    e.x = 700.0f;
    e.y = 100.0f;
    e.type = 1;
    cache.entries = {e};
    const juce::Image image = cache.createBackground();
    dataFolder().getChildFile("save").createDirectory();
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(&productRecord()));
    ASSERT_EQ(file->Open("save/mapBackground.png", "wb"), 0);
    {
        TembrixFileOutputStream stream(*file);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
        EXPECT_GT(stream.getPosition(), 0);
        // The stream is expected to refuse seeking back to the start.
        EXPECT_FALSE(stream.setPosition(0));
    }
    ASSERT_EQ(file->Close(), 0);
    // The read goes through dataFile, outside the file layer.
    const juce::Image read = juce::ImageFileFormat::loadFrom(dataFile("save/mapBackground.png"));
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.getWidth(), kMapSize);
    for (const auto& [x, y] : {std::pair{700, 100}, {0, 0}, {650, 150}})
        EXPECT_EQ(read.getPixelAt(x, y), image.getPixelAt(x, y));
}
}  // namespace
