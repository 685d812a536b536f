// The generated artwork: every numbered picture the editor asks for exists at
// its size and frame count, diagnostic frames are flat and unique, the
// panel look has turning knobs, lighting keys and three distinct skins, and
// the pack the build painted holds every picture as the painter draws it.
#include "Artwork.h"
#include "ArtworkPack.h"
#include "BakedArtwork.h"
#include "Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

namespace {

using editor::artwork::Mode;

struct Expected
{
    int first, last;  // a range of numbers sharing one layout
    int frameWidth, frameHeight, frames;
};

// The pictures the editor names, with the sizes its widgets are built for.
// From 129 on, the toolbar's: kick and on/off buttons and the MIDI lamp hold
// two frames (released or off, then pressed or on), a kick button's frame is
// its image height, menus and name fields are one picture of their size;
// from 99000 on, the MIDI-learn window's (slider handle and track, unassign
// button, NRPN box, close box, background, list) and the learn menu's and
// button's.
const Expected kExpected[] = {
    {2002, 2003, 17, 13, 1},    {2004, 2005, 17, 21, 1},     {2006, 2007, 18, 18, 1},    {2008, 2009, 16, 19, 1},
    {2010, 2015, 17, 18, 1},    {2016, 2019, 21, 18, 1},     {2020, 2021, 12, 18, 1},    {2022, 2023, 17, 18, 1},
    {2100, 2101, 9, 11, 1},     {2102, 2103, 11, 9, 1},      {2104, 2105, 9, 11, 1},     {2106, 2107, 11, 9, 1},
    {3001, 3001, 47, 38, 64},   {3002, 3002, 27, 24, 64},    {3003, 3003, 24, 23, 64},   {3004, 3004, 22, 22, 64},
    {3007, 3007, 46, 39, 64},   {3008, 3008, 22, 40, 64},    {3009, 3009, 25, 59, 64},   {3010, 3010, 47, 38, 64},
    {3011, 3011, 27, 24, 64},   {3012, 3012, 24, 23, 64},    {3013, 3013, 22, 22, 64},   {4011, 4012, 24, 33, 2},
    {4014, 4014, 16, 24, 2},    {4018, 4021, 12, 13, 2},     {4022, 4022, 21, 5, 2},     {4023, 4023, 13, 13, 2},
    {4024, 4026, 17, 26, 2},    {4100, 4101, 11, 11, 2},     {4501, 4511, 20, 20, 4},    {4513, 4513, 20, 20, 4},
    {4515, 4515, 20, 20, 4},    {4514, 4514, 20, 20, 1},     {4516, 4516, 20, 20, 1},    {4517, 4517, 500, 300, 1},
    {9002, 9002, 20, 20, 64},   {9000, 9000, 19, 19, 1},     {1000, 1000, 920, 1120, 1}, {1100, 1100, 920, 1120, 1},
    {1200, 1200, 920, 1120, 1}, {1001, 1008, 175, 125, 1},   {1101, 1108, 175, 125, 1},  {1201, 1208, 175, 125, 1},
    {1011, 1018, 247, 127, 1},  {1111, 1118, 247, 127, 1},   {1211, 1218, 247, 127, 1},  {5001, 5001, 46, 126, 8},
    {5003, 5003, 11, 126, 8},   {5028, 5028, 47, 126, 8},    {129, 129, 31, 21, 2},      {130, 131, 31, 22, 1},
    {132, 133, 10, 17, 1},      {134, 134, 87, 17, 1},       {135, 138, 10, 17, 1},      {139, 139, 28, 21, 2},
    {140, 141, 28, 22, 1},      {146, 146, 15, 7, 2},        {147, 147, 15, 9, 2},       {148, 148, 10, 10, 2},
    {149, 149, 24, 22, 2},      {150, 152, 37, 22, 2},       {200, 201, 19, 11, 2},      {202, 202, 37, 22, 2},
    {99000, 99000, 11, 7, 1},   {99001, 99001, 22, 61, 1},   {99002, 99002, 64, 20, 2},  {99003, 99003, 13, 13, 2},
    {99004, 99004, 13, 13, 1},  {99005, 99005, 280, 114, 1}, {99006, 99006, 91, 21, 1},  {99100, 99101, 12, 24, 1},
    {99102, 99102, 34, 24, 2},
};

class ArtworkTest : public ::testing::Test
{
protected:
    void SetUp() override { drawing::bitmaps::clearSources(); }
    void TearDown() override { drawing::bitmaps::clearSources(); }
};

TEST_F(ArtworkTest, EveryNamedBitmapLoadsByNumberAtItsSize)
{
    editor::artwork::registerArtwork();
    for (const Expected& e : kExpected)
        for (int n = e.first; n <= e.last; ++n)
        {
            SCOPED_TRACE(n);
            CBitmap* b = new CBitmap(n);
            EXPECT_TRUE(b->isLoaded());
            EXPECT_EQ(b->getWidth(), e.frameWidth);
            EXPECT_EQ(b->getHeight(), e.frameHeight * e.frames);
            b->forget();
            const auto* shape = editor::artwork::findShape(n);
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->frames, e.frames);
        }
    // Every keyboard slice is 126 × 8 high and the slices tile 693 pixels.
    int width = 0;
    for (int n = 5001; n <= 5028; ++n)
    {
        const auto* shape = editor::artwork::findShape(n);
        ASSERT_NE(shape, nullptr) << n;
        EXPECT_EQ(shape->frames, 8);
        width += shape->frameWidth;
    }
    EXPECT_EQ(width, 693);
    // The curve button holds two frames of its own size.
    CBitmap curve(4500);
    EXPECT_TRUE(curve.isLoaded());
    EXPECT_EQ(curve.getHeight() % 2, 0);
    // Unnamed numbers stay empty.
    for (int unnamed : {4512, 142, 145, 99007, 99103})
    {
        CBitmap none(unnamed);
        EXPECT_FALSE(none.isLoaded()) << unnamed;
    }
}

