// The toolbar over a preset tree of the test's own shape, with scripted
// dialogs: the bank, sub-bank, preset and Save As menus with their check
// marks and the action of each entry, renaming with its messages, the
// commands sent as parameters and their echoes, the MIDI lamp and the
// modified mark.
#include "APopups.h"
#include "Clock.h"
#include "ScriptedDialogs.h"
#include "ToolbarFake.h"
#include "Vyr7391Toolbar.h"

#include <gtest/gtest.h>

using namespace toolbar_test;

namespace {
using Tree = std::vector<FakeBank>;

// A factory bank, then two writable banks; the All bank comes last.
Tree standardTree()
{
    return {{"Factory", false, {{"Basics", {"F0", "F1"}}}},
            {"User", true, {{"Keys", {"P0", "P1", "P2", "P3", "P4"}}, {"Pads", {"Soft"}}}},
            {"Mine", true, {{"Solo", {"Only"}}}}};
}

// Fixture that owns the fake interface, the hub and the scripted dialogs and builds a toolbar over
// them; its helpers drive the toolbar the way the frame and controls would, and every interface
// call the toolbar makes lands in ii.calls as a string.
struct ToolbarFixture
{
    // The default position is bank 1, sub-bank 0, preset 1, which in the standard tree is
    // User/Keys/P1.
    explicit ToolbarFixture(Tree tree, long bank = 1, long subBank = 0, long preset = 1)
        : ii(std::move(tree))
    {
        // The selection is made before the toolbar exists, so the toolbar's construction reads
        // this position for its menus, check marks and name fields.
        ii.select(bank, subBank, preset);
        // The hub is given no instrument interface; the toolbar reaches the tree only through the
        // ii passed to its constructor.
        gui.setInstrumentInterface(nullptr);
        toolbar = new Vyr7391Toolbar(CRect(0, 0, Vyr7391Toolbar::kWidth, Vyr7391Toolbar::kHeight), nullptr, nullptr,
                                     &ii, &gui, &dialogs);
    }
    // The toolbar was created with new and is released through forget.
    ~ToolbarFixture() { toolbar->forget(); }

    // Lists a menu as the tests compare it: each title, with " *" added to a checked entry, so a
    // checked P1 reads "P1 *". A null menu gives an empty list instead of failing.
    static std::vector<std::string> entries(COptionMenu* m)
    {
        std::vector<std::string> out;
        if (m == nullptr)
            return out;
        for (long i = 0; i < m->getNbEntries(); ++i)
            out.push_back(m->getEntry(i)->getTitle() + (m->getEntry(i)->isChecked() ? " *" : ""));
        return out;
    }
    // Returns the first entry whose title matches exactly, or -1. Since the first match wins, a
    // title that repeats, such as the "-" separators, always resolves to its first occurrence.
    static long find(COptionMenu* m, const std::string& title)
    {
        for (long i = 0; i < m->getNbEntries(); ++i)
            if (m->getEntry(i)->getTitle() == title)
                return i;
        return -1;
    }
    /// Chooses the entry titled title of menu (as the frame does).
    void choose(COptionMenu* m, const std::string& title)
    {
        const long i = find(m, title);
        // An ASSERT inside a helper returns only from this helper, so the calling test carries on
        // after a title is not found.
        ASSERT_GE(i, 0) << title;
        // The menu passes itself as the sender, as the frame does when a user picks an entry.
        m->entryChosen(m, i);
    }
    COptionMenu* submenu(COptionMenu* m, const std::string& title) { return m->getEntry(find(m, title))->getSubmenu(); }
    // Writes the control's value and then notifies the toolbar, the same path a user's change on
    // that control takes.
    void set(long tag, float value)
    {
        CControl* c = toolbar->control(tag);
        c->setValue(value);
        toolbar->valueChanged(c);
    }
    // A press followed by a release; controls that act only on release, such as the page and size
    // buttons, need both steps.
    void click(long tag)
    {
        set(tag, 1.0f);
        set(tag, 0.0f);
    }
    // Puts text into a name field and notifies the toolbar, as a finished edit would.
    void renameTo(long tag, const std::string& text)
    {
        toolbar->nameField(tag)->setText(text.c_str());
        toolbar->valueChanged(toolbar->nameField(tag));
    }
    // The text the name field shows now, with the modified mark when one is shown.
    std::string field(long tag) const { return toolbar->nameField(tag)->getText(); }

