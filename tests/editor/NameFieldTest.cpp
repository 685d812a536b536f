// The toolbar's name fields as a user types into them: the toolbar over the
// real plug-in (the editor's interfaces, the preset fixture in the test
// root) in a headless window, with scripted dialogs. The test's thread
// opened the plug-in's editor, so it is the host's GUI thread to the
// plug-in. "Another process" is a second preset tree of this process, or a
// lock on the data folder through a descriptor of its own, which excludes
// this process's tree exactly as another process does.
//
// Each case clicks into the preset field (which shows "P1" of Alpha/Keys),
// does what its user and the other process do, and ends the edit; then
// the field, the boxes shown and the plug-in's preset name are compared.
#include "../navigation/NavFixture.h"
#include "APopups.h"
#include "FolderLock.h"
#include "Frame.h"
#include "HeadlessWindow.h"
#include "ScriptedDialogs.h"
#include "TreeDisk.h"
#include "Vyr7391GuiInterface.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Toolbar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
using namespace navtest;

constexpr long kPresetField = Vyr7391Toolbar::kTagPresetName;
const std::string kInvalid = std::string(Vyr7391Toolbar::kRenameTitle) + "|" + Vyr7391Toolbar::kInvalidText;
const std::string kBusy = std::string(Vyr7391Toolbar::kRefusedTitle)
    + "|The presets are being changed in another program; nothing was changed.";
/// A rename asked for while another process holds the presets returns
/// within this: more than five times the longest seen beside eight busy
/// loops (0.042 s), while one that waited for the other process took 10 s.
constexpr auto kAnswerBound = std::chrono::milliseconds(500);

VstKeyCode character(VstInt32 c, unsigned char modifier = 0)
{
    return VstKeyCode{c, 0, modifier};
}

class NameFields : public NavFixture
{
public:
    void SetUp() override
    {
        NavFixture::SetUp();
        makeStandardTree();
        plugin = &newPlugin();
        plugin->SetIndicePreset(0, 0, 1);  // Alpha/Keys/P1
        // This thread opens the editor: the host's GUI thread.
        ASSERT_NE(plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 0);
        frame = std::make_unique<CFrame>(CRect(0, 0, Vyr7391Toolbar::kWidth, Vyr7391Toolbar::kHeight), nullptr);
        interfaces = std::make_unique<Interfaces>(*plugin);
        toolbar = new Vyr7391Toolbar(CRect(0, 0, Vyr7391Toolbar::kWidth, Vyr7391Toolbar::kHeight), frame.get(), nullptr,
                                     &interfaces->ii, &interfaces->gui, &dialogs);
        frame->addView(toolbar);
        toolbar->idle();
    }

    void TearDown() override
    {
        frame.reset();
        interfaces.reset();
        plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        NavFixture::TearDown();
    }

    HeadlessWindow& input() { return *static_cast<HeadlessWindow*>(frame->getPlatformWindow()); }
    ToolbarTextEdit& field() { return *toolbar->nameField(kPresetField); }
    std::string text() { return field().getText(); }

    void startEditing()
    {
        const CRect r = field().getFrameRect();
        input().click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ASSERT_TRUE(field().isEditing());
    }
    /// A key's press and release; whether the press was used.
    bool key(VstKeyCode k)
    {
        const bool used = input().keyDown(k);
        EXPECT_EQ(input().keyUp(k), used) << "a release answered otherwise than its press";
        return used;
    }
    void press(unsigned char virt) { input().pressKey(virt); }
    /// The editor's idle pass as far as the toolbar takes part in it.
    void idle()
    {
        toolbar->idle();
        frame->idle();
    }

    /// Another process's change of the presets: a bank the field does not
    /// show is renamed, and this process reads the tree again (the editor's
    /// idle does every few seconds).
    void otherProcessRenamesBeta()
    {
        PresetTree other(specific.get());
        char name[ToolbarInterface::kNameBuffer] = "Gamma";
        ASSERT_EQ(other.EcritureNomFichier(name, 1), 0);
        plugin->UpdateSessionTree();
    }

    /// The data folder's lock as another process holds it.
    std::unique_ptr<vyr::FolderLock> holdPresets()
    {
        auto lock = std::make_unique<vyr::FolderLock>(treedisk::AbsolutePath(specific.get(), specific->treeLockFile));
        EXPECT_TRUE(lock->acquire(std::chrono::milliseconds(0)));
        return lock;
    }

    struct Interfaces
    {
        explicit Interfaces(NavPlugin& plugin)
            : ii(&plugin)
        {
            ii.setGuiInterface(&gui);
            gui.setInstrumentInterface(&ii);
        }
        Vyr7391Interface ii;
        Vyr7391GuiInterface gui;
    };

    NavPlugin* plugin = nullptr;
    std::unique_ptr<CFrame> frame;
    std::unique_ptr<Interfaces> interfaces;
    ScriptedDialogs dialogs;
    Vyr7391Toolbar* toolbar = nullptr;
};

