/*
 * Checks the sound-map morph code against a fake support object. ComputeMorphWeights turns the
 * filled slots' positions and a probe point into one weight per slot. CMorphEngineT::morph blends
 * slot programmes into one, parameter by parameter, using the method stored in the support's
 * methods table for that parameter. The MorphView fixture drives a morpher through morphingInit,
 * then mouse down, drag and up, and reads what reached the support: chunk applies, live writes and
 * lock counts. A drag only has an effect after a mouse down.
 */
#include "FakeSoundMapSupport.h"
#include "MorpherUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace soundmaptest;

namespace {
using Morpher = CMorpherUtilT<FakeSoundMapSupport>;

// Slot points of a 512 x 512 compass: North, East, South, West.
constexpr float kPoints[kMorphSlotCount][2] = {{256, 0}, {512, 256}, {256, 512}, {0, 256}};

// Bit k of filledMask fills slot k. The probe point (x, y) is weighed against the four compass
// points, and expected holds one weight per slot in North, East, South, West order.
struct WeightCase
{
    const char* name;
    int filledMask;
    float x, y;
    float expected[kMorphSlotCount];
};

class MorphWeights : public ::testing::TestWithParam<WeightCase>
{};

TEST_P(MorphWeights, InverseDistanceOfEveryFilledSlot)
{
    const WeightCase& c = GetParam();
    CMorphSlot slots[kMorphSlotCount];
    for (int k = 0; k < kMorphSlotCount; ++k)
    {
        slots[k].filled = (c.filledMask & (1 << k)) != 0;
        slots[k].x = kPoints[k][0];
        slots[k].y = kPoints[k][1];
    }
    float weights[kMorphSlotCount];
    ComputeMorphWeights(slots, c.x, c.y, weights);
    for (int k = 0; k < kMorphSlotCount; ++k)
        EXPECT_FLOAT_EQ(weights[k], c.expected[k]) << sPlaceNames[k];
}

// This is the inverse distance between a compass point and its neighbour, 1 / (256 * sqrt 2),
// about 1 / 362.04. In OnNorth, East and West are at this distance from North, South is 512 away,
// and North itself is at distance zero, where the case expects the fixed weight 1000000. In
// NearlyOnEast, 256.0000001f rounds to 256.0f, so the probe sits exactly on East. Mask 0x5 fills
// North and South only.
const float kDiagonal = 1.0f / std::sqrt(2.0f * 256.0f * 256.0f);

INSTANTIATE_TEST_SUITE_P(
    Cases, MorphWeights,
    ::testing::Values(WeightCase{"Centre", 0xF, 256, 256, {1 / 256.0f, 1 / 256.0f, 1 / 256.0f, 1 / 256.0f}},
                      WeightCase{"OnNorth", 0xF, 256, 0, {1000000.0f, kDiagonal, 1 / 512.0f, kDiagonal}},
                      WeightCase{
                          "NearlyOnEast", 0xF, 512, 256.0000001f, {kDiagonal, 1000000.0f, kDiagonal, 1 / 512.0f}},
                      WeightCase{"EmptySlotsWeighNothing", 0x5, 256, 256, {1 / 256.0f, 0, 1 / 256.0f, 0}},
                      WeightCase{"NoSlotFilled", 0x0, 10, 10, {0, 0, 0, 0}}),
    [](const auto& param) { return std::string(param.param.name); });

// method goes into the support's table for parameter 0. weights and values are per slot, and
// expected is the blended parameter 0.
struct MethodCase
{
    const char* name;
    int method;
    float weights[kMorphSlotCount];
    float values[kMorphSlotCount];
    float expected;
};

class MorphMethods : public ::testing::TestWithParam<MethodCase>
{};

TEST_P(MorphMethods, BlendOfOneParameter)
{
    const MethodCase& c = GetParam();
    FakeSoundMapSupport support;
    support.methods[0] = c.method;
    ParamProgramme programmes[kMorphSlotCount]{};
    const ParamProgramme* pointers[kMorphSlotCount];
    for (int k = 0; k < kMorphSlotCount; ++k)
    {
        programmes[k].params[0] = c.values[k];
        pointers[k] = &programmes[k];
    }
    ParamProgramme out{};
    // A morph that never wrote parameter 0 would leave -99 here rather than accidentally matching
    // an expected 0.
    out.params[0] = -99.0f;
    CMorphEngineT<FakeSoundMapSupport>(&support).morph(out, pointers, c.weights, kMorphSlotCount);
    EXPECT_NEAR(out.params[0], c.expected, 1e-5f);
}

// In the cases below, WeightedMean gives (3 * 0 + 1 * 1) / 4 = 0.25. RoundedSwitchPosition takes
// the mean (1 * 1 + 3 * 3) / 4 = 2.5 and rounds it up to 3. On a point, the slot holding kOn
// decides the value, so both mean and heaviest give 0.3. With all weights zero, heaviest writes 0,
// and so does an unknown method 7.
constexpr float kOn = kMorphOnPointWeight;

INSTANTIATE_TEST_SUITE_P(
    Cases, MorphMethods,
    ::testing::Values(
        MethodCase{"MeanOfEqualWeights", kMorphMean, {1, 1, 0, 0}, {0.2f, 0.6f, 9, 9}, 0.4f},
        MethodCase{"WeightedMean", kMorphMean, {3, 1, 0, 0}, {0, 1, 9, 9}, 0.25f},
        MethodCase{"MeanOnAPoint", kMorphMean, {kOn, 0.01f, 0.005f, 0}, {0.3f, 0.9f, 0.1f, 5}, 0.3f},
        MethodCase{"HeaviestOnAPoint", kMorphHeaviest, {kOn, 0.01f, 0.005f, 0}, {0.3f, 0.9f, 0.1f, 5}, 0.3f},
        MethodCase{"HeaviestTieTakesTheEarlierSlot", kMorphHeaviest, {0, 0.5f, 0.5f, 0}, {9, 0.7f, 0.2f, 9}, 0.7f},
        MethodCase{"HeaviestWithoutWeights", kMorphHeaviest, {0, 0, 0, 0}, {1, 2, 3, 4}, 0.0f},
        MethodCase{"RoundedHalfGoesUp", kMorphRoundedMean, {1, 1, 0, 0}, {0.25f, 0.75f, 9, 9}, 1.0f},
        MethodCase{"RoundedJustBelowHalf", kMorphRoundedMean, {1, 1, 0, 0}, {0.49f, 0.49f, 9, 9}, 0.0f},
        MethodCase{"RoundedSwitchPosition", kMorphRoundedMean, {1, 3, 0, 0}, {1, 3, 0, 0}, 3.0f},
        MethodCase{"UnknownMethodWritesZero", 7, {1, 1, 1, 1}, {1, 1, 1, 1}, 0.0f}),
    [](const auto& param) { return std::string(param.param.name); });

// A morph view with four filled slots; slot k holds parameter i = 10 k + i,
// curve value k and name "slot k".
class MorphView : public ::testing::Test
{
protected:
    // Slot k is placed at compass point k.
    void SetUp() override
    {
        view.setSize(512, 512);
        morpher.morphingInit(&view, &support);
        for (int k = 0; k < kMorphSlotCount; ++k)
        {
            CMorphSlot& slot = morpher.slots[k];
            slot.filled = true;
            slot.x = kPoints[k][0];
            slot.y = kPoints[k][1];
            for (int i = 0; i < 10; ++i)
                slot.programme.params[i] = static_cast<float>(10 * k + i);
            slot.programme.curves[0][0] = static_cast<float>(k);
            std::snprintf(slot.programme.name, sizeof(slot.programme.name), "slot %d", k);
        }
        // Parameter 5 blends by heaviest, so a press at the centre, where all four weights tie,
        // shows that the earliest slot (North) wins. The other parameters default to the mean, as
        // the mouse-down test expects.
        support.methods[5] = kMorphHeaviest;
    }