    // Holds the tree and current position and records every call as a string; last() gives the
    // newest one.
    FakeToolbarInterface ii;
    GuiInterface gui;
    // Records each message box instead of showing it; boxes() and shown are what the rename tests
    // inspect.
    ScriptedDialogs dialogs;
    Vyr7391Toolbar* toolbar;
};

using Strings = std::vector<std::string>;
}  // namespace

// One tree and position with the three menus expected for them, each written the way entries()
// renders a menu.
struct MenuCase
{
    const char* name;
    Tree tree;
    long bank, subBank, preset;
    Strings bankMenu, subBankMenu, presetMenu;
};

class ToolbarMenus : public ::testing::TestWithParam<MenuCase>
{};

TEST_P(ToolbarMenus, ShowTheTreeWithCheckMarksAndTheEntriesThatCanSucceed)
{
    const MenuCase& c = GetParam();
    ToolbarFixture f(c.tree, c.bank, c.subBank, c.preset);
    EXPECT_EQ(ToolbarFixture::entries(f.toolbar->bankMenu()), c.bankMenu);
    EXPECT_EQ(ToolbarFixture::entries(f.toolbar->subBankMenu()), c.subBankMenu);
    EXPECT_EQ(ToolbarFixture::entries(f.toolbar->presetMenu()), c.presetMenu);
}

// In the first case the bank menu groups read-only banks, writable banks, All and the create and
// delete entries between separators, and the delete entries name the current item. With a single
// writable bank no delete entries appear, but the leading separator stays even though there is no
// read-only group. With only read-only banks the sub-bank menu offers no creation, and the preset
// menu lists just sub-bank B. Under All, preset 2 counts across the whole tree: F0 is 0, F1 is 1,
// P0 is 2.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ToolbarMenus,
    ::testing::Values(MenuCase{"FactoryAndTwoWritable",
                               standardTree(),
                               1,
                               0,
                               1,
                               {"Factory", "-", "User *", "Mine", "-", "All", "-", "New bank ...", "-",
                                "Delete bank \"User\""},
                               {"Keys *", "Pads", "-", "New subbank ...", "-", "Delete sub bank \"Keys\""},
                               {"P0", "P1 *", "P2", "P3", "P4", "-", "New preset ...", "-", "Delete preset \"P1\""}},
                      MenuCase{"OneWritableBankWithOneOfEach",
                               {{"Solo", true, {{"S", {"Only"}}}}},
                               0,
                               0,
                               0,
                               {"-", "Solo *", "-", "All", "-", "New bank ..."},
                               {"S *", "-", "New subbank ..."},
                               {"Only *", "-", "New preset ..."}},
                      MenuCase{"ReadOnlyOnly",
                               {{"Factory", false, {{"A", {"X", "Y"}}, {"B", {"Z"}}}}},
                               0,
                               1,
                               0,
                               {"Factory *", "-", "All", "-", "New bank ..."},
                               {"A", "B *"},
                               {"Z *"}},
                      MenuCase{"AllBankCurrent",
                               standardTree(),
                               3,
                               0,
                               2,
                               {"Factory", "-", "User", "Mine", "-", "All *", "-", "New bank ..."},
                               {"All *"},
                               {"F0", "F1", "P0 *", "P1", "P2", "P3", "P4", "Soft", "Only"}}),
    [](const ::testing::TestParamInfo<MenuCase>& param) { return std::string(param.param.name); });

TEST(Toolbar, PresetMenuEntriesLoadCreateAndDelete)
{
    // Starts on P4, the last of Keys' five presets.
    ToolbarFixture f(standardTree(), 1, 0, 4);
    COptionMenu* presets = f.toolbar->presetMenu();
    // Choosing the preset that is already current must send nothing to the interface.
    f.choose(presets, "P4");  // the current one: nothing
    EXPECT_TRUE(f.ii.calls.empty());
    // Five presets at indices 0 to 4 and a separator at 5 put "New preset ..." at 6.
    EXPECT_EQ(ToolbarFixture::find(presets, "New preset ..."), 6);
    f.choose(presets, "New preset ...");
    EXPECT_EQ(f.ii.last(), "createPreset 1 0");
    // The fake's tree now holds P5 as the current preset; the toolbar's menus show it only after
    // this idle.
    f.toolbar->idle();  // the menus follow the new preset
    EXPECT_EQ(ToolbarFixture::entries(f.toolbar->presetMenu())[5], "P5 *");

    f.choose(f.toolbar->presetMenu(), "P2");
    EXPECT_EQ(f.ii.last(), "load 1 0 2");
    f.toolbar->idle();
    // The delete entry names the current preset, which is P2 only after the idle that follows the
    // load.
    f.choose(f.toolbar->presetMenu(), "Delete preset \"P2\"");
    EXPECT_EQ(f.ii.last(), "deletePreset 1 0 2");

    // A preset of another bank, through the bank menu's submenus.
    COptionMenu* mine = f.submenu(f.toolbar->bankMenu(), "Mine");
    // Presets outside the current sub-bank are reached through the bank menu's nested submenus;
    // the call carries their indices (bank 2, sub-bank 0, preset 0).
    f.choose(f.submenu(mine, "Solo"), "Only");
    EXPECT_EQ(f.ii.last(), "load 2 0 0");
}