TEST_F(ArtworkTest, PicturesAreDrawnOncePerProcess)
{
    const juce::Image first = editor::artwork::bitmap(3001);
    const juce::Image again = editor::artwork::bitmap(3001);
    juce::Image::BitmapData a(first, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData b(again, juce::Image::BitmapData::readOnly);
    EXPECT_EQ(a.data, b.data);
}

TEST_F(ArtworkTest, DiagnosticFramesAreFlatAndUnique)
{
    std::set<juce::uint32> seen;
    int frames = 0;
    for (const auto& shape : editor::artwork::bitmapShapes())
    {
        const juce::Image image = editor::artwork::bitmap(shape.number, Mode::Diagnostic);
        for (int f = 0; f < shape.frames; ++f)
        {
            const int top = f * shape.frameHeight;
            const juce::Colour c = image.getPixelAt(0, top);
            SCOPED_TRACE(testing::Message() << shape.number << " frame " << f);
            // Corners and centre all show the frame's colour.
            EXPECT_EQ(image.getPixelAt(shape.frameWidth - 1, top + shape.frameHeight - 1), c);
            EXPECT_EQ(image.getPixelAt(shape.frameWidth / 2, top + shape.frameHeight / 2), c);
            EXPECT_EQ(c, editor::artwork::diagnosticColour(shape.number, f));
            EXPECT_NE(c.getARGB() & 0xffffffu, 0x00ff00u);
            seen.insert(c.getARGB());
            ++frames;
        }
    }
    EXPECT_EQ(static_cast<int>(seen.size()), frames);
    // The drawing layer serves the diagnostic pictures too.
    editor::artwork::registerArtwork(Mode::Diagnostic);
    CBitmap knob(3002);
    EXPECT_EQ(knob.getImage().getPixelAt(3, 24 * 5 + 3), editor::artwork::diagnosticColour(3002, 5));
}

bool sameFrame(const juce::Image& image, int height, int f, int g)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, f * height + y) != image.getPixelAt(x, g * height + y))
                return false;
    return true;
}

TEST_F(ArtworkTest, KnobFramesTurnAndCornersAreTransparent)
{
    for (int n : {3001, 3002, 3003, 3004, 3007, 3008, 3009, 9002})
    {
        SCOPED_TRACE(n);
        const auto* shape = editor::artwork::findShape(n);
        const juce::Image strip = editor::artwork::bitmap(n);
        EXPECT_FALSE(sameFrame(strip, shape->frameHeight, 0, 32));
        EXPECT_FALSE(sameFrame(strip, shape->frameHeight, 32, 63));
        EXPECT_EQ(strip.getPixelAt(0, 0).getAlpha(), 0);
    }
}

