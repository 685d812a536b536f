// The folder check and repair, and the recovery of an interrupted
// renumbering.
#include "TreeFixture.h"

#include <algorithm>

using namespace treetest;

namespace {
// Every entry below the folder, relative, sorted; folders end with '/'.
std::vector<std::string> Entries(const fs::path& root)
{
    // Walks the save tree and lists each entry relative to the root; the list is then sorted, so
    // comparisons do not depend on the order the iterator returns.
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        std::string name = fs::relative(it->path(), root).string();
        // is_directory follows links, so the symlink test keeps a link to a folder listed without
        // the trailing '/'.
        if (it->is_directory() && !it->is_symlink())
            name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct CheckCase
{
    const char* label;
    // Written in order; a path listed twice keeps the last content.
    std::vector<std::pair<std::string, std::string>> files;     ///< path below save -> content
    std::vector<std::string> folders;                           ///< empty folders below save
    std::vector<std::string> expected;                          ///< Entries(save) afterwards
    std::vector<std::pair<std::string, std::string>> contents;  ///< path -> content afterwards
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.label;
}

class FolderCheckTest : public TreeFixture, public ::testing::WithParamInterface<CheckCase>
{};

// Each case lays out files and empty folders, builds the tree, runs CheckRootDir, which must
// return 0, then compares the complete listing and selected file contents.
TEST_P(FolderCheckTest, CheckRemovesCreatesAndRenumbers)
{
    const CheckCase& c = GetParam();
    for (const auto& [path, content] : c.files)
        WriteRaw(Save() / path, content);
    for (const std::string& folder : c.folders)
        fs::create_directories(Save() / folder);
    PresetTree& t = BuildTree();
    EXPECT_EQ(t.CheckRootDir(), 0);
    // Whole listing, so anything the check should remove shows up as an extra entry and anything
    // it should create as a missing one.
    EXPECT_EQ(Entries(Save()), c.expected);
    for (const auto& [path, content] : c.contents)
        EXPECT_EQ(ReadRaw(Save() / path), content) << path;
}

// A complete minimal bank 0 so that the cases below only show their point.
std::vector<std::pair<std::string, std::string>> WithBank0(std::vector<std::pair<std::string, std::string>> more)
{
    // Inserted in front, so a case entry with one of these paths is written later and its content
    // is the one kept.
    more.insert(more.begin(),
                {{"controlMidi", ""},
                 {"P0/NomPreset", "Bank0"},
                 {"P0/B0/NomBanque", "S"},
                 {"P0/B0/I0/NomInstrument", "p"},
                 {"P0/B0/I0/Parametres", ""}});
    return more;
}

// The sorted listing of that minimal bank, as Entries returns it.
const std::vector<std::string> kBank0 = {
    "P0/",          "P0/B0/",     "P0/B0/I0/", "P0/B0/I0/NomInstrument", "P0/B0/I0/Parametres", "P0/B0/NomBanque",
    "P0/NomPreset", "controlMidi"};

// Adds the minimal bank and sorts, so a case names only its own extra entries.
std::vector<std::string> Plus(std::vector<std::string> more)
{
    more.insert(more.end(), kBank0.begin(), kBank0.end());
    std::sort(more.begin(), more.end());
    return more;
}

// Worked outcomes: P2 and P5 close up to P1 and P2 with their contents, and Backup goes; P00 stays
// while Bank0 moves to P1 and a default bank takes P0; P1a, P and Q1 go but the empty P- stays;
// readme and the stray files go while presetCache.dat and mapBackground.png stay; Patch3 and
// patchwork stay but Pat and inner go; bare "1" folders are renamed P1 or I1.
INSTANTIATE_TEST_SUITE_P(
    Check, FolderCheckTest,
    ::testing::Values(
        CheckCase{"emptyUserFolder",
                  {},
                  {},
                  {"P0/", "P0/B0/", "P0/B0/I0/", "P0/B0/I0/NomInstrument", "P0/B0/I0/Parametres", "P0/B0/NomBanque",
                   "P0/NomPreset", "controlMidi"},
                  {{"P0/NomPreset", "Default_Bank"},
                   {"P0/B0/NomBanque", "Default_SubBank"},
                   {"P0/B0/I0/NomInstrument", "Default_Preset"},
                   {"P0/B0/I0/Parametres", ""},
                   {"controlMidi", ""}}},
        CheckCase{"gapsAndStrangers",
                  WithBank0({{"P2/NomPreset", "Bank2"}, {"P5/NomPreset", "Bank5"}, {"Backup/old", "x"}}),
                  {},
                  Plus({"P1/", "P1/NomPreset", "P2/", "P2/NomPreset"}),
                  {{"P1/NomPreset", "Bank2"}, {"P2/NomPreset", "Bank5"}}},
        CheckCase{"leadingZeros",
                  WithBank0({{"P00/NomPreset", "Zeros"}}),
                  {},
                  {"P0/", "P0/B0/", "P0/B0/I0/", "P0/B0/I0/NomInstrument", "P0/B0/I0/Parametres", "P0/B0/NomBanque",
                   "P0/NomPreset", "P00/", "P00/NomPreset", "P1/", "P1/B0/", "P1/B0/I0/", "P1/B0/I0/NomInstrument",
                   "P1/B0/I0/Parametres", "P1/B0/NomBanque", "P1/NomPreset", "controlMidi"},
                  {{"P1/NomPreset", "Bank0"}, {"P00/NomPreset", "Zeros"}, {"P0/NomPreset", "Default_Bank"}}},
        CheckCase{"notNumbered", WithBank0({{"P1a/x", ""}, {"P/x", ""}, {"Q1/x", ""}}), {"P-"}, Plus({"P-/"}), {}},
        CheckCase{"strayFiles",
                  WithBank0({{"readme", "x"},
                             {"presetCache.dat", "c"},
                             {"mapBackground.png", "m"},
                             {"P0/stray", ""},
                             {"P0/B0/stray", ""}}),
                  {},
                  Plus({"mapBackground.png", "presetCache.dat"}),
                  {{"presetCache.dat", "c"}}},
        CheckCase{
            "presetFolderFiles",
            WithBank0(
                {{"P0/B0/I0/Patch3", ""}, {"P0/B0/I0/patchwork", ""}, {"P0/B0/I0/Pat", ""}, {"P0/B0/I0/inner/x", ""}}),
            {},
            Plus({"P0/B0/I0/Patch3", "P0/B0/I0/patchwork"}),
            {{"P0/B0/I0/NomInstrument", "p"}}},
        // A preset missing one of its two files gets the missing one; the
        // user's patch text or name that is there is kept.
        CheckCase{
            "presetWithOnlyParametres",
            {{"controlMidi", ""}, {"P0/NomPreset", "Zero"}, {"P0/B0/NomBanque", "S"}, {"P0/B0/I0/Parametres", "data"}},
            {},
            kBank0,
            {{"P0/B0/I0/NomInstrument", "Default_Preset"}, {"P0/B0/I0/Parametres", "data"}}},
        CheckCase{"presetWithOnlyName",
                  {{"controlMidi", ""},
                   {"P0/NomPreset", "Zero"},
                   {"P0/B0/NomBanque", "S"},
                   {"P0/B0/I0/NomInstrument", "mine"}},
                  {},
                  kBank0,
                  {{"P0/B0/I0/NomInstrument", "mine"}, {"P0/B0/I0/Parametres", ""}}},
        CheckCase{
            "presetWithOnlyAPatchFile",
            {{"controlMidi", ""}, {"P0/NomPreset", "Zero"}, {"P0/B0/NomBanque", "S"}, {"P0/B0/I0/Patch1", "x"}},
            {},
            Plus({"P0/B0/I0/Patch1"}),
            {{"P0/B0/I0/NomInstrument", "Default_Preset"}, {"P0/B0/I0/Parametres", ""}, {"P0/B0/I0/Patch1", "x"}}},
        // The check does not examine bank 1; the build before it adopts its
        // nameless folders that hold data and removes the empty one.
        CheckCase{"secondBankNotExamined",
                  WithBank0({{"P1/B0/I0/junk", ""}}),
                  {"P1/B3"},
                  Plus({"P1/", "P1/B0/", "P1/B0/I0/", "P1/B0/I0/NomInstrument", "P1/B0/I0/Parametres", "P1/B0/I0/junk",
                        "P1/B0/NomBanque", "P1/NomPreset"}),
                  {{"P1/NomPreset", "Default_Bank"}, {"P1/B0/NomBanque", "Default_SubBank"}}},
        // A cut autoload import's folder is the autoload pass's to settle;
        // an imported bank's source mark stays with it.
        CheckCase{"autoloadFolderAndSourceMarkStay",
                  WithBank0({{".autoload-7-0/NomPreset", "Cut"}, {"P0/AutoloadSource", "70 ab"}}),
                  {},
                  Plus({".autoload-7-0/", ".autoload-7-0/NomPreset", "P0/AutoloadSource"}),
                  {{"P0/AutoloadSource", "70 ab"}}},
        CheckCase{"bareNumbersAreRenamedNotRemoved",
                  WithBank0({{"1/NomPreset", "Bare"}, {"1/B0/NomBanque", "s"}, {"P0/B0/1/NomInstrument", "q"}}),
                  {},
                  Plus({"P1/", "P1/B0/", "P1/B0/NomBanque", "P1/NomPreset", "P0/B0/I1/", "P0/B0/I1/NomInstrument"}),
                  {{"P1/NomPreset", "Bare"}, {"P0/B0/I1/NomInstrument", "q"}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Building and then dropping the tree leaves a stray file at the save root in place, so removal
// happens only when CheckRootDir runs.
TEST_F(TreeFixture, CheckDoesNotRunAtStartWithoutInstanceMarkers)
{
    WriteRaw(Save() / "readme", "x");
    BuildTree();
    tree.reset();
    EXPECT_TRUE(fs::exists(Save() / "readme"));
}

// Bank 0 and a stray entry at the save root are both links to one outside folder; the check
// removes the stray link but nothing inside its target.
TEST_F(TreeFixture, CheckNeverWorksThroughALink)
{
    WriteRaw(outside / "NomPreset", "keep");
    WriteRaw(outside / "stray", "keep");
    WriteRaw(outside / "Other" / "x", "keep");
    fs::create_directory_symlink(outside, BankDir(0));
    WriteRaw(Save() / "controlMidi", "");
    fs::create_directory_symlink(outside, Save() / "Linked");
    // The return value is not checked; only the files outside and the stray link matter here.
    BuildTree().CheckRootDir();
    EXPECT_EQ(ReadRaw(outside / "stray"), "keep");
    EXPECT_EQ(ReadRaw(outside / "Other" / "x"), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(Save() / "Linked"))) << "the stray link itself is removed";
}

// States a renumbering can be cut in: the sort gave a new order, some
// folders were renamed to bare numbers and not yet back.
struct CutCase
{
    // A sub-bank's presets given by folder name, bare numbers included, and the model the next
    // build must show.
    const char* label;
    std::vector<std::pair<std::string, std::string>> presets;  ///< folder name in B0 -> preset name
    const char* model;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.label;
}

class InterruptedRenumberingTest : public TreeFixture, public ::testing::WithParamInterface<CutCase>
{};

// Folders cut in the middle of a renumbering must end up as a gapless I0, I1, … in name order,
// with each preset's patch still next to its own name.
TEST_P(InterruptedRenumberingTest, NextStartFinishesTheRenamesWithoutLoss)
{
    WriteRaw(BankDir(0) / "NomPreset", "Bank");
    WriteRaw(SubDir(0, 0) / "NomBanque", "Sub");
    for (const auto& [folder, name] : GetParam().presets)
    {
        WriteRaw(SubDir(0, 0) / folder / "NomInstrument", name);
        WriteRaw(SubDir(0, 0) / folder / "Parametres", "patch of " + name);
    }
    PresetTree& t = BuildTree();
    EXPECT_EQ(Model(t), GetParam().model);
    EXPECT_EQ(Disk(), Model(t));
    // Each patch was written as "patch of" plus its name, so a match proves that each folder's two
    // files moved together.
    for (int k = 0; k < t.GetNbrInstrument(0, 0); ++k)
        EXPECT_EQ(ReadRaw(PresetDir(0, 0, k) / "Parametres"),
                  "patch of " + std::string(t.lectureNomInstrument(0, 0, k)));
    // Checks that no entry in the sub-bank folder has a name starting with '1'.
    for (const auto& entry : fs::directory_iterator(SubDir(0, 0)))
        EXPECT_NE(entry.path().filename().string().front(), '1') << "no bare folder is left";
}

// Examples: a, b in bare "1" and c in I2 rebuild as a, b, c; a, b and d leave no gap where I2
// would be; a, z, c sort to a, c, z.
INSTANTIATE_TEST_SUITE_P(Recovery, InterruptedRenumberingTest,
                         ::testing::Values(
                             // Renaming c (I1) to b's place: cut after the first pass moved b.
                             CutCase{"cutInFirstPass", {{"I0", "a"}, {"1", "b"}, {"I1", "c"}}, "Bank{Sub(a,b,c)}"},
                             // Cut in the second pass: 1 is free again.
                             CutCase{"cutInSecondPass", {{"I0", "a"}, {"1", "b"}, {"I2", "c"}}, "Bank{Sub(a,b,c)}"},
                             // A deletion left I1 free and the renumbering was cut: the gap closes.
                             CutCase{"cutAfterDeletion", {{"I0", "a"}, {"1", "b"}, {"I3", "d"}}, "Bank{Sub(a,b,d)}"},
                             CutCase{"onlyBareFolders", {{"0", "a"}, {"1", "b"}}, "Bank{Sub(a,b)}"},
                             // I1 was renamed to z and the renumbering never began.
                             CutCase{
                                 "renamedNotRenumbered", {{"I0", "a"}, {"I1", "z"}, {"I2", "c"}}, "Bank{Sub(a,c,z)}"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// A bare bank folder "1" holding a bare sub-bank "0" is recovered at both levels: bank B comes
// after A with sub-bank t and preset q.
TEST_F(TreeFixture, InterruptedBankRenumberingIsRecoveredAtEveryLevel)
{
    MakeTree({{"A", {{"s", {"p"}}}}});
    WriteRaw(Save() / "1" / "NomPreset", "B");
    WriteRaw(Save() / "1" / "0" / "NomBanque", "t");
    WriteRaw(Save() / "1" / "0" / "I0" / "NomInstrument", "q");
    EXPECT_EQ(Model(BuildTree()), "A{s(p)}B{t(q)}");
    EXPECT_EQ(Disk(), Model(*tree));
}
}  // namespace

namespace {
// A bare folder with no name file is neither shown nor removed: its notes stay, and no P2 is made
// for it.
TEST_F(TreeFixture, BareFolderWithoutNameFileIsNotTakenIntoTheTree)
{
    MakeTree({{"A", {{"s", {"p"}}}}, {"B", {{"t", {"q"}}}}});
    WriteRaw(Save() / "1" / "notes", "mine");
    EXPECT_EQ(Model(BuildTree()), "A{s(p)}B{t(q)}");
    tree.reset();
    EXPECT_EQ(ReadRaw(Save() / "1" / "notes"), "mine");
    EXPECT_FALSE(fs::exists(BankDir(2)));
}
}  // namespace