TEST(Toolbar, BankAndSubBankEntriesCarryTheirOwnActions)
{
    ToolbarFixture f(standardTree(), 1, 0, 1);
    // Each bank and sub-bank entry carries its own action; the calls name the indices of the
    // current bank and sub-bank.
    f.choose(f.toolbar->subBankMenu(), "New subbank ...");
    EXPECT_EQ(f.ii.last(), "createSubBank 1");
    f.choose(f.toolbar->subBankMenu(), "Delete sub bank \"Keys\"");
    EXPECT_EQ(f.ii.last(), "deleteSubbank 1 0");
    f.choose(f.toolbar->bankMenu(), "New bank ...");
    EXPECT_EQ(f.ii.last(), "createBank");
    f.choose(f.toolbar->bankMenu(), "Delete bank \"User\"");
    EXPECT_EQ(f.ii.last(), "deleteBank 1");
    // Entries that only open submenus, and separators, do nothing.
    const std::size_t before = f.ii.calls.size();
    // find resolves "-" to the first separator of the bank menu.
    f.choose(f.toolbar->bankMenu(), "-");
    // Factory's entry only holds a submenu, so choosing it adds no call.
    f.choose(f.toolbar->bankMenu(), "Factory");
    EXPECT_EQ(f.ii.calls.size(), before);
}

TEST(Toolbar, NewBankWorksWithoutAnyWritableBank)
{
    // The positions of the bank menu's last entries cannot be computed from
    // a first writable bank that does not exist: each entry acts by itself.
    ToolbarFixture f({{"Factory", false, {{"A", {"X", "Y"}}}}}, 0, 0, 0);
    f.choose(f.toolbar->bankMenu(), "New bank ...");
    EXPECT_EQ(f.ii.calls, Strings{"createBank"});
    // With one real bank the All bank is 1, so a new bank is addressed as 2; in the standard tree
    // the same rule gives 4.
    f.choose(f.toolbar->saveAsMenu(), "New bank ...");
    EXPECT_EQ(f.ii.last(), "saveAs 2 0 0");  // past the All bank: a new bank
}

TEST(Toolbar, SaveAsMenuOffersWritableBanksAndSavesAtTheChosenPlace)
{
    ToolbarFixture f(standardTree(), 1, 0, 1);
    COptionMenu* saveAs = f.toolbar->saveAsMenu();
    // Only writable banks are offered: Factory and the All bank are absent.
    EXPECT_EQ(ToolbarFixture::entries(saveAs), (Strings{"User", "Mine", "-", "New bank ..."}));
    f.choose(saveAs, "New bank ...");
    // Three real banks plus All at 3 put a new bank at 4.
    EXPECT_EQ(f.ii.last(), "saveAs 4 0 0");
    COptionMenu* user = f.submenu(saveAs, "User");
    EXPECT_EQ(ToolbarFixture::entries(user), (Strings{"Keys", "Pads", "-", "New subbank ..."}));
    f.choose(user, "New subbank ...");
    // User has two sub-banks, 0 and 1, so a new sub-bank is 2; the preset index is 0.
    EXPECT_EQ(f.ii.last(), "saveAs 1 2 0");
    COptionMenu* keys = f.submenu(user, "Keys");
    EXPECT_EQ(ToolbarFixture::entries(keys), (Strings{"P0", "P1", "P2", "P3", "P4", "-", "New preset ..."}));
    f.choose(keys, "P3");
    // An existing preset is overwritten at its own indices.
    EXPECT_EQ(f.ii.last(), "saveAs 1 0 3");
    f.choose(keys, "New preset ...");
    // Keys holds presets 0 to 4, so a new preset goes to 5.
    EXPECT_EQ(f.ii.last(), "saveAs 1 0 5");
    // The toolbar notes that its menus must be rebuilt after a Save As, rather than rebuilding
    // them during the menu callback.
    EXPECT_TRUE(f.toolbar->isRebuildPending());
}