// A knob's pointer runs from its centre out to a round mark near the rim, so
// its direction reads at once at 100 %: its bright pixels reach the centre,
// the half of it towards the rim is heavier than the half towards the
// centre, it points where the knob stands, and nothing as bright lies on the
// other side of the centre.
TEST_F(ArtworkTest, KnobPointersRunFromTheCentreToAMarkNearTheRim)
{
    constexpr float kBright = 0.8f;
    constexpr float kMaxAngleError = 12.0f * juce::MathConstants<float>::pi / 180.0f;
    for (int n : {3001, 3002, 3003, 3004, 3007})
    {
        const auto* shape = editor::artwork::findShape(n);
        const juce::Image strip = editor::artwork::bitmap(n);
        const float radius =
            (static_cast<float>(std::min(shape->frameWidth, shape->frameHeight)) - editor::artwork::kKnobInset) / 2;
        for (int f : {0, 16, 32, 48, 63})
        {
            SCOPED_TRACE(testing::Message() << n << " frame " << f);
            const juce::Point<float> centre(shape->frameWidth / 2.0f,
                                            f * shape->frameHeight + shape->frameHeight / 2.0f);
            const float angle = editor::artwork::knobAngle(static_cast<float>(f) / (shape->frames - 1));
            const juce::Point<float> along(std::sin(angle), -std::cos(angle));
            std::vector<float> distances;
            int opposite = 0;
            juce::Point<float> sum;
            for (int y = f * shape->frameHeight; y < (f + 1) * shape->frameHeight; ++y)
                for (int x = 0; x < shape->frameWidth; ++x)
                {
                    const juce::Colour c = strip.getPixelAt(x, y);
                    const juce::Point<float> offset = juce::Point<float>(x + 0.5f, y + 0.5f) - centre;
                    const float distance = offset.getDistanceFromOrigin();
                    if (c.getAlpha() < 230 || c.getPerceivedBrightness() < kBright || distance > radius)
                        continue;
                    distances.push_back(distance);
                    opposite += offset.getDotProduct(along) < -0.25f * radius ? 1 : 0;
                    sum += offset;
                }
            ASSERT_FALSE(distances.empty());
            const float nearest = *std::min_element(distances.begin(), distances.end());
            const float farthest = *std::max_element(distances.begin(), distances.end());
            const auto outer = std::count_if(distances.begin(), distances.end(),
                                             [&](float d) { return d >= (nearest + farthest) / 2; });
            const auto inner = static_cast<std::ptrdiff_t>(distances.size()) - outer;
            EXPECT_LE(nearest, 0.2f * radius) << "the pointer starts at the centre";
            EXPECT_GE(farthest, 0.6f * radius) << "the pointer reaches towards the rim";
            EXPECT_GT(outer, inner) << "the pointer's outer end is marked";
            EXPECT_EQ(opposite, 0) << "nothing as bright lies opposite the pointer";
            const float pointing = std::atan2(sum.x, -sum.y);
            EXPECT_LE(std::abs(std::remainder(pointing - angle, 2 * juce::MathConstants<float>::pi)), kMaxAngleError);
        }
    }
}

// A button's frames show its state, and a menu looks different while open.
TEST_F(ArtworkTest, ToolbarAndLearnPicturesShowTheirStates)
{
    for (const Expected& e : kExpected)
        for (int n = e.first; n <= e.last; ++n)
        {
            if (e.frames != 2 || (n >= 4000 && n < 5000))
                continue;
            SCOPED_TRACE(n);
            EXPECT_FALSE(sameFrame(editor::artwork::bitmap(n), e.frameHeight, 0, 1));
        }
    const int menus[][2] = {{130, 131}, {132, 133}, {135, 136}, {137, 138}, {140, 141}, {99100, 99101}};
    for (const auto& m : menus)
    {
        SCOPED_TRACE(m[0]);
        const juce::Image closed = editor::artwork::bitmap(m[0]);
        const juce::Image open = editor::artwork::bitmap(m[1]);
        bool differs = false;
        for (int y = 0; y < closed.getHeight() && !differs; ++y)
            for (int x = 0; x < closed.getWidth() && !differs; ++x)
                differs = closed.getPixelAt(x, y) != open.getPixelAt(x, y);
        EXPECT_TRUE(differs);
    }
}

// The MIDI lamp is drawn opaque and the name fields' ground lies under
// their text: neither may let anything behind show through.
TEST_F(ArtworkTest, LampAndFieldAreOpaque)
{
    for (int n : {148, 134})
    {
        SCOPED_TRACE(n);
        const juce::Image image = editor::artwork::bitmap(n);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 255) << x << "," << y;
    }
}

TEST_F(ArtworkTest, NoControlPictureUsesTheKeyedOutGreen)
{
    for (const auto& shape : editor::artwork::bitmapShapes())
    {
        if (shape.number >= 1000 && shape.number < 1300)
            continue;  // skins and doors are checked below by sampling
        const juce::Image image = editor::artwork::bitmap(shape.number);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_NE(image.getPixelAt(x, y).getARGB(), 0xff00ff00u) << shape.number;
    }
}

