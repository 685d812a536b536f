/*
 * Checks the preset records. CPreset turns "name=value" texts into attributes: it keeps the first
 * value of a repeated name and refuses over-long parts. CParam bounds its ID and value, and the
 * tests check which fields a CPreset or CPatch copy carries over. They also check the product
 * strings that PluginSpecific fills in. Each test builds its own records, so no state passes from
 * one test to the next.
 */
#include "CPreset.h"
#include "PluginSpecific.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(PresetRecords, ConsiderAttribut)
{
    // Each row holds an input text, the return code expected for it, and the single attribute
    // expected afterwards, or none when name is null.
    struct Case
    {
        const char* text;
        int result;
        const char* name;  // null: nothing added
        const char* value;
    };
    const Case cases[] = {
        {"a=b=c", 0, "a", "b=c"},      {"=x", 0, "", "x"},         {"a=", 0, "a", ""},
        {"abc", -1, nullptr, nullptr}, {"", -1, nullptr, nullptr},
    };
    // The split is at the first '=', so "a=b=c" gives name "a" and value "b=c". An empty name or
    // an empty value is still accepted, while a text with no '=' at all, the empty text included,
    // returns -1 and adds nothing.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A fresh preset per case makes the attribute count reflect only that case's text.
        CPreset preset;
        EXPECT_EQ(preset.ConsiderAttribut(c.text), c.result);
        if (c.name == nullptr)
        {
            EXPECT_EQ(preset.GetNbAttributs(), 0);
            continue;
        }
        // ASSERT stops the case before GetAttributAt(0) is dereferenced when nothing was added.
        ASSERT_EQ(preset.GetNbAttributs(), 1);
        EXPECT_STREQ(preset.GetAttributAt(0)->GetAttr(), c.name);
        EXPECT_STREQ(preset.GetAttributAt(0)->GetValue(), c.value);
    }
}

TEST(PresetRecords, FirstAttributeValueStaysAndLongTextsAreRefused)
{
    CPreset preset;
    EXPECT_EQ(preset.ConsiderAttribut("a=1"), 0);
    // A second text for an existing name still returns 0 but leaves the value at "1". The lookup
    // by name is case-sensitive, so "A" is not found.
    EXPECT_EQ(preset.ConsiderAttribut("a=2"), 0);
    ASSERT_EQ(preset.GetNbAttributs(), 1);
    EXPECT_STREQ(preset.GetAttributAt(0)->GetValue(), "1");
    EXPECT_FALSE(preset.IsAttrExisting("A"));

    // 127 characters on each side of '=' are accepted, and 128 on either side are refused. The
    // count after these three calls is therefore 2: "a" and the long name.
    EXPECT_EQ(preset.ConsiderAttribut((std::string(127, 'n') + "=" + std::string(127, 'v')).c_str()), 0);
    EXPECT_EQ(preset.ConsiderAttribut((std::string(128, 'n') + "=v").c_str()), -1);
    EXPECT_EQ(preset.ConsiderAttribut(("n=" + std::string(128, 'v')).c_str()), -1);
    EXPECT_EQ(preset.GetNbAttributs(), 2);

    // SetAttrValue overwrites an existing attribute's value. For an unknown name it appends a new
    // attribute at the end, here at index 2.
    EXPECT_EQ(preset.SetAttrValue("a", "9"), 0);
    EXPECT_EQ(preset.SetAttrValue("b", "8"), 0);
    EXPECT_STREQ(preset.GetAttributAt(0)->GetValue(), "9");
    EXPECT_STREQ(preset.GetAttributAt(2)->GetAttr(), "b");
}

TEST(PresetRecords, ParamTextLimits)
{
    const std::string longText(300, 'k');
    // A 300-character ID is refused by the constructor, which then leaves both the ID and the
    // value empty rather than taking the value alone.
    CParam refused(longText.c_str(), "1");
    EXPECT_STREQ(refused.GetID(), "");
    EXPECT_STREQ(refused.GetValue(), "");
    CParam p("WIDTH_OSC1", "0.5");
    EXPECT_STREQ(p.GetID(), "WIDTH_OSC1");
    // A 255-character value is taken, while a 256-character one returns -1 and keeps the previous
    // value, as the next check shows.
    EXPECT_EQ(p.SetValue(std::string(255, 'v').c_str()), 0);
    EXPECT_EQ(p.SetValue(std::string(256, 'w').c_str()), -1);
    EXPECT_EQ(std::string(p.GetValue()), std::string(255, 'v'));
    EXPECT_EQ(p.SetID(nullptr), -1);
}

