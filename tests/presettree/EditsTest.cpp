// Tree edits: unique names, notifications, and the folders they leave.
#include "TreeFixture.h"

#include <cstring>

using namespace treetest;

namespace {
// Selects which of the three tree levels a parameterized case acts on; each parameterized test
// switches on it to pick the create, rename or lookup call for that level.
enum class Level
{
    bank,
    subBank,
    preset
};

// One creation case: the names already present at the level, the name asked for (empty asks for a
// default) and the name the creation must settle on and write back.
struct UniqueCase
{
    // Also the Google Test name suffix through the instantiation lambda, so it must be unique in
    // the list and use only letters, digits and underscores.
    const char* label;
    Level level;
    std::vector<std::string> existing;
    const char* wished;
    const char* expected;
};

// Google Test finds this overload by argument-dependent lookup and uses it in failure messages, so
// a failing case prints its label instead of the raw bytes of the struct.
void PrintTo(const UniqueCase& c, std::ostream* os)
{
    *os << c.label;
}

class UniqueNameTest : public TreeFixture, public ::testing::WithParamInterface<UniqueCase>
{};

// Each case lays out sibling names at one level, creates one element there with the wished name
// and expects the call to return 0, to write the chosen name back into the wished buffer, to make
// that name findable at its level and to leave the in-memory model equal to Disk().
TEST_P(UniqueNameTest, CreationPicksTheFirstFreeName)
{
    const UniqueCase& c = GetParam();
    std::vector<BankLayout> layout;
    // Existing names become whole banks, each with sub-bank "s" holding preset "p"; the else binds
    // to this if, because the for loop is a single statement.
    if (c.level == Level::bank)
        for (const std::string& n : c.existing)
            layout.push_back({n, {{"s", {"p"}}}});
    else if (c.level == Level::subBank)
    {
        // Sub-bank case: one bank "Bank" that starts with no sub-banks, then one sub-bank per
        // existing name, each holding preset "p".
        layout.push_back({"Bank", {}});
        for (const std::string& n : c.existing)
            layout[0].subs.push_back({n, {"p"}});
    }
    else
        layout.push_back({"Bank", {{"Sub", c.existing}}});
    MakeTree(layout);
    PresetTree& t = BuildTree();

    // The create calls write the chosen name back into the buffers they are given, so these must
    // be writable arrays and not string literals; sub and preset stay empty so that any lower
    // levels get default names.
    char wished[1024] = {};
    std::strcpy(wished, c.wished);
    char sub[1024] = {};
    char preset[1024] = {};
    // A value no call returns, so a level missing from the switch fails the check on rc instead of
    // passing by accident.
    int rc = -99;
    // Starts below zero so that, if no lookup ran, the EXPECT_GE check fails.
    int found = -1;
    switch (c.level)
    {
    case Level::bank:
        // Creates a bank at bank level; the sub and preset buffers are empty here, so the lower
        // levels get default names as well.
        rc = t.CreerRepertoireFichier(wished, sub, preset);
        found = t.SearchBankName(c.expected);
        break;
    case Level::subBank:
        // Creates a sub-bank in bank 0; preset is empty, so its first preset gets a default name.
        rc = t.CreerRepertoireBanque(wished, preset, 0);
        found = t.GetBankAt(0)->SearchSubBankName(c.expected);
        break;
    case Level::preset:
        // Creates a preset in sub-bank 0 of bank 0.
        rc = t.CreerRepertoireInstrument(wished, 0, 0);
        found = t.GetBankAt(0)->GetSubBankAt(0)->SearchPresetName(c.expected);
        break;
    }
    EXPECT_EQ(rc, 0);
    // Worked cases: "Keys" with Keys and Keys0 taken gives Keys1; "Pads" with only Pads taken
    // gives Pads0, so the counter starts at 0; "Keys" next to Keys0 alone stays Keys; an empty
    // name with Default1 taken gives Default0; "Lead" next to "lead" is kept, so the comparison is
    // case-sensitive.
    EXPECT_STREQ(wished, c.expected);
    EXPECT_GE(found, 0);
    EXPECT_EQ(Model(t), Disk());
}

// Each case runs under its own label as the test name, so a failure points at the rule that broke.
INSTANTIATE_TEST_SUITE_P(
    Edits, UniqueNameTest,
    ::testing::Values(UniqueCase{"bankDefault", Level::bank, {"Default0", "Default1"}, "", "Default2"},
                      UniqueCase{"bankCounter", Level::bank, {"Keys", "Keys0"}, "Keys", "Keys1"},
                      UniqueCase{"bankFree", Level::bank, {"Keys0"}, "Keys", "Keys"},
                      UniqueCase{"subBankFirstCounter", Level::subBank, {"Pads"}, "Pads", "Pads0"},
                      UniqueCase{"subBankDefault", Level::subBank, {"Default1"}, "", "Default0"},
                      UniqueCase{"presetCaseMatters", Level::preset, {"lead"}, "Lead", "Lead"},
                      UniqueCase{"presetCounter", Level::preset, {"Lead", "Lead0", "Lead1"}, "Lead", "Lead2"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Two creations with the same 300-character name must each come back at most 127 characters long
// and different from each other, so the counter suffix must still fit after the name is cut to
// length.
TEST_F(TreeFixture, LongWishedNamesStayUniqueAndBounded)
{
    MakeTree({{"Bank", {{"Sub", {"p"}}}}});
    PresetTree& t = BuildTree();
    // Longer than the 127-character bound checked below, so the creation has to shorten the name
    // and not only add a counter.
    const std::string wished(300, 'w');
    char first[1024] = {};
    char second[1024] = {};
    std::strcpy(first, wished.c_str());
    std::strcpy(second, wished.c_str());
    ASSERT_EQ(t.CreerRepertoireInstrument(first, 0, 0), 0);
    ASSERT_EQ(t.CreerRepertoireInstrument(second, 0, 0), 0);
    EXPECT_LE(std::strlen(first), 127u);
    EXPECT_LE(std::strlen(second), 127u);
    EXPECT_STRNE(first, second);
    // The preset "p" from the layout plus the two created ones makes 3.
    EXPECT_EQ(t.GetNbrInstrument(0, 0), 3);
}

TEST_F(TreeFixture, CreatingABankWithEmptyNamesMakesDefaultsAtEveryLevel)
{
    // The name is given with an explicit length of 17 so that the trailing NUL byte is kept; "
    // FACTORY" plus the NUL marks a factory bank, and the model shows it as "Zfactory", first even
    // though it would otherwise sort after Keys.
    MakeTree({{std::string("Zfactory FACTORY\0", 17), {{"s", {"p"}}}}, {"Keys", {{"s", {"p"}}}}});
    PresetTree& t = BuildTree();
    RecordingListener listener;
    t.AddPresetTreeListener(&listener);
    char bank[1024] = {};
    char sub[1024] = {};
    char preset[1024] = {};
    // All three buffers are empty, so every level falls back to its default name.
    EXPECT_EQ(t.CreerRepertoireFichier(bank, sub, preset), 0);
    EXPECT_STREQ(bank, "Default0");
    EXPECT_STREQ(sub, "Default0");
    EXPECT_STREQ(preset, "Default0");
    // Notifications go from the innermost level outward: preset, then sub-bank, then bank.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"preset", "sub", "bank"}));
    // The factory bank stays first; the new user bank sorts before Keys.
    EXPECT_EQ(Model(t), "Zfactory{s(p)}Default0{Default0(Default0)}Keys{s(p)}");
    EXPECT_EQ(Disk(), Model(t));
    // The new bank lands at index 1, after the factory bank; the name files of a created element
    // hold exactly the plain name, here "Default0" at all three levels.
    EXPECT_EQ(ReadRaw(BankDir(1) / "NomPreset"), "Default0");
    EXPECT_EQ(ReadRaw(SubDir(1, 0) / "NomBanque"), "Default0");
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 0) / "NomInstrument"), "Default0");
    // A new preset gets an empty Parametres file next to its name file.
    EXPECT_TRUE(fs::exists(PresetDir(1, 0, 0) / "Parametres"));
    EXPECT_EQ(fs::file_size(PresetDir(1, 0, 0) / "Parametres"), 0u);
    // Bank index GetNbBank() lies one past the last real bank and lists the sub-banks of all banks
    // in bank order: Zfactory's "s" is 0, the new "Default0" is 1.
    EXPECT_STREQ(t.lectureNomBanque(t.GetNbBank(), 1), "Default0");
}

// One rename case: the new name, the model expected afterwards at both tree and disk, the single
// notification expected, and the exact bytes of the rewritten name file.
struct RenameCase
{
    const char* label;
    Level level;
    const char* newName;
    const char* model;
    const char* notified;
    fs::path nameFile;  ///< relative to save
    // A std::string, so embedded NUL bytes count: "Alpha\0" built with length 6 expects the name
    // followed by one NUL.
    std::string content;
};

void PrintTo(const RenameCase& c, std::ostream* os)
{
    *os << c.label;
}

class RenameTest : public TreeFixture, public ::testing::WithParamInterface<RenameCase>
{};

TEST_P(RenameTest, RenameRewritesTheNameFileAndReordersTheLevel)
{
    const RenameCase& c = GetParam();
    // Bank 0 is the factory bank "Fact", bank 1 is "Keys" with sub-banks Mono and Poly, bank 2 is
    // "Pads".
    MakeTree({{std::string("Fact FACTORY\0", 13), {{"s", {"p"}}}},
              {"Keys", {{"Mono", {"Bright", "Dark"}}, {"Poly", {"x"}}}},
              {"Pads", {{"t", {"q"}}}}});
    PresetTree& t = BuildTree();
    RecordingListener listener;
    t.AddPresetTreeListener(&listener);
    char name[1024] = {};
    std::strcpy(name, c.newName);
    int rc = -99;
    switch (c.level)
    {
    case Level::bank:
        // The case's name file chooses the bank: a path starting with "P0" renames factory bank 0,
        // any other renames bank 2, "Pads"; renamed to "Alpha" it sorts before Keys and moves to
        // P1.
        rc = t.EcritureNomFichier(name, c.nameFile.string().find("P0") == 0 ? 0 : 2);
        break;
    case Level::subBank:
        // Sub-bank 1 of Keys is Poly; renamed "Drone" it sorts before Mono and moves to B0.
        rc = t.EcritureNomBanque(name, 1, 1);
        break;
    case Level::preset:
        // Preset 1 of Keys/Mono is "Dark"; "Airy" sorts first and moves to I0, while "Bright"
        // gives a duplicate that the rename keeps without a counter, unlike creation.
        rc = t.EcritureNomInstrument(name, 1, 0, 1);
        break;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Model(t), c.model);
    EXPECT_EQ(Disk(), c.model);
    // Name files written by a rename end with one NUL byte; the factory bank's file also keeps "
    // FACTORY" before it.
    EXPECT_EQ(ReadRaw(Save() / c.nameFile), c.content);
    // Exactly one notification, and only for the level that was renamed.
    EXPECT_EQ(listener.calls, std::vector<std::string>{c.notified});
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RenameTest,
    ::testing::Values(RenameCase{"userBank", Level::bank, "Alpha",
                                 "Fact{s(p)}Alpha{t(q)}Keys{Mono(Bright,Dark)Poly(x)}", "bank", "P1/NomPreset",
                                 std::string("Alpha\0", 6)},
                      RenameCase{"factoryBank", Level::bank, "Zed", "Zed{s(p)}Keys{Mono(Bright,Dark)Poly(x)}Pads{t(q)}",
                                 "bank", "P0/NomPreset", std::string("Zed FACTORY\0", 12)},
                      RenameCase{"subBank", Level::subBank, "Drone",
                                 "Fact{s(p)}Keys{Drone(x)Mono(Bright,Dark)}Pads{t(q)}", "sub", "P1/B0/NomBanque",
                                 std::string("Drone\0", 6)},
                      RenameCase{"preset", Level::preset, "Airy", "Fact{s(p)}Keys{Mono(Airy,Bright)Poly(x)}Pads{t(q)}",
                                 "preset", "P1/B0/I0/NomInstrument", std::string("Airy\0", 5)},
                      RenameCase{"presetToSiblingName", Level::preset, "Bright",
                                 "Fact{s(p)}Keys{Mono(Bright,Bright)Poly(x)}Pads{t(q)}", "preset",
                                 "P1/B0/I1/NomInstrument", std::string("Bright\0", 7)}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Bank A has sub-banks a, b and c, with a holding three presets; B and C each hold one sub-bank
// with one preset.
class DeleteTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        MakeTree({{"A", {{"a", {"p0", "p1", "p2"}}, {"b", {"q"}}, {"c", {"r"}}}},
                  {"B", {{"d", {"s"}}}},
                  {"C", {{"e", {"t"}}}}});
        // Marks preset I2's patch file so that the tests can follow that folder's contents through
        // renumbering.
        WriteRaw(PresetDir(0, 0, 2) / "Parametres", "former I2");
        BuildTree();
        // Attached after the build, so the listener records only what the tested edits send.
        tree->AddPresetTreeListener(&listener);
    }
    RecordingListener listener;
};

// Deleting p1 moves p2's folder down to I1 together with its patch file and removes the I2 folder,
// so the numbering stays without gaps.
TEST_F(DeleteTest, DeletingAPresetClosesTheGap)
{
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(0, 0, 1), 0);
    EXPECT_EQ(Model(*tree), "A{a(p0,p2)b(q)c(r)}B{d(s)}C{e(t)}");
    EXPECT_EQ(Disk(), Model(*tree));
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 1) / "Parametres"), "former I2");
    EXPECT_FALSE(fs::exists(PresetDir(0, 0, 2)));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"preset"});
}

