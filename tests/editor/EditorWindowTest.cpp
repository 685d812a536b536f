// The editor window opened headless on the real plug-in: sizes and pages,
// the height commands, skins, what the echo marks as modified, and the
// style tables the widgets take their looks from.
#include "AFrame.h"
#include "AMidiLearnWindow.h"
#include "Artwork.h"
#include "Clock.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "GuiParameters.h"
#include "PlatformWindow.h"
#include "PluginEntry.h"
#include "PluginSpecific.h"
#include "PresetTree.h"
#include "Vyr7391GuiInterface.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Panel.h"
#include "Vyr7391Toolbar.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// Minimal host callback: it answers the version query with 2400 and returns 0 for every other
// opcode, so the plug-in can be built without a real host.
VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Each test gets a fresh plug-in. The member plug-in is built before the constructor body runs, so
// the preferences written there are already in place by the first open().
struct EditorWindow : ::testing::Test
{
    EditorWindow()
    {
        // Headless drawing lets open(nullptr) build a frame with no parent window and no display.
        drawing::setForceHeadless(true);
        // Page 2 is the All page: HeightCommandSwitchesToPageAll reads 2 back after the editor
        // reports kPageAll.
        vyr_editor::writePreference("page", 2);
        vyr_editor::writePreference("windowheight", 527);
        vyr_editor::writePreference("skin", 0);
    }
    ~EditorWindow() override
    {
        // Tests may close the editor themselves, so it is closed here only if it is still open.
        if (editor().isOpen())
            editor().close();
    }
    Vyr7391vEditor& editor() { return *Vyr7391vEditor::of(plugin); }
    // An ASSERT inside a helper leaves only the helper, not the test. A failed open still lets the
    // caller's later checks run, where they fail on the null frame or panel.
    void open() { ASSERT_TRUE(editor().open(nullptr)); }
    // The frame's scroll offset is how many pixels of the 1093-pixel-high content panel sit above
    // the visible area.
    int scroll() { return editor().getToolkitFrame()->getScrollOffset(); }
    int frameHeight() { return static_cast<int>(editor().getFrame()->getHeight()); }

    CVyr7391v plugin{testHost, &vyr7391vGui()};
};

TEST_F(EditorWindow, OpensWithItsPanelsAndClosesCleanly)
{
    // The second round shows that a close leaves the editor able to open again with the same
    // layout.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        open();
        ASSERT_NE(editor().getToolkitFrame(), nullptr);
        Vyr7391Panel* panel = editor().getContentPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getWidth(), 920);
        // The panel is taller than the window. From y 53 the synthesizer (490 high), sequencer
        // (280) and keyboard (270) panels stack to 1093, while the window reports only 527.
        EXPECT_EQ(panel->getHeight(), 1093);
        EXPECT_EQ(panel->getSynthPanel()->getRect(), CRect(0, 53, 920, 543));
        EXPECT_EQ(panel->getSequencerPanel()->getRect(), CRect(0, 543, 920, 823));
        EXPECT_EQ(panel->getKeyboardPanel()->getRect(), CRect(0, 823, 920, 1093));
        EXPECT_EQ(editor().getFrame()->getWidth(), 920);
        ERect* r = nullptr;
        ASSERT_TRUE(editor().getRect(&r));
        EXPECT_EQ(r->right - r->left, 920);
        EXPECT_EQ(r->bottom - r->top, 527);
        editor().close();
        // A close must drop the toolkit frame, the GUI interface and the frame, which is what the
        // fixture's isOpen() check and the next open rely on.
        EXPECT_EQ(editor().getToolkitFrame(), nullptr);
        EXPECT_EQ(editor().getGuiInterface(), nullptr);
        EXPECT_EQ(editor().getFrame(), nullptr);
    }
}

// storedPage and storedHeight are written as preferences before opening; height and scroll are the
// frame height and scroll offset expected afterwards.
struct PageCase
{
    const char* name;
    int storedPage;
    int storedHeight;
    int height;
    int scroll;
};

class EditorPages : public EditorWindow, public ::testing::WithParamInterface<PageCase>
{};

TEST_P(EditorPages, StoredPageGivesHeightAndScroll)
{
    const PageCase& c = GetParam();
    vyr_editor::writePreference("page", c.storedPage);
    vyr_editor::writePreference("windowheight", c.storedHeight);
    open();
    EXPECT_EQ(frameHeight(), c.height);
    EXPECT_EQ(scroll(), c.scroll);
}