TEST(Toolbar, SaveOnlyInWritableBanksAndStepping)
{
    ToolbarFixture f(standardTree(), 1, 0, 1);
    f.click(Vyr7391Toolbar::kTagSave);
    f.click(Vyr7391Toolbar::kTagNext);
    f.click(Vyr7391Toolbar::kTagPrevious);
    f.click(Vyr7391Toolbar::kTagImport);
    // The export control's value picks the export: 0 sends a bank, 1 a sub-bank and 2 a preset.
    for (int e = 0; e < 3; ++e)
        f.set(Vyr7391Toolbar::kTagExport, static_cast<float>(e));
    EXPECT_EQ(f.ii.calls,
              (Strings{"save", "next", "previous", "importBank", "exportBank", "exportSubbank", "exportPreset"}));
    // Bank 0 is the read-only Factory bank, so Save sends nothing there.
    ToolbarFixture factory(standardTree(), 0, 0, 0);
    factory.click(Vyr7391Toolbar::kTagSave);
    EXPECT_TRUE(factory.ii.calls.empty());
}

// One rename: the bank to start in, the field edited, whether the preset is marked modified first,
// the text typed and the boxes expected.
struct RenameCase
{
    const char* name;
    long bank;
    long tag;
    bool modified;
    std::string text;
    Strings boxes;
    // Written as bank/sub-bank/preset, for example "User/Keys/Warm_2".
    std::string names;  // the names written, "" for none
};

class ToolbarRename : public ::testing::TestWithParam<RenameCase>
{};

TEST_P(ToolbarRename, ChecksTheNameAndShowsTheMessage)
{
    const RenameCase& c = GetParam();
    ToolbarFixture f(standardTree(), c.bank, 0, 1);
    if (c.modified)
    {
        // The modified mark appears only at idle, so the field reads "* P1" before the rename.
        f.toolbar->presetModified();
        f.toolbar->idle();
    }
    // Clearing the log leaves only the calls made by the rename itself.
    f.ii.calls.clear();
    f.renameTo(c.tag, c.text);
    EXPECT_EQ(f.dialogs.boxes(), c.boxes);
    for (const auto& r : f.dialogs.shown)
        EXPECT_EQ(r.icon, ADialogs::Icon::Warning);
    if (c.names.empty())
    {
        EXPECT_TRUE(f.ii.calls.empty()) << f.ii.last();
    }
    else
    {
        // A rename that succeeds sends all three names and then a write, in that order.
        EXPECT_EQ(f.ii.calls, (Strings{"names " + c.names, "write"}));
    }
    // The field shows the current names again.
    f.toolbar->idle();
    if (c.tag == Vyr7391Toolbar::kTagPresetName)
    {
        // The preset field shows the fake's third name, behind the "* " mark while the preset
        // stays modified.
        EXPECT_EQ(f.field(c.tag), (c.modified ? "* " : "") + f.ii.names[2]);
    }
}

namespace {
// Each expected box is its title and its text joined by a bar, the form boxes() is compared
// against.
const std::string kTaken = "Unable to rename|This name is already taken. Please choose another one.";
const std::string kInvalid = "Unable to rename|This name contains invalid characters";
const std::string kFactory = "Unable to rename|You cannot rename factory presets";
constexpr long kBankField = Vyr7391Toolbar::kTagBankName;
constexpr long kSubField = Vyr7391Toolbar::kTagSubBankName;
constexpr long kPresetField = Vyr7391Toolbar::kTagPresetName;
}  // namespace