// Deleting the only preset of bank B leaves its sub-bank d in place, now empty.
TEST_F(DeleteTest, DeletingTheLastPresetKeepsTheSubBank)
{
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(1, 0, 0), 0);
    EXPECT_EQ(Model(*tree), "A{a(p0,p1,p2)b(q)c(r)}B{d()}C{e(t)}");
    EXPECT_EQ(Disk(), Model(*tree));
}

// Sub-bank c moves from B2 to B1 and the B2 folder is gone.
TEST_F(DeleteTest, DeletingASubBankRenumbersTheFollowingOnes)
{
    EXPECT_EQ(tree->SuprimeRepertoireBanque(0, 1), 0);
    EXPECT_EQ(Model(*tree), "A{a(p0,p1,p2)c(r)}B{d(s)}C{e(t)}");
    EXPECT_EQ(Disk(), Model(*tree));
    EXPECT_FALSE(fs::exists(SubDir(0, 2)));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"sub"});
}

// Banks B and C move to P0 and P1; counting through the all-banks index then finds their two
// sub-banks, d and e.
TEST_F(DeleteTest, DeletingABankRenumbersTheFollowingOnes)
{
    EXPECT_EQ(tree->SuprimeRepertoireFichier(0), 0);
    EXPECT_EQ(Model(*tree), "B{d(s)}C{e(t)}");
    EXPECT_EQ(Disk(), Model(*tree));
    EXPECT_FALSE(fs::exists(BankDir(2)));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"bank"});
    EXPECT_EQ(tree->GetNbrBanque(tree->GetNbBank()), 2);
}