// Top (0) and Bottom (1) ignore the stored 800 and show 527 pixels, scrolled 35 and 551. All (2)
// takes the stored height. An unknown page such as 7 behaves as All, so 640 shows at scroll 35.
INSTANTIATE_TEST_SUITE_P(Cases, EditorPages,
                         ::testing::Values(PageCase{"Top", 0, 800, 527, 35}, PageCase{"Bottom", 1, 800, 527, 551},
                                           PageCase{"All", 2, 800, 800, 35}, PageCase{"UnknownIsAll", 7, 640, 640, 35}),
                         [](const ::testing::TestParamInfo<PageCase>& p) { return std::string(p.param.name); });

// Starting from a stored 1100, one press of plus gives 1120, which shows the whole panel
// unscrolled. From 420, minus gives 400, and a second press stays at 400, so 400 is the lower
// limit.
TEST_F(EditorWindow, HeightCommandsStepWithinTheirLimits)
{
    vyr_editor::writePreference("windowheight", 1100);
    open();
    // Height commands act at once, without an idle pass, unlike the page commands tested below.
    plugin.setParameter(kParamHeightPlus, 1.0f);
    EXPECT_EQ(editor().getPreferredHeight(), 1120);
    EXPECT_EQ(frameHeight(), 1120);
    EXPECT_EQ(scroll(), 0);  // the whole panel shows
    // The new height is written back as a preference, so the next open starts from it.
    EXPECT_EQ(vyr_editor::readPreference("windowheight", 0), 1120);

    editor().close();
    vyr_editor::writePreference("windowheight", 420);
    open();
    plugin.setParameter(kParamHeightMinus, 1.0f);
    EXPECT_EQ(editor().getPreferredHeight(), 400);
    plugin.setParameter(kParamHeightMinus, 1.0f);
    EXPECT_EQ(editor().getPreferredHeight(), 400);
    EXPECT_EQ(frameHeight(), 400);
}

// On page Top the stored 600 is ignored and 527 shows. A height command leaves the fixed page: the
// editor goes to All at 640 and stores page 2.
TEST_F(EditorWindow, HeightCommandSwitchesToPageAll)
{
    vyr_editor::writePreference("page", 0);
    vyr_editor::writePreference("windowheight", 600);
    open();
    EXPECT_EQ(frameHeight(), 527);
    plugin.setParameter(kParamHeightPlus, 1.0f);
    EXPECT_EQ(editor().getPage(), Vyr7391vEditor::kPageAll);
    EXPECT_EQ(frameHeight(), 640);
    EXPECT_EQ(vyr_editor::readPreference("page", -1), 2);
}

TEST_F(EditorWindow, PageCommandWaitsForTheIdlePass)
{
    // The manual clock sets the time the editor's idle pass sees, so the test does not wait on
    // real time.
    drawing::ManualClock clock;
    open();
    // The command comes from a thread other than the one that opened the editor, as a host's audio
    // thread would send it.
    std::thread audio([this] { plugin.setParameter(kParamPageBottom, 1.0f); });
    audio.join();
    // Before any idle pass, the page and the scroll are still the fixture's All at 35.
    EXPECT_EQ(editor().getPage(), Vyr7391vEditor::kPageAll);
    EXPECT_EQ(scroll(), 35);
    clock.advance(100);
    editor().idle();
    EXPECT_EQ(editor().getPage(), Vyr7391vEditor::kPageBottom);
    EXPECT_EQ(frameHeight(), 527);
    EXPECT_EQ(scroll(), 551);

    // From the GUI thread too, the page changes at the idle pass only.
    plugin.setParameter(kParamPageTop, 1.0f);
    // Even a call on the GUI thread leaves the scroll alone until the next idle().
    EXPECT_EQ(scroll(), 551);
    editor().idle();
    EXPECT_EQ(scroll(), 35);
}

TEST_F(EditorWindow, HighlightEchoIsNoPageCommand)
{
    open();
    // The index is offset by 100000. Per the test name this is a highlight echo, and the following
    // idle pass must not treat it as a page change.
    editor().setParameter(100000 + kParamPageBottom, 1.0f);
    editor().idle();
    EXPECT_EQ(editor().getPage(), Vyr7391vEditor::kPageAll);
}

// With no editor open, notes and a skin command are ignored: the skin preference keeps the
// fixture's 0.
TEST_F(EditorWindow, NotesWhileClosedDoNothing)
{
    editor().sendNoteOn(60);
    editor().sendNoteOff(60);
    editor().setParameter(kParamSkin, 2.0f);
    editor().idle();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(vyr_editor::readPreference("skin", -1), 0);
}