// Letters, digits, underscore and & ( ) + - . are accepted; a space or an empty name draws the
// invalid-characters box. A name of 31 characters is written, while 32 or 33 are dropped without
// any message. Names are checked for duplicates at their own level: P3 within Keys, Pads within
// User, Factory among the banks. A bank rename keeps the other two names. A factory preset is
// refused before its characters are checked. A leading "* " is not part of the name, and an
// unchanged name sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, ToolbarRename,
    ::testing::Values(RenameCase{"LettersDigitsUnderscore", 1, kPresetField, false, "Warm_2", {}, "User/Keys/Warm_2"},
                      RenameCase{
                          "AllowedPunctuation", 1, kPresetField, false, "A&(b)+c-d.e", {}, "User/Keys/A&(b)+c-d.e"},
                      RenameCase{"Space", 1, kPresetField, false, "Warm pad", {kInvalid}, ""},
                      RenameCase{"Empty", 1, kPresetField, false, "", {kInvalid}, ""},
                      RenameCase{"ThirtyOneCharacters",
                                 1,
                                 kPresetField,
                                 false,
                                 std::string(31, 'a'),
                                 {},
                                 "User/Keys/" + std::string(31, 'a')},
                      RenameCase{"ThirtyTwoCharactersIgnored", 1, kPresetField, false, std::string(32, 'a'), {}, ""},
                      RenameCase{"ThirtyThreeCharactersIgnored", 1, kPresetField, false, std::string(33, 'a'), {}, ""},
                      RenameCase{"TakenPreset", 1, kPresetField, false, "P3", {kTaken}, ""},
                      RenameCase{"TakenSubBank", 1, kSubField, false, "Pads", {kTaken}, ""},
                      RenameCase{"TakenBank", 1, kBankField, false, "Factory", {kTaken}, ""},
                      RenameCase{"NewBankName", 1, kBankField, false, "Studio", {}, "Studio/Keys/P1"},
                      RenameCase{"FactoryBank", 0, kPresetField, false, "Fine", {kFactory}, ""},
                      RenameCase{"FactoryBankInvalidName", 0, kPresetField, false, "bad name", {kFactory}, ""},
                      // Unchanged names and the modified mark are no reason for a message.
                      RenameCase{"UnchangedName", 1, kPresetField, false, "P1", {}, ""},
                      RenameCase{"UnchangedNameWhileModified", 1, kPresetField, true, "* P1", {}, ""},
                      RenameCase{"NewNameWhileModified", 1, kPresetField, true, "* Warm", {}, "User/Keys/Warm"},
                      RenameCase{"UnchangedSubBank", 1, kSubField, false, "Keys", {}, ""}),
    [](const ::testing::TestParamInfo<RenameCase>& param) { return std::string(param.param.name); });

// entry is the index chosen in the control; sent is the "set parameter value" call expected for
// it.
struct ParameterCase
{
    const char* name;
    long tag;
    float entry;
    std::string sent;
};

class ToolbarParameters : public ::testing::TestWithParam<ParameterCase>
{};

TEST_P(ToolbarParameters, ChoicesSendTheirValues)
{
    const ParameterCase& c = GetParam();
    ToolbarFixture f(standardTree());
    f.set(c.tag, c.entry);
    EXPECT_EQ(f.ii.last(), c.sent);
}

// Polyphony entries 0 to 7 send the entry itself (voices minus one), while entry 8 sends 15 and
// entry 9 sends 31. A channel entry is sent as it is, with 0 meaning all channels. The parameter
// numbers are 254 for polyphony, 264 for the MIDI channel, 266 for the skin, 272 for cable
// animation and 278 for the sound map.
INSTANTIATE_TEST_SUITE_P(
    Choices, ToolbarParameters,
    ::testing::Values(ParameterCase{"OneVoice", Vyr7391Toolbar::kTagPolyphony, 0, "set 254 0"},
                      ParameterCase{"EightVoices", Vyr7391Toolbar::kTagPolyphony, 7, "set 254 7"},
                      ParameterCase{"SixteenVoices", Vyr7391Toolbar::kTagPolyphony, 8, "set 254 15"},
                      ParameterCase{"ThirtyTwoVoices", Vyr7391Toolbar::kTagPolyphony, 9, "set 254 31"},
                      ParameterCase{"AllChannels", Vyr7391Toolbar::kTagMidiChannel, 0, "set 264 0"},
                      ParameterCase{"Channel16", Vyr7391Toolbar::kTagMidiChannel, 16, "set 264 16"},
                      ParameterCase{"Skin3", Vyr7391Toolbar::kTagSkin, 2, "set 266 2"},
                      ParameterCase{"SoundMapOn", Vyr7391Toolbar::kTagSoundMap, 1, "set 278 1"},
                      ParameterCase{"CablesOn", Vyr7391Toolbar::kTagCableAnimation, 1, "set 272 1"},
                      ParameterCase{"CablesOff", Vyr7391Toolbar::kTagCableAnimation, 0, "set 272 0"}),
    [](const ::testing::TestParamInfo<ParameterCase>& param) { return std::string(param.param.name); });