TEST(PresetRecords, CopyKeepsContentsButNotOrigins)
{
    CPreset preset;
    // A fresh preset is named "Preset?" and has no parameters, so index 0 yields null.
    EXPECT_STREQ(preset.GetName(), "Preset?");
    EXPECT_EQ(preset.GetParamAt(0), nullptr);
    preset.SetName("Bass");
    preset.position = 4;
    preset.originBank = 1;
    preset.originSubBank = 2;
    preset.originPreset = 3;
    preset.AddParam(new CParam("CUTOFF", "0.25"));
    preset.AddAttribut(new CAttribut("author", "me"));
    preset.AddPatch(new CPatch());

    // The copy gets its own params and attributes, with the same contents at different addresses.
    // It keeps the name and position, but sets the three origin fields to -1 and carries over no
    // patches.
    const CPreset copy(preset);
    EXPECT_STREQ(copy.GetName(), "Bass");
    EXPECT_EQ(copy.position, 4);
    EXPECT_EQ(copy.originBank, -1);
    EXPECT_EQ(copy.originSubBank, -1);
    EXPECT_EQ(copy.originPreset, -1);
    ASSERT_EQ(copy.GetNbParams(), 1);
    EXPECT_NE(copy.GetParamAt(0), preset.GetParamAt(0));
    EXPECT_STREQ(copy.GetParamAt(0)->GetValue(), "0.25");
    EXPECT_STREQ(copy.GetAttributAt(0)->GetValue(), "me");
    EXPECT_EQ(copy.GetNbPatchs(), 0);

    // RemoveParamAt only detaches the entry, so the test keeps the pointer and deletes it itself.
    // An index past the end, here 5, changes nothing.
    CParam* taken = preset.GetParamAt(0);
    preset.RemoveParamAt(0);
    preset.RemoveParamAt(5);
    EXPECT_EQ(preset.GetNbParams(), 0);
    delete taken;  // removed entries belong to the caller
}

TEST(PresetRecords, PatchCopiesItsParameters)
{
    CPatch patch;
    EXPECT_EQ(patch.SetName(nullptr), -1);
    patch.SetName("p");
    patch.AddParam(new CParam("A", "1"));
    // The patch copy holds its own CParam objects. ClearParams empties it, and a negative index
    // then gives null.
    CPatch copy(patch);
    EXPECT_STREQ(copy.GetName(), "p");
    ASSERT_EQ(copy.GetNbParams(), 1);
    EXPECT_NE(copy.GetParamAt(0), patch.GetParamAt(0));
    copy.ClearParams();
    EXPECT_EQ(copy.GetNbParams(), 0);
    EXPECT_EQ(copy.GetParamAt(-1), nullptr);
}

TEST(PluginSpecificRecord, ProductValues)
{
    // Before FillProductValues runs, only the two names are set and the other fields start empty
    // or zero.
    PluginSpecific record(PluginSpecific::kProductName, PluginSpecific::kShortName);
    EXPECT_EQ(record.exportExtension, "");
    EXPECT_EQ(record.macCreator, 0);
    record.FillProductValues();
    EXPECT_EQ(record.productName, "VYR 7391 V2");
    EXPECT_EQ(record.shortName, "VYR7391");
    EXPECT_EQ(record.userFolder, "save");
    EXPECT_EQ(record.factoryFolder, "default");
    EXPECT_EQ(record.midiControlFile, "save/controlMidi");
    EXPECT_EQ(record.controlFolder, "control");
    EXPECT_EQ(record.pathSeparator, "/");
    EXPECT_EQ(record.treeCacheFile, "ambt.dat");
    EXPECT_EQ(record.sessionFile, "session.dat");
    EXPECT_EQ(record.runningPrefix, "running");
    EXPECT_EQ(record.modifiedPrefix, "modified");
    EXPECT_EQ(record.exportExtension, ".vyrbank2");
    // The registry key and the file filter are checked only by their length.
    EXPECT_EQ(record.registryKey.size(), 28u);
    EXPECT_EQ(record.fileFilter.size(), 49u);
    EXPECT_EQ(record.installMessage, "Your VYR 7391 V2 is not correcty installed");
    EXPECT_EQ(static_cast<unsigned>(record.macCreator), 0x41767972u);  // 'Avyr'
    EXPECT_EQ(static_cast<unsigned>(record.macFileType), 0x4d767972u);
    EXPECT_EQ(static_cast<unsigned>(record.prefsCode), 0x70726566u);
    EXPECT_EQ(record.macReserved, 0);
}
}  // namespace
