// The editor draws with its embedded fonts alone: opening it on the real
// plug-in and drawing text in both faces does not make the framework list
// the fonts installed on the machine (it would open every font file of the
// system's font folders, a cost that grows with their number).
//
// The framework reads the folders of that list from JUCE_FONT_PATH; the test
// points it at a folder of its own and watches the folder with inotify. The
// framework builds the list once per process, so this test has its own
// executable; its last step builds the list on purpose and must see the
// folder opened, which shows that the watch works and that nothing had built
// the list before.
#include "Clock.h"
#include "DrawContext.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "PlatformWindow.h"
#include "PluginEntry.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"

#include "FolderWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

/// Idle passes until the editor has drawn (its body runs at most every 51 ms).
constexpr int kIdlePasses = 5;
constexpr std::int64_t kPassMs = 60;

TEST(EditorFonts, OpeningTheEditorListsNoSystemFont)
{
    const fs::path fonts = fs::path(std::getenv("VYR7391_ROOT")) / "system-fonts";
    fs::create_directories(fonts);
    setenv("JUCE_FONT_PATH", fonts.c_str(), 1);
    FolderWatch watch(fonts);
    ASSERT_TRUE(watch.ok()) << "inotify: " << errno;

    drawing::setForceHeadless(true);
    vyr_editor::writePreference("page", Vyr7391vEditor::kPageAll);
    vyr_editor::writePreference("windowheight", 1120);
    vyr_editor::writePreference("skin", 0);
    {
        CVyr7391v plugin{testHost, &vyr7391vGui()};
        Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
        drawing::ManualClock clock;
        ASSERT_TRUE(editor.open(nullptr));
        for (int i = 0; i < kIdlePasses; ++i)
        {
            clock.advance(kPassMs);
            editor.idle();
        }
        ASSERT_TRUE(editor.getFrame()->getPlatformWindow()->isShown());

        // Text in both faces, measured and drawn.
        COffscreenContext ctx(editor.getFrame(), 200, 40, kBlackCColor);
        ctx.setFontColor(kWhiteCColor);
        for (int face : {kNormalFace, kBoldFace})
        {
            ctx.setFont(kNormalFont, 0, face);
            EXPECT_GT(ctx.getStringWidth("Tracking AV"), 0) << face;
            ctx.drawString("Tracking AV", CRect(0, 0, 200, 40));
        }
        editor.close();
    }
    EXPECT_EQ(watch.opens(), 0) << "the system's fonts were listed";

    // The watch sees the framework list the fonts when asked to.
    juce::Font::findAllTypefaceNames();
    EXPECT_GT(watch.opens(), 0) << "no folder opened: the list was built before the test, or the framework "
                                   "no longer reads JUCE_FONT_PATH";
}

}  // namespace