TEST(Toolbar, EchoesSelectTheEntryThatSaysTheValue)
{
    ToolbarFixture f(standardTree());
    CControl* poly = f.toolbar->control(Vyr7391Toolbar::kTagPolyphony);
    // Each pair is a parameter value and the entry it must select: 15 selects 8 and 31 selects 9,
    // the reverse of the sent values, and 11 matches no entry, giving -1.
    const std::pair<float, float> cases[] = {{0, 0}, {3, 3}, {7, 7}, {15, 8}, {31, 9}, {11, -1}};
    for (const auto& [value, entry] : cases)
    {
        f.toolbar->setParameter(254, value);
        EXPECT_EQ(poly->getValue(), entry) << value;
    }
    CControl* channel = f.toolbar->control(Vyr7391Toolbar::kTagMidiChannel);
    f.toolbar->setParameter(264, 9);
    EXPECT_EQ(channel->getValue(), 9);
    f.toolbar->setParameter(264, 40);
    // A channel above the menu's range shows as entry 16.
    EXPECT_EQ(channel->getValue(), 16);
    f.toolbar->setParameter(278, 1);
    // An echo of 1 on the sound-map parameter calls the interface's soundMap.
    EXPECT_EQ(f.ii.last(), "soundMap");
}

TEST(Toolbar, StartsFromTheParametersAndTheSkinPreference)
{
    FakeToolbarInterface probe(standardTree());
    ToolbarFixture f(standardTree());
    f.ii.params[264] = 5;
    f.ii.params[254] = 31;
    f.ii.skinPreference = 2;
    // This toolbar is built after the values change, so its constructor must read them.
    Vyr7391Toolbar* second = new Vyr7391Toolbar(CRect(0, 0, 920, 27), nullptr, nullptr, &f.ii, &f.gui, &f.dialogs);
    EXPECT_EQ(second->control(Vyr7391Toolbar::kTagMidiChannel)->getValue(), 5);
    // 31 voices is shown as entry 9; the skin entry comes from the skin preference, not from a
    // parameter.
    EXPECT_EQ(second->control(Vyr7391Toolbar::kTagPolyphony)->getValue(), 9);
    EXPECT_EQ(second->control(Vyr7391Toolbar::kTagSkin)->getValue(), 2);
    second->forget();
}

TEST(Toolbar, PageAndSizeButtonsSendOnReleaseAndShowThePage)
{
    ToolbarFixture f(standardTree());
    auto pages = [&] {
        return std::vector<float>{f.toolbar->control(Vyr7391Toolbar::kTagPageTop)->getValue(),
                                  f.toolbar->control(Vyr7391Toolbar::kTagPageBottom)->getValue(),
                                  f.toolbar->control(Vyr7391Toolbar::kTagPageAll)->getValue()};
    };
    // Pressing Larger sends nothing yet; the send happens on release.
    f.set(Vyr7391Toolbar::kTagLarger, 1.0f);
    EXPECT_TRUE(f.ii.calls.empty());
    f.set(Vyr7391Toolbar::kTagLarger, 0.0f);
    EXPECT_EQ(f.ii.calls, Strings{"set 276 1"});
    // Each vector lists the Top, Bottom and All page buttons; after Larger, All is lit.
    EXPECT_EQ(pages(), (std::vector<float>{0, 0, 1}));
    f.click(Vyr7391Toolbar::kTagPageTop);
    EXPECT_EQ(f.ii.last(), "set 273 1");
    EXPECT_EQ(pages(), (std::vector<float>{1, 0, 0}));
    f.click(Vyr7391Toolbar::kTagPageBottom);
    EXPECT_EQ(pages(), (std::vector<float>{0, 1, 0}));
    f.click(Vyr7391Toolbar::kTagSmaller);
    EXPECT_EQ(f.ii.last(), "set 277 1");
    // Smaller also sends its parameter on release and brings the page back to All.
    EXPECT_EQ(pages(), (std::vector<float>{0, 0, 1}));
}

