// A fresh "control" folder under the test root for each test.
#pragma once

#include "ControlMapClient.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace controltest {
// Without VYR7391_ROOT set, every test folder is placed under "/nonexistent".
inline juce::File testRoot()
{
    const char* root = std::getenv("VYR7391_ROOT");
    return juce::File(root != nullptr ? root : "/nonexistent");
}

struct ControlFolder : ::testing::Test
{
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised test names contain '/', so it is replaced to keep the name a single folder
        // under the test root.
        base = testRoot().getChildFile(juce::String("ctl-") + info->test_suite_name() + "-"
                                       + juce::String(info->name()).replaceCharacter('/', '_'));
        // Clears anything a crashed earlier run left behind, so each test starts with only an
        // empty "data/control".
        base.deleteRecursively();
        folder = base.getChildFile("data").getChildFile("control");
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { base.deleteRecursively(); }

    void write(const juce::String& file, const juce::String& text)
    {
        ASSERT_TRUE(folder.getChildFile(file).replaceWithText(text));
    }
    static juce::String mapText(const juce::String& name, int id, int number, int parameter)
    {
        // Writes one configuration whose parameter is driven by one CC control over 0..1; for
        // example, ("beta", 1, 7, 10) makes parameter 10 follow CC 7.
        return "<map name=\"" + name + "\" id=\"" + juce::String(id) + "\"><map name=\"map\"><control type=\"cc\" id=\""
            + juce::String(number) + "\"><entry param=\"" + juce::String(parameter)
            + "\" min=\"0\" max=\"1\"/></control></map></map>";
    }
    static juce::String propsText(const juce::String& defaultName)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"default\" val=\""
            + defaultName + "\"/>\n</PROPERTIES>\n";
    }
    juce::StringArray filesInBase() const
    {
        juce::StringArray names;
        // Searches recursively with paths relative to base; the case-sensitive sort makes
        // comparisons independent of directory order.
        for (const auto& f : base.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            names.add(f.getRelativePathFrom(base));
        names.sort(false);
        return names;
    }

    juce::File base;
    juce::File folder;
};
}  // namespace controltest