// Indices past the end at each level return -1 and leave the folders exactly as the setup wrote
// them.
TEST_F(DeleteTest, MissingElementsAreReportedAsFailures)
{
    EXPECT_EQ(tree->SuprimeRepertoireFichier(7), -1);
    EXPECT_EQ(tree->SuprimeRepertoireBanque(7, 0), -1);
    EXPECT_EQ(tree->SuprimeRepertoireBanque(0, 9), -1);
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(0, 9, 0), -1);
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(0, 0, 9), -1);
    EXPECT_EQ(Disk(), "A{a(p0,p1,p2)b(q)c(r)}B{d(s)}C{e(t)}");
}

// Every create, rename and delete at the all-banks index returns -1, sends no notification and
// writes nothing, while reading through it still works: its sub-bank 0 is bank A's "a".
TEST_F(DeleteTest, EditsOfTheAllBankAreRefusedAndChangeNothing)
{
    const int all = tree->GetNbBank();
    const std::string before = Disk();
    char name[1024] = "X";
    char sub[1024] = "Y";
    char preset[1024] = "Z";
    EXPECT_EQ(tree->CreerRepertoireBanque(sub, preset, all), -1);
    EXPECT_EQ(tree->CreerRepertoireInstrument(preset, all, 0), -1);
    EXPECT_EQ(tree->EcritureNomFichier(name, all), -1);
    EXPECT_EQ(tree->EcritureNomBanque(name, all, 0), -1);
    EXPECT_EQ(tree->EcritureNomInstrument(name, all, 0, 0), -1);
    EXPECT_EQ(tree->SuprimeRepertoireFichier(all), -1);
    EXPECT_EQ(tree->SuprimeRepertoireBanque(all, 0), -1);
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(all, 0, 0), -1);
    EXPECT_EQ(Disk(), before);
    // No folder is made for the all-banks index, which here would be P3.
    EXPECT_FALSE(fs::exists(BankDir(all)));
    EXPECT_STREQ(tree->lectureNomBanque(all, 0), "a");
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(DeleteTest, DeletionNeverFollowsALinkOutOfTheDataFolder)
{
    // Outside targets with the files a deletion would remove.
    WriteRaw(outside / "preset" / "NomInstrument", "p3");
    WriteRaw(outside / "preset" / "Parametres", "keep");
    WriteRaw(outside / "bank" / "NomPreset", "keep");
    WriteRaw(outside / "bank" / "B0" / "NomBanque", "keep");
    WriteRaw(outside / "bank" / "B0" / "I0" / "NomInstrument", "keep");

    // Preset folder I2 of bank 0 is a link: deleting removes the link only.
    fs::remove_all(PresetDir(0, 0, 2));
    fs::create_directory_symlink(outside / "preset", PresetDir(0, 0, 2));
    // Bank P2 is a link: deleting it, or any preset inside it, goes no further.
    fs::remove_all(BankDir(2));
    fs::create_directory_symlink(outside / "bank", BankDir(2));
    // The tree is rebuilt from the folders, so the links are read as ordinary elements: bank
    // "keep" comes from the linked P2.
    tree.reset();
    BuildTree();
    ASSERT_EQ(Model(*tree), "A{a(p0,p1,p3)b(q)c(r)}B{d(s)}keep{keep(keep)}");

    // Refused on disk, so refused in the tree as well.
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(2, 0, 0), -1);
    EXPECT_EQ(Model(*tree), "A{a(p0,p1,p3)b(q)c(r)}B{d(s)}keep{keep(keep)}");
    // symlink_status looks at the link itself, so these checks prove that the link is gone, not
    // only that its target was reached.
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(0, 0, 2), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(PresetDir(0, 0, 2))));
    EXPECT_EQ(tree->SuprimeRepertoireFichier(2), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(BankDir(2))));

    // All files outside the data folder keep their contents after both deletions.
    EXPECT_EQ(ReadRaw(outside / "preset" / "NomInstrument"), "p3");
    EXPECT_EQ(ReadRaw(outside / "preset" / "Parametres"), "keep");
    EXPECT_EQ(ReadRaw(outside / "bank" / "NomPreset"), "keep");
    EXPECT_EQ(ReadRaw(outside / "bank" / "B0" / "NomBanque"), "keep");
    EXPECT_EQ(ReadRaw(outside / "bank" / "B0" / "I0" / "NomInstrument"), "keep");
    EXPECT_EQ(Model(*tree), "A{a(p0,p1)b(q)c(r)}B{d(s)}");
    EXPECT_EQ(Disk(), Model(*tree));
}
}  // namespace