TEST_F(EditorWindow, SkinCommandSwitchesBackgroundAndPreference)
{
    open();
    const struct
    {
        float value;
        int skin;
    } cases[] = {{2.0f, 2}, {1.0f, 1}, {5.0f, 0}, {-1.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        plugin.setParameter(kParamSkin, c.value);
        EXPECT_EQ(editor().getContentPanel()->getSkin(), c.skin);
        EXPECT_EQ(vyr_editor::readPreference("skin", -1), c.skin);
    }
    // The next window opens with the stored skin.
    plugin.setParameter(kParamSkin, 1.0f);
    // After the close, the reopened window takes the last stored skin, 1.
    editor().close();
    open();
    EXPECT_EQ(editor().getContentPanel()->getSkin(), 1);
}

/// Records the modified mark.
struct ModifiedMark : Vyr7391PresetModifListener
{
    // The listener only mirrors the last notification, so the test resets it before each case.
    void presetModified() override { modified = true; }
    void presetClean() override { modified = false; }
    bool modified = false;
};

TEST_F(EditorWindow, SoundParameterEchoesMarkThePresetModified)
{
    open();
    ModifiedMark mark;
    editor().getGuiInterface()->setPresetModifListener(&mark);
    const struct
    {
        int index;
        bool modifies;
    } cases[] = {{114, false}, {113, true}, {264, true}, {kParamSkin, false}, {0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        mark.modified = false;
        plugin.setParameter(c.index, 0.5f);
        EXPECT_EQ(mark.modified, c.modifies);
    }
    // The mark is a local, so it is unregistered before it goes out of scope and cannot be called
    // afterwards.
    editor().getGuiInterface()->setPresetModifListener(nullptr);
}

/// Notes, at each bank-list notification, whether another thread could take
/// the tree lock at that moment.
struct TreeLockProbe : PresetTreeListener
{
    // The attempt runs on a separate thread because only another thread's try_lock fails while the
    // notifying thread holds the lock. Any lock it does get is released at once, so nothing stays
    // locked.
    void BankListChanged() override
    {
        bool taken = false;
        std::thread other([&taken] {
            taken = CVyr7391v::treeLock().try_lock();
            if (taken)
                CVyr7391v::treeLock().unlock();
        });
        other.join();
        ++calls;
        // A single notification made without the lock turns this false for the rest of the test.
        heldEveryTime = heldEveryTime && !taken;
    }
    void SubBankListChanged() override {}
    void PresetListChanged() override {}
    int calls = 0;
    bool heldEveryTime = true;
};

// Every 40 idle passes the editor has the shared preset tree read again when
// another session changed it. The tree is shared with every instance's
// loader thread and the presets' reader, so the re-read holds the tree lock.
TEST_F(EditorWindow, IdleReadsTheSharedTreeAgainUnderTheTreeLock)
{
    namespace fs = std::filesystem;
    const fs::path data = CVyr7391v::getPluginDataDirectory();
    const int session = CVyr7391v::ptree->GetSessionNumber();
    // Without the cached tree file there would be nothing for the re-read to replace, so the test
    // stops here.
    ASSERT_TRUE(fs::exists(data / "ambt.dat")) << "the tree cache the re-read replaces";
    // Two sessions run, and another one left this one's change marker.
    fs::create_directories(data / PluginSpecific::kProductName);
    // Two running markers in the product directory make more than one session appear active.
    for (const char* running : {"running1", "running2"})
        std::ofstream(data / PluginSpecific::kProductName / running).put('\n');
    // The change marker carries this session's number; the re-read must delete it, which the test
    // checks after the loop.
    const fs::path marker = data / ("modified" + std::to_string(session));
    std::ofstream(marker).put('\n');

    TreeLockProbe probe;
    // The probe is registered before open(), so it sees every notification the editor causes.
    plugin.AddPresetTreeListener(&probe);
    drawing::ManualClock clock;
    open();
    // Each pass advances the clock by one idle period, so every idle() call counts. The loop
    // allows four check intervals and stops at the first notification.
    for (int pass = 0; pass < 4 * Vyr7391vEditor::kSessionCheckPasses && probe.calls == 0; ++pass)
    {
        clock.advance(Vyr7391vEditor::kIdlePeriodMs);
        editor().idle();
    }
    // The probe is removed before it is destroyed at the end of the test.
    plugin.RemovePresetTreeListener(&probe);
    ASSERT_GT(probe.calls, 0) << "the tree was read again";
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(probe.heldEveryTime);
}

TEST_F(EditorWindow, StyleTablesNameTheirBitmapsAndSizes)
{
    open();
    Vyr7391GuiInterface& gui = *editor().getGuiInterface();
    EXPECT_EQ(gui.GetSliderStyle(1)->width, 82);
    EXPECT_TRUE(gui.GetSliderStyle(1)->horizontal);
    EXPECT_EQ(gui.GetSliderStyle(19)->steps, 5);
    EXPECT_TRUE(gui.GetSliderStyle(19)->clickStep);
    EXPECT_FALSE(gui.GetSliderStyle(14)->clickStep);
    EXPECT_EQ(gui.GetKnobStyle(0)->frameCount, 64);
    // Knob frames are stacked vertically in the bitmap: 64 frames of 38 pixels make it 2432 pixels
    // high.
    EXPECT_EQ(gui.GetKnobStyle(0)->bitmap->getHeight(), 38 * 64);
    EXPECT_TRUE(gui.GetKnobStyle(4)->springReturn);
    EXPECT_FALSE(gui.GetKnobStyle(5)->circularAllowed);
    EXPECT_TRUE(gui.GetKnobStyle(5)->reversed);
    EXPECT_TRUE(gui.GetKnobStyle(7)->clickStep);
    EXPECT_TRUE(gui.GetSwitchStyle(0)->reversed);
    EXPECT_TRUE(gui.GetSwitchStyle(9)->reversed);
    EXPECT_FALSE(gui.GetSwitchStyle(1)->reversed);
    EXPECT_EQ(gui.GetSwitchStyle(8)->frameHeight, 5);
    // Connector style 0 has no plug picture, while style 1 has one.
    EXPECT_EQ(gui.GetConnectorStyle(0)->plugBitmap, nullptr);
    ASSERT_NE(gui.GetConnectorStyle(1)->plugBitmap, nullptr);
    EXPECT_EQ(gui.GetConnectorStyle(2)->frameCount, 64);
    // The curve button's size comes from its picture: its width, half its height.
    const AButtonStyle* curve = gui.GetButtonStyle(0);
    EXPECT_EQ(curve->frameWidth, curve->bitmap->getWidth());
    EXPECT_EQ(curve->frameHeight, curve->bitmap->getHeight() / 2);
    EXPECT_EQ(gui.GetButtonStyle(11)->frameWidth, 20);
    // Button style 11 has no disabled picture; styles 12 and 13 have one.
    EXPECT_EQ(gui.GetButtonStyle(11)->disabled, nullptr);
    EXPECT_NE(gui.GetButtonStyle(12)->disabled, nullptr);
    EXPECT_NE(gui.GetButtonStyle(13)->disabled, nullptr);
}

}  // namespace

// The editor's interface keeps one MIDI-learn window: a second opening closes
// the first, closing hides and deletes it, and closing the editor with one
// open takes it down.
TEST_F(EditorWindow, LearnWindowOpensOneAtATime)
{
    open();
    Vyr7391Interface* ii = editor().getInterface();
    ASSERT_NE(ii, nullptr);
    APanel* panel = editor().getContentPanel()->getSynthPanel();
    // The lambda returns -1 whenever the panel's window is not a MIDI-learn window.
    const auto learnParameter = [&]() -> int {
        auto* window = dynamic_cast<AMidiLearnWindow*>(panel->getWindow());
        return window != nullptr ? window->getPanel()->getParameter() : -1;
    };
    ii->openLearnWindow(panel, CPoint(100, 100), 40);
    EXPECT_EQ(learnParameter(), 40);
    // A second open replaces the first window, so the panel now shows parameter 41.
    ii->openLearnWindow(panel, CPoint(200, 120), 41);
    EXPECT_EQ(learnParameter(), 41);
    ii->closeLearnWindow();
    EXPECT_EQ(panel->getWindow(), nullptr);
    ii->closeLearnWindow();  // nothing open: nothing happens
    ii->openLearnWindow(panel, CPoint(100, 100), 42);
    EXPECT_EQ(learnParameter(), 42);
    // The editor closes with a learn window still open, which checks that the window is taken down
    // too.
    editor().close();
}

// A programme loaded while the toolbar shows the preset as modified: the
// editor's next idle pass clears the mark.
TEST_F(EditorWindow, ProgrammeChangeClearsTheToolbarsModifiedMark)
{
    open();
    auto* bar = dynamic_cast<Vyr7391Toolbar*>(editor().getToolbarView());
    ASSERT_NE(bar, nullptr);
    // The mark is set directly, as an edit would set it, so the programme change has something to
    // clear.
    bar->presetModified();
    ASSERT_TRUE(bar->isModified());
    // programChanged() only records the change; the mark clears at the next idle pass, which also
    // resets the pending flag.
    editor().programChanged();
    editor().idle();
    EXPECT_FALSE(bar->isModified());
    EXPECT_FALSE(editor().programChangePending());
}