    juce::Component view;
    FakeSoundMapSupport support;
    Morpher morpher;
};

// morphingInit on a fresh morpher empties every slot, resets it to the default programme, and adds
// exactly one hidden child to the view. That child is the arrows component.
TEST_F(MorphView, InitEmptiesTheSlotsWithDefaultProgrammes)
{
    Morpher fresh;
    juce::Component other;
    fresh.morphingInit(&other, &support);
    EXPECT_EQ(fresh.getPointMask(), 0);
    const ParamProgramme expected = Morpher::defaultProgramme();
    for (const CMorphSlot& slot : fresh.slots)
    {
        EXPECT_FALSE(slot.filled);
        EXPECT_EQ(std::memcmp(&slot.programme, &expected, sizeof(expected)), 0);
        EXPECT_EQ(slot.programme.controlMapId, 0);
        EXPECT_STREQ(slot.programme.name, "");
    }
    EXPECT_EQ(other.getNumChildComponents(), 1);
    EXPECT_FALSE(other.getChildComponent(0)->isVisible());
}

// Mouse down applies the whole blend, non-automated parameters included,
// under the process lock; fields outside the walk come from the first slot.
TEST_F(MorphView, MouseDownAppliesTheWholeBlendUnderTheLock)
{
    // At the centre all four slots are 256 away, so their weights are equal.
    morpher.morphingMouseDown({256, 256});
    EXPECT_EQ(support.setChunkCalls, 1);
    // The fake records the lock count seen inside setChunk. A 1 there, followed by 0 afterwards,
    // shows the chunk was applied while the lock was held and that the lock was then released.
    EXPECT_EQ(support.lockAtSetChunk, (std::vector<int32_t>{1}));
    EXPECT_EQ(support.lock.lockCount.load(), 0);
    EXPECT_TRUE(support.liveWrites.empty());
    EXPECT_FLOAT_EQ(support.current.params[4], 19.0f);  // mean of 4, 14, 24, 34
    EXPECT_FLOAT_EQ(support.current.params[5], 5.0f);   // heaviest: North on a tie
    EXPECT_FLOAT_EQ(support.current.params[7], 7.0f);   // outside the walk: North's
    EXPECT_EQ(support.current.curves[0][0], 0.0f);
    EXPECT_STREQ(support.current.name, "slot 0");
    EXPECT_TRUE(morpher.getArrows().isVisible());
    EXPECT_EQ(morpher.getArrows().getMask(), 0xF);
    // The press is stored relative to the view's size: 256 / 512 = 0.5.
    EXPECT_EQ(morpher.pressPosition, juce::Point<float>(0.5f, 0.5f));
}

// A drag writes the new blend of the automated parameters only; the others
// keep what the mouse down applied.
TEST_F(MorphView, DragChangesOnlyAutomatedParameters)
{
    morpher.morphingMouseDown({256, 256});
    const ParamProgramme applied = support.current;
    // (500, 256) lies 12 pixels from East. In the fake only parameters 0 to 3 count as automated,
    // and each gets exactly one live write.
    morpher.morphingMouseDrag({500, 256});
    EXPECT_EQ(support.liveWrites, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(support.setChunkCalls, 1);
    for (int i : {4, 5, 6, 7, 8, 9})
        EXPECT_EQ(support.current.params[i], applied.params[i]) << i;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const float east = static_cast<float>(10 + i);
        // Every automated value must end up closer to East's 10 + i than the centre blend was.
        EXPECT_LT(std::fabs(support.current.params[i] - east), std::fabs(applied.params[i] - east));
    }
    EXPECT_EQ(morpher.getArrows().getCurrentPoint(), juce::Point<float>(500, 256));
}

TEST_F(MorphView, DragWithoutMouseDownChangesNothing)
{
    // With no mouse down before it, this drag must leave both the live writes and the chunk
    // applies untouched.
    morpher.morphingMouseDrag({300, 300});
    EXPECT_TRUE(support.liveWrites.empty());
    EXPECT_EQ(support.setChunkCalls, 0);
}

TEST_F(MorphView, MouseUpKeepsTheBlendAndShowsTheLastDrag)
{
    morpher.morphingMouseDown({256, 256});
    morpher.morphingMouseDrag({400, 256});
    const ParamProgramme kept = support.current;
    // Mouse up leaves the applied programme as it is, hides the arrows and turns on drawing of the
    // last drag.
    morpher.morphingMouseUp({400, 256});
    EXPECT_FALSE(morpher.morphButtonDown);
    EXPECT_TRUE(morpher.showLastMorph);
    EXPECT_FALSE(morpher.getArrows().isVisible());
    EXPECT_EQ(std::memcmp(&support.current, &kept, sizeof(kept)), 0);
    morpher.morphingMouseDrag({100, 100});
    // Still 4: a drag after mouse up writes nothing more.
    EXPECT_EQ(support.liveWrites.size(), 4u);

    // The last drag is drawn as a cyan arrow scaled to the view's size.
    juce::Image image(juce::Image::RGB, 512, 512, true);
    {
        juce::Graphics g(image);
        morpher.drawMorphBackground(g);
    }
    // (380, 256) lies on the segment from the press at (256, 256) to the last drag at (400, 256),
    // so it is cyan. (380, 300) is off the segment and keeps the image's cleared black.
    EXPECT_EQ(image.getPixelAt(380, 256), juce::Colours::cyan);
    EXPECT_EQ(image.getPixelAt(380, 300), juce::Colour(0, 0, 0));
    // A new press ends the display of the last drag.
    morpher.morphingMouseDown({10, 10});
    EXPECT_FALSE(morpher.showLastMorph);
}
}  // namespace