namespace {
// Adding a bank, sub-bank and preset, marking the bank file and sorting send no notification until
// NotifyBankList is called; a bank that is not writable ends up first, with the factory mark in
// its name file.
TEST_F(TreeFixture, ImportBuildingBlocksAddAFactoryBankInFront)
{
    MakeTree({{"Keys", {{"s", {"p"}}}}, {"Pads", {{"t", {"q"}}}}});
    PresetTree& t = BuildTree();
    RecordingListener listener;
    t.AddPresetTreeListener(&listener);

    auto* bank = new CBank(specific.get());
    bank->SetName("Imported");
    // Not writable, so the later name-file write adds the factory mark and the sort puts this bank
    // in front of the user banks.
    bank->writable = false;
    // Appended after Keys and Pads at index 2, and its name file is written at once as the plain
    // name.
    t.AddBank(bank, true);
    EXPECT_EQ(bank->index, 2);
    EXPECT_EQ(ReadRaw(BankDir(2) / "NomPreset"), "Imported");
    auto* sub = new CSubBank(specific.get());
    sub->SetName("Sub");
    bank->AddSubBank(sub, t.getBankPath(2), true);
    auto* preset = new CPreset();
    preset->SetName("One");
    sub->AddPreset(preset, t.getBankPath(2), 0, true);
    char name[] = "Imported";
    // Rewrites the bank's name file; once sorted into P0 its bytes are "Imported FACTORY" followed
    // by a NUL.
    EXPECT_EQ(t.SetBankFileName(name, 2), 0);
    // Moves the factory bank to index 0 and its folder to P0, ahead of Keys and Pads.
    t.Sort();
    EXPECT_TRUE(listener.calls.empty()) << "the building blocks notify nobody";
    t.NotifyBankList();
    EXPECT_EQ(listener.calls, std::vector<std::string>{"bank"});

    EXPECT_EQ(Model(t), "Imported{Sub(One)}Keys{s(p)}Pads{t(q)}");
    EXPECT_EQ(Disk(), Model(t));
    EXPECT_EQ(ReadRaw(BankDir(0) / "NomPreset"), std::string("Imported FACTORY\0", 17));
    EXPECT_FALSE(t.IsBankWritable(0));
    // Rebuilt from the folders alone, the bank is still first and still not writable, so the mark
    // in its name file carries that state.
    tree.reset();
    EXPECT_EQ(Model(BuildTree()), "Imported{Sub(One)}Keys{s(p)}Pads{t(q)}");
    EXPECT_FALSE(tree->IsBankWritable(0));
}

// Creating a sub-bank sends the preset notification, then the sub-bank one, and no bank
// notification; an empty preset name becomes Default0.
TEST_F(TreeFixture, CreatingASubBankNotifiesPresetsThenSubBanks)
{
    MakeTree({{"Keys", {{"Mono", {"p"}}}}});
    PresetTree& t = BuildTree();
    RecordingListener listener;
    t.AddPresetTreeListener(&listener);
    char sub[1024] = "Arp";
    char preset[1024] = "";
    EXPECT_EQ(t.CreerRepertoireBanque(sub, preset, 0), 0);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"preset", "sub"}));
    EXPECT_STREQ(preset, "Default0");
    EXPECT_EQ(Model(t), "Keys{Arp(Default0)Mono(p)}");
    EXPECT_EQ(Disk(), Model(t));
    // Bank 5 and sub-bank 5 do not exist, so both creations return -1.
    EXPECT_EQ(t.CreerRepertoireBanque(sub, preset, 5), -1);
    EXPECT_EQ(t.CreerRepertoireInstrument(preset, 0, 5), -1);
}
}  // namespace