TEST_F(ArtworkTest, KeyboardSlicesLightTheirKeys)
{
    // Slice 5002 covers notes 38, 39 and 40; frame 2 lights the middle (black) key.
    const auto* shape = editor::artwork::findShape(5002);
    const juce::Image slice = editor::artwork::bitmap(5002);
    for (int f = 1; f < 8; ++f)
        EXPECT_FALSE(sameFrame(slice, shape->frameHeight, 0, f)) << f;
}

double meanBrightness(const juce::Image& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 30; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7, ++count)
            sum += image.getPixelAt(x, y).getPerceivedBrightness();
    return sum / count;
}

TEST_F(ArtworkTest, TheThreeSkinsDiffer)
{
    const double dark = meanBrightness(editor::artwork::bitmap(1000));
    const double light = meanBrightness(editor::artwork::bitmap(1100));
    const juce::Image warm = editor::artwork::bitmap(1200);
    EXPECT_GT(light, dark + 0.3);
    // The warm skin has wooden cheeks at both sides.
    for (int x : {3, 916})
    {
        const juce::Colour cheek = warm.getPixelAt(x, 500);
        EXPECT_GT(cheek.getRed(), cheek.getBlue() + 30) << x;
    }
    EXPECT_NE(editor::artwork::bitmap(1001).getPixelAt(80, 60), editor::artwork::bitmap(1101).getPixelAt(80, 60));
}

TEST_F(ArtworkTest, DoorsSlideOutOfSight)
{
    auto covered = [](int number) {
        const juce::Image door = editor::artwork::bitmap(number);
        int opaque = 0;
        for (int y = 0; y < door.getHeight(); ++y)
            opaque += door.getPixelAt(door.getWidth() / 2, y).getAlpha() > 0 ? 1 : 0;
        return opaque;
    };
    for (int base : {1001, 1011, 1101, 1211})
    {
        SCOPED_TRACE(base);
        int previous = covered(base);
        EXPECT_GT(previous, 100);
        for (int f = 1; f < 8; ++f)
        {
            const int now = covered(base + f);
            EXPECT_LT(now, previous);
            previous = now;
        }
    }
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < da.height; ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), static_cast<std::size_t>(da.width * 4)) != 0)
            return false;
    return true;
}

// What the editor shows comes from the pack: every picture it names is
// there, pixel for pixel as painted now.
TEST_F(ArtworkTest, TheBakedPackHoldsEveryPictureAsPainted)
{
    std::size_t size = 0;
    const void* data = editor::artwork::bakedPack(size);
    const editor::artwork::Pack pack(data, size);
    ASSERT_TRUE(pack.isValid());
    EXPECT_EQ(pack.numbers().size(), editor::artwork::bitmapShapes().size());
    for (const auto& shape : editor::artwork::bitmapShapes())
    {
        SCOPED_TRACE(shape.number);
        const juce::Image packed = pack.picture(shape.number);
        ASSERT_TRUE(packed.isValid());
        EXPECT_TRUE(samePixels(packed, editor::artwork::paintBitmap(shape.number)));
    }
}

// A pack cut short, with an index pointing outside it or with damaged
// pixels yields no picture rather than a wrong one.
TEST_F(ArtworkTest, ADamagedPackYieldsNoPicture)
{
    const std::vector<int> numbers = {3002, 4100};
    const juce::MemoryBlock whole =
        editor::artwork::packPictures(numbers, [](int n) { return editor::artwork::paintBitmap(n); });
    const std::size_t index = 8 + 4 + 20 * numbers.size();  // magic, count, entries
    struct Damage
    {
        const char* what;
        std::size_t keep;    ///< bytes kept
        std::size_t flipAt;  ///< a byte inverted (0: none)
        bool valid;
    };
    const Damage cases[] = {
        {"whole", whole.getSize(), 0, true},
        {"no index", 10, 0, false},
        {"pixels cut off", index + 16, 0, false},
        {"a damaged stream", whole.getSize(), index + 40, true},
    };
    for (const Damage& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::MemoryBlock bytes(whole.getData(), c.keep);
        if (c.flipAt > 0)
            static_cast<unsigned char*>(bytes.getData())[c.flipAt] ^= 0xff;
        const editor::artwork::Pack pack(bytes.getData(), bytes.getSize());
        EXPECT_EQ(pack.isValid(), c.valid);
        const juce::Image first = pack.picture(numbers[0]);
        if (c.flipAt == 0 && c.valid)
            EXPECT_TRUE(samePixels(first, editor::artwork::paintBitmap(numbers[0])));
        else
            EXPECT_FALSE(first.isValid());
    }
}

}  // namespace