struct FieldCase
{
    const char* name;
    /// After the click into the field: what the user and the others do; it
    /// ends the edit (Return, Escape, closing) and may check on the way.
    std::function<void(NameFields&)> act;
    std::string shown;  // the field afterwards
    std::vector<std::string> boxes;
    std::string preset;  // the plug-in's preset name afterwards
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

const FieldCase kCases[] = {
    {"TreeChangeAndModifiedMarkDuringTheEdit",
     [](NameFields& f) {
         f.input().typeText("abcd");
         f.otherProcessRenamesBeta();
         f.interfaces->gui.setParameter(0, 0.25f);  // the user turned a knob: the mark comes
         f.idle();
         EXPECT_TRUE(f.field().isEditing());
         EXPECT_EQ(f.text(), "P1abcd") << "a refresh rewrote the field being edited";
         f.input().typeText("e");
         f.press(VKEY_RETURN);
     },
     "P1abcde",
     {},
     "P1abcde"},
    {"RefusedWhileAnotherProcessHoldsThePresets",
     [](NameFields& f) {
         auto other = f.holdPresets();
         f.input().typeText("x");
         f.press(VKEY_RETURN);
         other.reset();
         f.idle();
         // The next save writes the preset under its old name.
         CControl* save = f.toolbar->control(Vyr7391Toolbar::kTagSave);
         save->setValue(1.0f);
         f.toolbar->valueChanged(save);
         char name[ToolbarInterface::kNameBuffer] = {};
         f.plugin->GetNomInstrument(name, 1, 0, 0);
         EXPECT_STREQ(name, "P1") << "the save carried the refused rename out";
     },
     "P1",
     {kBusy},
     "P1"},
    {"ControlVPastesTheClipboardsFirstLine",
     [](NameFields& f) {
         f.input().setClipboardText("_2\nsecond line");
         EXPECT_TRUE(f.key(character('v', MODIFIER_CONTROL)));
         f.press(VKEY_RETURN);
     },
     "P1_2",
     {},
     "P1_2"},
    {"ControlASelectsAllAndTypingReplacesIt",
     [](NameFields& f) {
         EXPECT_TRUE(f.key(character('a', MODIFIER_CONTROL)));
         f.input().typeText("Lead");
         f.press(VKEY_RETURN);
     },
     "Lead",
     {},
     "Lead"},
    {"OtherControlAndAltKeysInsertNothingAndStayTheHosts",
     [](NameFields& f) {
         const VstKeyCode keys[] = {character('s', MODIFIER_CONTROL), character('z', MODIFIER_CONTROL),
                                    character('x', MODIFIER_ALTERNATE),
                                    character('v', MODIFIER_CONTROL | MODIFIER_ALTERNATE)};
         for (const VstKeyCode& k : keys)
             EXPECT_FALSE(f.key(k)) << k.character << " with " << int{k.modifier};
         EXPECT_EQ(f.text(), "P1");
         f.input().typeText("9");
         f.press(VKEY_RETURN);
     },
     "P19",
     {},
     "P19"},
    {"NonAsciiLettersAreKeptAndRefusedByTheNameCheck",
     [](NameFields& f) {
         f.input().typeText("Caf\xc3\xa9\xc3\x9f\xe6\x97\xa5\xe6\x9c\xac");  // "Caféß日本"
         EXPECT_EQ(f.text(), "P1Caf\xc3\xa9\xc3\x9f\xe6\x97\xa5\xe6\x9c\xac");
         f.press(VKEY_RETURN);
     },
     "P1",
     {kInvalid},
     "P1"},
    {"InputStopsAtThirtyOneCharactersWithTheCaretInView",
     [](NameFields& f) {
         EXPECT_TRUE(f.key(character('a', MODIFIER_CONTROL)));
         f.input().typeText(std::string(40, 'n'));
         EXPECT_EQ(f.text(), std::string(Vyr7391Toolbar::kMaxNameLength, 'n'));
         f.frame->redraw();
         const CRect caret = f.field().caretRect();
         EXPECT_FALSE(caret.isEmpty());
         EXPECT_GE(caret.left, f.field().size.left);
         EXPECT_LT(caret.right, f.field().size.right) << "the caret is drawn past the field";
         f.press(VKEY_RETURN);
     },
     std::string(Vyr7391Toolbar::kMaxNameLength, 'n'),
     {},
     std::string(Vyr7391Toolbar::kMaxNameLength, 'n')},
    {"ClosingTheWindowMidEditDropsTheName",
     [](NameFields& f) {
         f.input().typeText("zz");
         // A click on the window manager's close button takes the keyboard
         // away first; the edit waits for the user to come back.
         f.frame->keyboardLost();
         f.idle();
         EXPECT_TRUE(f.field().isEditing());
         f.input().hide();
     },
     "P1",
     {},
     "P1"},
};

class NameFieldCases : public NameFields, public ::testing::WithParamInterface<FieldCase>
{};

TEST_P(NameFieldCases, EndAsTheUserMeansWhateverHappensMeanwhile)
{
    const FieldCase& c = GetParam();
    startEditing();
    if (HasFatalFailure())
        return;
    c.act(*this);
    idle();
    EXPECT_FALSE(field().isEditing());
    EXPECT_EQ(text(), c.shown);
    EXPECT_EQ(dialogs.boxes(), c.boxes);
    EXPECT_EQ(plugin->currentName(2), c.preset);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameFieldCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FieldCase>& param) {
                             return std::string(param.param.name);
                         });

// The host's GUI thread is never held for long: a rename asked for while
// another process holds the presets is refused within a moment, with its
// reason.
TEST_F(NameFields, ARenameBesideAnotherProcesssEditReturnsAtOnceWithTheReason)
{
    auto other = holdPresets();
    startEditing();
    input().typeText("x");
    const auto asked = std::chrono::steady_clock::now();
    press(VKEY_RETURN);
    const auto took = std::chrono::steady_clock::now() - asked;
    std::cout << "[ rename beside another process ] answered after "
              << std::chrono::duration<double>(took).count() * 1000.0 << " ms\n";
    EXPECT_LT(took, kAnswerBound);
    EXPECT_EQ(dialogs.boxes(), std::vector<std::string>{kBusy});
    EXPECT_EQ(plugin->currentName(2), "P1");
}
}  // namespace