TEST(Toolbar, MidiLampStaysOnForHalfASecondFromItsFirstActivity)
{
    // The lamp times are read from this manual clock, which starts at 1000, so the switch-off time
    // is 1500.
    drawing::ManualClock clock(1000);
    ToolbarFixture f(standardTree());
    f.ii.midiActive = 1;
    f.toolbar->idle();
    EXPECT_TRUE(f.toolbar->isLampOn());
    EXPECT_EQ(f.toolbar->control(Vyr7391Toolbar::kTagMidiLamp)->getValue(), 1.0f);
    // Continuous MIDI keeps it on but does not move its switch-off time.
    for (int t : {1200, 1400, 1600})
    {
        clock.set(t);
        f.ii.midiActive = 1;
        f.toolbar->idle();
        EXPECT_TRUE(f.toolbar->isLampOn()) << t;
    }
    // The clock goes back to 1500 to show that the switch-off time is still the one set at 1000,
    // despite the activity at 1200 to 1600.
    clock.set(1500);
    f.toolbar->idle();  // not past its time yet
    EXPECT_TRUE(f.toolbar->isLampOn());
    clock.set(1501);
    f.toolbar->idle();
    // Only a time strictly past 1500 puts the lamp out.
    EXPECT_FALSE(f.toolbar->isLampOn());
    EXPECT_EQ(f.toolbar->control(Vyr7391Toolbar::kTagMidiLamp)->getValue(), 0.0f);
    clock.set(1502);
    f.ii.midiActive = 1;
    f.toolbar->idle();
    // New activity lights the lamp again straight away.
    EXPECT_TRUE(f.toolbar->isLampOn());
}

TEST(Toolbar, ModifiedMarkAndTreeChangesShowAtTheNextIdle)
{
    ToolbarFixture f(standardTree(), 1, 0, 1);
    EXPECT_EQ(f.field(Vyr7391Toolbar::kTagPresetName), "P1");
    // The constructor registers the toolbar as the listener for the modified state.
    EXPECT_EQ(f.ii.modifListener, f.toolbar);
    f.ii.modifListener->presetModified();
    // The mark does not appear on notification; it waits for the next idle.
    EXPECT_EQ(f.field(Vyr7391Toolbar::kTagPresetName), "P1");
    f.toolbar->idle();
    EXPECT_EQ(f.field(Vyr7391Toolbar::kTagPresetName), "* P1");
    f.ii.modifListener->presetClean();
    f.toolbar->idle();
    EXPECT_EQ(f.field(Vyr7391Toolbar::kTagPresetName), "P1");

    f.ii.banks[1].subBanks[0].presets.push_back("Late");
    f.ii.treeListener->PresetListChanged();
    // Before the idle the menu still has nine entries: five presets, a separator, New, a separator
    // and Delete.
    EXPECT_EQ(ToolbarFixture::entries(f.toolbar->presetMenu()).size(), 9u);
    f.toolbar->idle();
    // After the rebuild, Late follows P4 at index 5.
    EXPECT_EQ(ToolbarFixture::entries(f.toolbar->presetMenu())[5], "Late");
}

TEST(Toolbar, LearnButtonAndMenuSitInTheToolbar)
{
    ToolbarFixture f(standardTree());
    COnOffButton* button = f.toolbar->learnMenu().getButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(f.toolbar->isChild(button));
    EXPECT_TRUE(f.toolbar->isChild(f.toolbar->learnMenu().getMenu()));
    button->setValue(1.0f);
    // A value of 1 starts learning on the fake's control-map client.
    f.toolbar->valueChanged(button);
    EXPECT_TRUE(f.ii.client.isLearning());
    // A second notification, with the button's value still 1, ends learning and closes the learn
    // window.
    f.toolbar->valueChanged(button);
    EXPECT_FALSE(f.ii.client.isLearning());
    EXPECT_EQ(f.ii.last(), "closeLearnWindow");
}

