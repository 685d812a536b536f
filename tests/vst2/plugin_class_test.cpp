// The plug-in class's answers to the host, called directly.
#include "AEffEditor.h"
#include "PluginEntry.h"
#include "Vyr7391v.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Changed by tests to set what testHost answers to audioMasterVersion. Tests that change it put
// 2400 back afterwards.
VstIntPtr gVersionAnswer = 2400;

// Answers only the version query and returns 0 for every other opcode.
VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? gVersionAnswer : 0;
}

struct PluginFixture : ::testing::Test
{
    // Each test gets a fresh plug-in built with this host callback and the GUI factory.
    CVyr7391v plugin{testHost, &vyr7391vGui()};
};
}  // namespace

TEST(CreateEffectInstance, DeclinesHostsThatAnswerVersionZeroOrHaveNoCallback)
{
    // A version answer of 0 and a null callback must each give no instance.
    gVersionAnswer = 0;
    EXPECT_EQ(createEffectInstance(testHost), nullptr);
    EXPECT_EQ(createEffectInstance(nullptr), nullptr);
    gVersionAnswer = 2400;
    AudioEffect* effect = createEffectInstance(testHost);
    ASSERT_NE(effect, nullptr);
    delete effect;
}

TEST_F(PluginFixture, CanDoAnswers)
{
    // Matching is exact: "receiveVstEvent" without the trailing s gets -1, as do an empty string
    // and an unknown query.
    const struct
    {
        const char* text;
        VstInt32 answer;
    } cases[] = {
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"midiProgramNames", 1},
        {"1in2out", 1},
        {"hasCockosViewAsConfig", static_cast<VstInt32>(0xBEEF0000u)},
        {"sendVstMidiEvent", -1},
        {"", -1},
        {"receiveVstEvent", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A copy is made because canDo takes a non-const char pointer.
        std::string text = c.text;
        EXPECT_EQ(plugin.canDo(text.data()), c.answer);
    }
}

TEST_F(PluginFixture, OutputPropertiesForTwoStereoPinsOnly)
{
    VstPinProperties pin{};
    // Index 1 is the second stereo pin: its label starts with the effect name and ends in " 2".
    ASSERT_TRUE(plugin.getOutputProperties(1, &pin));
    const std::string label = pin.label;
    EXPECT_EQ(label.substr(label.size() - 2), " 2");
    EXPECT_EQ(label.rfind("VYR 7391 V2", 0), 0u);
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);

    VstPinProperties untouched{};
    // Every byte is filled with 0x5a so that any write to the struct by a rejected call would be
    // caught.
    std::memset(&untouched, 0x5a, sizeof untouched);
    VstPinProperties copy = untouched;
    // Indices 2 and -1 are outside the two pins and must be rejected.
    EXPECT_FALSE(plugin.getOutputProperties(2, &copy));
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);
    EXPECT_FALSE(plugin.getOutputProperties(-1, &copy));
}

TEST_F(PluginFixture, VendorSpecificTemXSelectors)
{
    const VstInt32 temx = vstFourCC('T', 'e', 'm', 'X');
    EXPECT_EQ(plugin.vendorSpecific(temx, 0, nullptr, 0.0f), 12);
    // The float selector is truncated to an integer, so 0.7 acts as 0. A value of -1 returns the
    // identification constant instead.
    EXPECT_EQ(plugin.vendorSpecific(temx, 0, nullptr, 0.7f), 12);  // truncates to 0
    EXPECT_EQ(plugin.vendorSpecific(temx, 0, nullptr, -1.0f), CVyr7391v::kTemXIdentification);
    // An unknown vendor code gets 0.
    EXPECT_EQ(plugin.vendorSpecific(vstFourCC('X', 'X', 'X', 'X'), 0, nullptr, 0.0f), 0);
}

namespace {
// Records the last wheel distance it saw, and reports it handled the turn only for positive
// distances.
struct WheelEditor : AEffEditor
{
    using AEffEditor::AEffEditor;
    float last = 0.0f;
    bool onWheel(float distance) override
    {
        last = distance;
        return distance > 0.0f;  // uses only upward turns
    }
};
}  // namespace

TEST_F(PluginFixture, WheelReachesTheEditorOnlyWithBothCodes)
{
    const VstInt32 stca = vstFourCC('s', 't', 'C', 'A'), whee = vstFourCC('W', 'h', 'e', 'e');
    // Without an editor the wheel call answers 0.
    EXPECT_EQ(plugin.vendorSpecific(stca, whee, nullptr, 1.0f), 0);  // no editor yet
    auto* editor = new WheelEditor(&plugin);
    plugin.setEditor(editor);
    // Setting an editor turns on the has-editor flag.
    EXPECT_NE(plugin.getAeffect()->flags & effFlagsHasEditor, 0);
    // Closed: the wheel does nothing.
    EXPECT_EQ(plugin.vendorSpecific(stca, whee, nullptr, 2.5f), 0);
    EXPECT_FLOAT_EQ(editor->last, 0.0f);
    int window = 0;
    // A dummy parent pointer is enough to mark the editor as open.
    editor->open(&window);
    EXPECT_EQ(plugin.vendorSpecific(stca, whee, nullptr, 2.5f), 1);
    EXPECT_FLOAT_EQ(editor->last, 2.5f);
    // A downward turn still reaches the editor, but the call answers 0 because the editor declines
    // it.
    EXPECT_EQ(plugin.vendorSpecific(stca, whee, nullptr, -1.0f), 0);
    EXPECT_FLOAT_EQ(editor->last, -1.0f);
    editor->last = 0.0f;
    // Each code changed by one letter must leave the editor untouched, so last stays 0.
    EXPECT_EQ(plugin.vendorSpecific(stca, vstFourCC('W', 'h', 'e', 'f'), nullptr, 3.0f), 0);
    EXPECT_EQ(plugin.vendorSpecific(vstFourCC('s', 't', 'C', 'B'), whee, nullptr, 3.0f), 0);
    EXPECT_FLOAT_EQ(editor->last, 0.0f);
    editor->close();
    // After close, the wheel no longer reaches the editor.
    EXPECT_EQ(plugin.vendorSpecific(stca, whee, nullptr, 2.5f), 0);
    EXPECT_FLOAT_EQ(editor->last, 0.0f);
}

TEST_F(PluginFixture, FixedAnswers)
{
    // The dispatcher multiplies the 0.5 VU value by 32767 and truncates: 16383.5 becomes 16383.
    EXPECT_EQ(plugin.getVu(), 0.5f);
    EXPECT_FALSE(plugin.hasMidiProgramsChanged(0));
    EXPECT_FALSE(plugin.getMidiKeyName(0, nullptr));
    EXPECT_EQ(plugin.getCurrentMidiProgram(0, nullptr), -1);
    EXPECT_EQ(plugin.getMidiProgramCategory(0, nullptr), 0);
    // The dispatcher scales the VU answer.
    EXPECT_EQ(plugin.getAeffect()->dispatcher(plugin.getAeffect(), effGetVu, 0, 0, nullptr, 0),
              static_cast<VstIntPtr>(0.5f * 32767.0f));
}

TEST(PluginWithoutHost, DeclaresNothingWithoutCallback)
{
    // Without a host callback the synth flag is not set, but the parameter count still reads 118.
    CVyr7391v plugin(nullptr, &vyr7391vGui());
    EXPECT_EQ(plugin.getAeffect()->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(plugin.getAeffect()->numParams, 118);
}
