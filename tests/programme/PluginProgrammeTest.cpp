// The plug-in class's programme side called directly: the setter's echo to
// the editor, the editor texts and the programme path.
#include "ParameterTable.h"
#include "PluginEntry.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Exposes the names the path is built from.
struct TestPlugin : CVyr7391v
{
    using CVyr7391v::CVyr7391v;
    using CVyr7391v::fBankName;
    using CVyr7391v::fPresetName;
    using CVyr7391v::fSavedPresetName;
    using CVyr7391v::fSubBankName;
};

struct PluginProgramme : ::testing::Test
{
    TestPlugin plugin{testHost, &vyr7391vGui()};
};

TEST_F(PluginProgramme, EditorObjectExistsBeforeItsWindow)
{
    ASSERT_NE(Vyr7391vEditor::of(plugin), nullptr);
    EXPECT_EQ(plugin.getAudioGuiEditor(), Vyr7391vEditor::of(plugin));
    EXPECT_FALSE(Vyr7391vEditor::of(plugin)->isOpen());
    EXPECT_FALSE(Vyr7391vEditor::of(plugin)->onWheel(1.0f));
    // Hosts are offered the editor; until one opens it, there is no window.
    EXPECT_NE(plugin.getAeffect()->flags & effFlagsHasEditor, 0);
}

TEST_F(PluginProgramme, SetterEchoesToTheEditor)
{
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    plugin.setParameter(12, 0.4f);
    EXPECT_EQ(editor.lastParameterIndex(), 12);
    EXPECT_EQ(editor.lastParameterValue(), 0.4f);

    // Editor commands are passed back unchanged and store nothing.
    plugin.setParameter(273, 1.0f);
    EXPECT_EQ(editor.lastParameterIndex(), 273);
    EXPECT_EQ(plugin.getParameter(273), 0.0f);

    // The ratio amount is echoed snapped; the tuned amount as passed in.
    plugin.setParameter(165, 1.0f);
    plugin.setParameter(109, 0.01f);
    EXPECT_EQ(editor.lastParameterValue(), 0.0f);
    EXPECT_EQ(plugin.getParameter(109), 0.0f);

    // Another record: stored there, nothing reaches the editor.
    ParamProgramme other = *plugin.getCurrentProgramme();
    const int calls = editor.parameterCalls();
    plugin.setParameterEx(5, 0.9f, &other);
    EXPECT_EQ(editor.parameterCalls(), calls);
    EXPECT_EQ(plugin.getParameterEx(5, &other), 0.9f);
    EXPECT_NE(plugin.getParameter(5), 0.9f);
}

TEST_F(PluginProgramme, SetProgramReappliesEveryIndexOnce)
{
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    const int before = editor.parameterCalls();
    plugin.setProgram(0);
    EXPECT_EQ(editor.parameterCalls() - before, 265);
    EXPECT_EQ(editor.lastParameterIndex(), 264);
    // Only programme 0 exists: another number changes nothing.
    plugin.setProgram(1);
    plugin.setProgram(-1);
    EXPECT_EQ(editor.parameterCalls() - before, 265);
    EXPECT_EQ(plugin.getProgram(), 0);
}

TEST_F(PluginProgramme, MidiChannelFollowsTheSetter)
{
    plugin.setParameter(264, 9.0f);
    EXPECT_EQ(plugin.GetMidiChannel(), 9);
    plugin.setParameter(264, 40.0f);
    EXPECT_EQ(plugin.GetMidiChannel(), 0);
    EXPECT_EQ(plugin.getParameter(264), 0.0f);
    plugin.ChangeMidiChannel(-4);
    EXPECT_EQ(plugin.GetMidiChannel(), 0);
    for (long channel : {16L, 7L, 17L})
    {
        SCOPED_TRACE(channel);
        const long expected = channel > 16 ? 0 : channel;
        plugin.ChangeMidiChannel(channel);
        EXPECT_EQ(plugin.GetMidiChannel(), expected);
        EXPECT_EQ(plugin.getParameter(264), static_cast<float>(expected));
    }
}

TEST_F(PluginProgramme, EditorTexts)
{
    EXPECT_STREQ(plugin.ParamName(0), "Width Osc1");
    EXPECT_STREQ(plugin.ParamName(300), "");
    plugin.setParameter(142, 0.0f);
    plugin.setParameter(57, 0.45f);
    EXPECT_STREQ(plugin.ParamToValue(57), "Tempo");
    EXPECT_EQ(plugin.ParamToValue(254), nullptr);
    EXPECT_EQ(plugin.ParamToValue(300), nullptr);
    EXPECT_TRUE(plugin.TestParametreMidi(177));
    EXPECT_FALSE(plugin.TestParametreMidi(178));
}

TEST_F(PluginProgramme, PathAndNames)
{
    plugin.fBankName = "Bank";
    plugin.fSubBankName = "Sub";
    plugin.fPresetName = "Lead/Soft";
    plugin.ChangementNomProgramme();
    EXPECT_STREQ(plugin.getCurrentProgramme()->path, "Bank/Sub/Lead/Soft");

    std::strcpy(plugin.getCurrentProgramme()->path, "A/B/C/D");
    plugin.LectureNomProgramme();
    EXPECT_EQ(plugin.fBankName, "A");
    EXPECT_EQ(plugin.fSubBankName, "B");
    EXPECT_EQ(plugin.fPresetName, "C/D");
    EXPECT_EQ(plugin.fSavedPresetName, "C/D");
}

TEST_F(PluginProgramme, FreshProgramme)
{
    const ParamProgramme& p = *plugin.getCurrentProgramme();
    EXPECT_EQ(vyr::readParameter(p, 253), 1.0f);
    EXPECT_EQ(vyr::readParameter(p, 254), 0.09375f);
    EXPECT_STREQ(p.name, "defaut");
    EXPECT_STREQ(p.path, "");
    EXPECT_EQ(p.controlMapId, 0);
    EXPECT_EQ(vyr::readParameter(p, 257), 0.0f);
    // The constructor applies the start-up programme, channel included:
    // the filter follows the record (0, all channels).
    EXPECT_EQ(plugin.GetMidiChannel(), 0);
    EXPECT_EQ(p.midiChannel, 0.0f);
}
}  // namespace