namespace {
/// Shaped like the editor's own interface and hub: the same operation names,
/// no common base with the toolbar's interface.
struct EditorLikeInterface
{
    // Each member forwards to the fake, so the tree and the call log seen by the test are the
    // fake's.
    explicit EditorLikeInterface(FakeToolbarInterface& f)
        : fake(f)
    {}
    void setParameter(int i, float v) { fake.setParameter(i, v); }
    float getParameter(int i) { return fake.getParameter(i); }
    int getMidiActive() { return fake.getMidiActive(); }
    void GetNouveauxNoms(char* b, char* s, char* p) { fake.GetNouveauxNoms(b, s, p); }
    void SetNouveauxNoms(const char* b, const char* s, const char* p) { fake.SetNouveauxNoms(b, s, p); }
    void GetNomFichier(char* o, long b) { fake.GetNomFichier(o, b); }
    void GetNomBanque(char* o, long s, long b) { fake.GetNomBanque(o, s, b); }
    void GetNomInstrument(char* o, long p, long b, long s) { fake.GetNomInstrument(o, p, b, s); }
    long GetNbrFichier() { return fake.GetNbrFichier(); }
    long GetNbrBanque(long b) { return fake.GetNbrBanque(b); }
    long GetNbrInstrument(long b, long s) { return fake.GetNbrInstrument(b, s); }
    long GetIndiceFichier() { return fake.GetIndiceFichier(); }
    long GetIndiceBanque() { return fake.GetIndiceBanque(); }
    long GetIndiceInstrument() { return fake.GetIndiceInstrument(); }
    bool IsBankWritable(long b) { return fake.IsBankWritable(b); }
    bool bankNameExists(const char* n) { return fake.bankNameExists(n); }
    bool subbankNameExists(const char* n, int b) { return fake.subbankNameExists(n, b); }
    bool presetNameExists(const char* n, int b, int s) { return fake.presetNameExists(n, b, s); }
    void AddPresetTreeListener(PresetTreeListener* l) { fake.AddPresetTreeListener(l); }
    void RemovePresetTreeListener(PresetTreeListener* l) { fake.RemovePresetTreeListener(l); }
    void SetIndicePreset(long b, long s, long p) { fake.SetIndicePreset(b, s, p); }
    void incrementPreset() { fake.incrementPreset(); }
    void decrementPreset() { fake.decrementPreset(); }
    void createBank() { fake.createBank(); }
    void createSubBank(int b) { fake.createSubBank(b); }
    void createPreset(int b, int s) { fake.createPreset(b, s); }
    void deleteBank(int b) { fake.deleteBank(b); }
    void deleteSubbank(int b, int s) { fake.deleteSubbank(b, s); }
    void deletePreset(int b, int s, int p) { fake.deletePreset(b, s, p); }
    void save() { fake.save(); }
    int WriteModularParameter() { return fake.WriteModularParameter(); }
    void saveAs(int b, int s, int p) { fake.saveAs(b, s, p); }
    void closeLearnWindow() { fake.closeLearnWindow(); }
    ControlMapClient& getControlMapClient() { return fake.getControlMapClient(); }
    VstInstInterface* getPlugin() { return nullptr; }
    std::string takeEditRefusal() { return fake.takeEditRefusal(); }
    FakeToolbarInterface& fake;
};

// Keeps the listener the toolbar registers and counts the presetClean calls.
struct EditorLikeHub : GuiInterface
{
    void setPresetModifListener(Vyr7391PresetModifListener* l) { listener = l; }
    void presetClean() { ++cleaned; }
    Vyr7391PresetModifListener* listener = nullptr;
    int cleaned = 0;
};
}  // namespace

TEST(Toolbar, WorksOnTheEditorsOwnInterfaceAndHub)
{
    FakeToolbarInterface fake(standardTree());
    fake.select(1, 0, 1);
    EditorLikeInterface ii(fake);
    EditorLikeHub hub;
    ScriptedDialogs dialogs;
    // The toolbar is built on the editor-shaped interface and hub instead of the fixture's types.
    auto* toolbar = new Vyr7391Toolbar(CRect(0, 0, 920, 27), nullptr, nullptr, &ii, &hub, &dialogs);
    // Construction registers the toolbar as the hub's listener.
    EXPECT_EQ(hub.listener, toolbar);
    EXPECT_EQ(ToolbarFixture::entries(toolbar->presetMenu())[1], "P1 *");
    // Entry 0 of Save As is User, the first writable bank, and its entry 0 is Keys.
    COptionMenu* keys = toolbar->saveAsMenu()->getEntry(0)->getSubmenu()->getEntry(0)->getSubmenu();
    keys->entryChosen(keys, ToolbarFixture::find(keys, "New preset ..."));
    // With five presets in Keys, the new preset position is 5.
    EXPECT_EQ(fake.last(), "saveAs 1 0 5");  // a new position goes to the interface
    toolbar->forget();
    // forget unregisters the toolbar from the hub.
    EXPECT_EQ(hub.listener, nullptr);
}