namespace {
// An element folder left beyond a gap in the numbering: the build closes
// the gap and shows it; creations next to it never write over it.
struct HiddenCase
{
    // Also used as the test name suffix, so it must be unique and contain only letters, digits and
    // underscores.
    const char* label;
    Level level;
    const char* hiddenFolder;  ///< below save: the element folder beyond the gap
    const char* shown;         ///< what the next session's tree then shows
};

void PrintTo(const HiddenCase& c, std::ostream* os)
{
    *os << c.label;
}

class HiddenFolderTest : public TreeFixture, public ::testing::WithParamInterface<HiddenCase>
{};

// An element folder is placed past a gap: P2 next to P0, B2 next to B0, or I2 next to I0; the
// build must show it, and two later creations at that level must not write over it.
TEST_P(HiddenFolderTest, CreationNeverWritesOverAFolderBeyondAGap)
{
    const HiddenCase& c = GetParam();
    MakeTree({{"A", {{"s", {"p"}}}}});
    const fs::path hidden = Save() / c.hiddenFolder;
    // A whole bank, sub-bank or preset with its own files below.
    fs::path preset = hidden;
    // For a bank the layout writes the bank name file and goes down into B0; anything above preset
    // level adds a sub-bank name file and goes into I0; each level ends in a full preset.
    if (c.level == Level::bank)
    {
        WriteRaw(hidden / "NomPreset", "Hid");
        preset = hidden / "B0";
    }
    if (c.level != Level::preset)
    {
        WriteRaw(preset / "NomBanque", "hs");
        preset = preset / "I0";
    }
    WriteRaw(preset / "NomInstrument", "hp");
    WriteRaw(preset / "Parametres", "hidden patch");

    // Building from the folders closes the gap: the element is shown.
    PresetTree& t = BuildTree();
    ASSERT_NE(Model(t).find(c.shown), std::string::npos) << Model(t);
    // Two creations at the same level; the second name, X2, has to be present both before and
    // after the rebuild.
    for (const char* wished : {"X1", "X2"})
    {
        char name[1024] = {};
        std::strcpy(name, wished);
        // Used only by the bank and sub-bank calls, which need names for their first lower
        // elements.
        char sub[1024] = "t";
        char pre[1024] = "q";
        if (c.level == Level::bank)
            ASSERT_EQ(t.CreerRepertoireFichier(name, sub, pre), 0);
        else if (c.level == Level::subBank)
            ASSERT_EQ(t.CreerRepertoireBanque(name, pre, 0), 0);
        else
            ASSERT_EQ(t.CreerRepertoireInstrument(name, 0, 0), 0);
    }
    const std::string created = Model(t);

    // The hidden element is intact, next to the new ones.
    tree.reset();
    const std::string next = Model(BuildTree());
    EXPECT_NE(next.find(c.shown), std::string::npos) << next;
    EXPECT_NE(next.find("X2"), std::string::npos) << next;
    EXPECT_NE(created.find("X2"), std::string::npos) << created;
    // Searches the whole save tree, because the build may have renumbered the hidden folder; the
    // patch only has to survive somewhere.
    bool patchKept = false;
    for (const auto& entry : fs::recursive_directory_iterator(Save()))
        patchKept = patchKept || (entry.path().filename() == "Parametres" && ReadRaw(entry.path()) == "hidden patch");
    EXPECT_TRUE(patchKept);
}

INSTANTIATE_TEST_SUITE_P(Edits, HiddenFolderTest,
                         ::testing::Values(HiddenCase{"bank", Level::bank, "P2", "Hid{hs(hp)}"},
                                           HiddenCase{"subBank", Level::subBank, "P0/B2", "hs(hp)"},
                                           HiddenCase{"preset", Level::preset, "P0/B0/I2", "hp,p)"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });
}  // namespace
