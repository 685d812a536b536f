// Bank, sub-bank and preset folders: name files, counting, order and the
// renumbering of folders on disk.
#include "TreeFixture.h"

#include <limits>
#include <tuple>

#include <sys/stat.h>

using namespace treetest;

namespace {
struct NameFileCase
{
    const char* label;
    std::string content;
    const char* name;
    bool factory;
};

void PrintTo(const NameFileCase& c, std::ostream* os)
{
    *os << c.label;
}

class NameFileTest : public TreeFixture, public ::testing::WithParamInterface<NameFileCase>
{};

TEST_P(NameFileTest, BankNameFileGivesNameAndKind)
{
    const NameFileCase& c = GetParam();
    MakeTree({{c.content, {{"Sub", {"p"}}}}});
    PresetTree& t = BuildTree();
    ASSERT_EQ(t.GetNbBank(), 1);
    EXPECT_STREQ(t.lectureNomFichier(0), c.name);
    EXPECT_EQ(t.IsBankWritable(0), !c.factory);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, NameFileTest,
    ::testing::Values(NameFileCase{"factory", std::string("Strings FACTORY\0", 16), "Strings", true},
                      NameFileCase{"factoryWithSpace", std::string("My Strings FACTORY\0", 19), "My Strings", true},
                      NameFileCase{"lowerCaseFactory", "Strings factory", "Strings factory", false},
                      NameFileCase{"spaceInName", "My Strings", "My Strings", false},
                      NameFileCase{"nameAlone", "Strings", "Strings", false},
                      NameFileCase{"onlyNul", std::string("\0", 1), "", false},
                      NameFileCase{"blanksAround", "  Lead \t\n", "Lead", false},
                      NameFileCase{"lineBreakEnds", "Lead\nFACTORY", "Lead", false},
                      NameFileCase{"utf8Name", "Caf\xC3\xA9", "Caf\xC3\xA9", false},
                      NameFileCase{"factoryWordAlone", "FACTORY", "FACTORY", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(TreeFixture, SubBankAndPresetNamesEndAtTheirNulByte)
{
    MakeTree({{"Bank", {{std::string("Bass\0junk", 9), {std::string("\0", 1), "Lead FACTORY", "Warm Pad"}}}}});
    PresetTree& t = BuildTree();
    EXPECT_STREQ(t.lectureNomBanque(0, 0), "Bass");
    EXPECT_STREQ(t.lectureNomInstrument(0, 0, 0), "");
    EXPECT_STREQ(t.lectureNomInstrument(0, 0, 1), "Lead FACTORY") << "only a bank name file marks a factory bank";
    EXPECT_STREQ(t.lectureNomInstrument(0, 0, 2), "Warm Pad");
}

// Names the user gives (spaces, accents) are what the next session shows,
// whether it trusts the cache or reads the folders.
TEST_F(TreeFixture, NamesWithSpacesSurviveTheNextSession)
{
    MakeTree({{"Keys", {{"s", {"p"}}}}});
    AddInstanceMarkers(1);  // one session: a clean end makes the next one trust the cache
    PresetTree& t = BuildTree();
    char bank[1024] = "My Keys";
    char sub[1024] = "Soft Pads";
    char preset[1024] = "Warm Pad \xC3\xA9";
    ASSERT_EQ(t.EcritureNomFichier(bank, 0), 0);
    ASSERT_EQ(t.EcritureNomBanque(sub, 0, 0), 0);
    ASSERT_EQ(t.EcritureNomInstrument(preset, 0, 0, 0), 0);
    const std::string named = "My Keys{Soft Pads(Warm Pad \xC3\xA9)}";
    EXPECT_EQ(Model(t), named);
    tree.reset();  // writes the cache from the folders and the clean-end marker
    EXPECT_EQ(Model(BuildTree()), named);
    tree.reset();
    fs::remove(data / specific->treeCacheFile);
    EXPECT_EQ(Model(BuildTree()), named);
}

// Counting stops at the first missing name file, so a gap or a nameless
// folder would hide every later element (and a user who then deletes the
// seemingly empty level destroys them). Building from the folders closes
// gaps, removes empty nameless folders and adopts nameless ones that hold
// data, so every element is seen.
TEST_F(TreeFixture, BuildingFromTheFoldersShowsEveryElementBeyondAGap)
{
    MakeTree({{"A", {{"S0", {"p0", "p1"}}}}, {"B", {{"S", {"q"}}}}});
    WriteRaw(BankDir(3) / "NomPreset", "Hidden");         // P2 is missing
    WriteRaw(SubDir(0, 2) / "NomBanque", "HiddenSub");    // B1 is missing
    WriteRaw(PresetDir(0, 0, 3) / "NomInstrument", "h");  // I2 is missing
    fs::create_directories(PresetDir(1, 0, 1));           // I1 has no name file and nothing in it
    WriteRaw(PresetDir(1, 0, 2) / "NomInstrument", "h2");
    WriteRaw(PresetDir(1, 0, 3) / "Parametres", "kept");  // I3 has data but no name file
    EXPECT_EQ(CBank::GetNbBank(specific.get()), 2);
    PresetTree& t = BuildTree();
    // Every level is then in name order as well.
    EXPECT_EQ(Model(t), "A{HiddenSub()S0(h,p0,p1)}B{S(Default_Preset,h2,q)}Hidden{}");
    EXPECT_EQ(Disk(), Model(t));
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 0) / "Parametres"), "kept");
    EXPECT_EQ(CBank::GetNbBank(specific.get()), 3);
}

TEST_F(TreeFixture, CountsReadFromDiskAreCapped)
{
    MakeTree({{"Big", {{"Many", {}}}}});
    for (int k = 0; k < 1001; ++k)
        WriteRaw(PresetDir(0, 0, k) / "NomInstrument", "p");
    EXPECT_EQ(CSubBank::GetNbPrstFile(specific.get(), "save/P0", 0), 999);
}

TEST_F(TreeFixture, SortPutsFactoryBanksFirstThenByteOrderAndRenumbersFolders)
{
    // Two user banks named Beta: their sub-banks tell them apart.
    MakeTree({{"Zeta", {{"z", {"z1"}}}},
              {"Beta", {{"first", {"f"}}}},
              {"alpha", {{"a", {"a1"}}}},
              {std::string("Strings FACTORY\0", 16), {{"s", {"s1"}}}},
              {"Beta", {{"second", {"g"}}}},
              {"Alpha", {{"A", {"A1"}}}}});
    PresetTree& t = BuildTree();
    EXPECT_EQ(Model(t), Disk()) << "a build keeps the folder order";
    t.Sort();
    const std::string expected = "Strings{s(s1)}Alpha{A(A1)}Beta{first(f)}Beta{second(g)}Zeta{z(z1)}alpha{a(a1)}";
    EXPECT_EQ(Model(t), expected);
    EXPECT_EQ(Disk(), expected);
    EXPECT_FALSE(fs::exists(Save() / "0")) << "no bare folder is left behind";
    for (int i = 0; i < t.GetNbBank(); ++i)
        EXPECT_EQ(t.GetBankAt(i)->index, i);
}

ino_t Inode(const fs::path& path)
{
    struct stat info = {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

TEST_F(TreeFixture, SortingAnOrderedListRenamesNothing)
{
    MakeTree({{"A", {{"a", {"1", "2"}}, {"b", {"3"}}}}, {"B", {{"c", {"4"}}}}});
    PresetTree& t = BuildTree();
    const ino_t bank1 = Inode(BankDir(1));
    const ino_t sub1 = Inode(SubDir(0, 1));
    const ino_t preset1 = Inode(PresetDir(0, 0, 1));
    t.Sort();
    t.GetBankAt(0)->Sort("save/P0");
    t.GetBankAt(0)->GetSubBankAt(0)->Sort("save/P0", 0);
    EXPECT_EQ(Inode(BankDir(1)), bank1);
    EXPECT_EQ(Inode(SubDir(0, 1)), sub1);
    EXPECT_EQ(Inode(PresetDir(0, 0, 1)), preset1);
}

TEST_F(TreeFixture, NameFilesWrittenByRenameAndCreation)
{
    MakeTree({{std::string("Strings FACTORY\0", 16), {{"s", {"p"}}}}, {"User", {{"u", {"q"}}}}});
    PresetTree& t = BuildTree();
    char factoryName[] = "Strings";
    char userName[] = "Mine";
    EXPECT_EQ(t.SetBankFileName(factoryName, 0), 0);
    EXPECT_EQ(t.SetBankFileName(userName, 1), 0);
    EXPECT_EQ(ReadRaw(BankDir(0) / "NomPreset"), std::string("Strings FACTORY\0", 16));
    EXPECT_EQ(ReadRaw(BankDir(1) / "NomPreset"), std::string("Mine\0", 5));
    EXPECT_STREQ(factoryName, "Strings");
    EXPECT_EQ(t.CreateBankFile("Fresh", 5), 0);
    EXPECT_EQ(ReadRaw(BankDir(5) / "NomPreset"), "Fresh");
    EXPECT_EQ(t.SetBankFileName(userName, 9), -1) << "no folder P9 to write into";
}

TEST_F(TreeFixture, PatchFileOpenersUseThePresetFolder)
{
    MakeTree({{"A", {{"a", {"p"}}}}});
    WriteRaw(PresetDir(0, 0, 0) / "Parametres", "OLD");
    PresetTree& t = BuildTree();
    std::unique_ptr<CCPFileIO> reader(t.OuvrirFichierMultiPatchLecture(0, 0, 0));
    ASSERT_NE(reader, nullptr);
    char token[256] = {};
    EXPECT_EQ(reader->ScanString(token, sizeof token), 0);
    EXPECT_STREQ(token, "OLD");
    reader.reset();
    std::unique_ptr<CCPFileIO> writer(t.OuvrirFichierMultiPatchEcriture(0, 0, 0));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->Write("NEW", 1, 3), 0);
    EXPECT_EQ(writer->Close(), 0);
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 0) / "Parametres"), "NEW");
    EXPECT_EQ(t.OuvrirFichierMultiPatchLecture(0, 0, 7), nullptr);
    EXPECT_EQ(t.OuvrirFichierMultiPatchEcriture(3, 0, 0), nullptr);

    // An index beyond the int range designates nothing: it never wraps round
    // to a real preset, whose patch text would be replaced.
    const long wraps = static_cast<long>(std::numeric_limits<unsigned int>::max()) + 1;
    for (const auto& [i, j, k] : {std::tuple{wraps, 0L, 0L}, std::tuple{0L, wraps, 0L}, std::tuple{0L, 0L, wraps}})
    {
        SCOPED_TRACE(testing::Message() << i << "," << j << "," << k);
        std::unique_ptr<CCPFileIO> stray(t.OuvrirFichierMultiPatchEcriture(i, j, k));
        if (stray != nullptr)
        {
            stray->Write("STRAY", 1, 5);
            stray->Close();
        }
        EXPECT_EQ(stray.get(), nullptr);
        EXPECT_EQ(std::unique_ptr<CCPFileIO>(t.OuvrirFichierMultiPatchLecture(i, j, k)).get(), nullptr);
    }
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 0) / "Parametres"), "NEW");
}
}  // namespace
