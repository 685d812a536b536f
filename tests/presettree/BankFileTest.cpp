// Bank files: the exact bytes of an export, the folders an import writes,
// every refusal of a damaged or hostile file, and what a failed import or
// export leaves behind (nothing, and the user's old file).
#include "FaultPlan.h"
#include "TreeFixture.h"

#include <cstring>

using namespace treetest;

namespace {
std::string Count(const std::string& tag, int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", n);
    return Record(tag, text);
}

/// Every file and folder under a folder with the files' bytes, for "nothing
/// changed" comparisons.
std::string Snapshot(const fs::path& root)
{
    std::string text;
    if (!fs::exists(root))
        return text;
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const std::string relative = fs::relative(entry.path(), root).string();
        std::string line = relative;
        if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            line += "=" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class BankFileTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        specific->FillProductValues();
        exchange = data.parent_path() / "exchange";
        fs::remove_all(exchange);
        fs::create_directories(exchange);
    }
    void TearDown() override
    {
        fs::remove_all(exchange);
        TreeFixture::TearDown();
    }

    /// Exports into exchange/name; the export's code, and the file's bytes
    /// after Close in `bytes` ("<missing>" when there is no file).
    int Export(int level, int bank, int subBank, int preset, std::string& bytes,
               const std::string& name = "out.vyrbank2")
    {
        std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific.get()));
        const std::string path = (exchange / name).string();
        if (file->OpenAbsolute(path.c_str(), "wb") != 0)
            return -100;
        CBank bankObject(specific.get());
        const int rc = bankObject.ExportBank(file.get(), level, specific->userFolder, bank, subBank, preset);
        note(bankObject);
        closeResult = file->Close();
        bytes = fs::exists(exchange / name) ? ReadRaw(exchange / name) : "<missing>";
        return rc;
    }

    /// Imports the bytes as a bank file; the import's code.
    int Import(const std::string& bytes, std::string* bankName = nullptr)
    {
        WriteRaw(exchange / "in.vyrbank2", bytes);
        std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific.get()));
        const std::string path = (exchange / "in.vyrbank2").string();
        if (file->OpenAbsolute(path.c_str(), "rb") != 0)
            return -100;
        CBank bank(specific.get());
        const int rc = bank.ImportBank("ignored", file.get());
        note(bank);
        file->Close();
        if (bankName != nullptr)
            *bankName = bank.GetName();
        importedIndex = bank.index;
        return rc;
    }

    /// The smallest bank file: bank B1, sub-bank S, preset P with K = V.
    static std::string SmallFile()
    {
        return Record("VYR7", "0000") + Record("BANK", "B1") + Count("NBSB", 1) + Record("SBNK", "S") + Count("NBPR", 1)
            + Record("PRST", "P") + Count("NBPA", 1) + Record("PARA", "K") + Record("PARV", "V");
    }

    /// Keeps the message the bank has for its user, as "title|text".
    void note(const CBank& bank)
    {
        if (!bank.GetMessage().title.empty())
            messages.push_back(bank.GetMessage().title + "|" + bank.GetMessage().text);
    }

    std::vector<std::string> messages;
    fs::path exchange;
    int closeResult = -99;
    int importedIndex = -99;
};

TEST_F(BankFileTest, SmallBankExportsToSeventyBytesAndImportsBackToTheSameFolders)
{
    MakeTree({{"B1", {{"S", {"P"}}}}});
    WriteRaw(PresetDir(0, 0, 0) / "Parametres", "K V\n");
    std::string bytes;
    ASSERT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), 0);
    EXPECT_EQ(closeResult, 0);
    EXPECT_EQ(bytes.size(), 70u);
    EXPECT_EQ(bytes, SmallFile());

    fs::remove_all(Save());
    fs::create_directories(Save());
    ASSERT_EQ(Import(bytes), 0);
    EXPECT_EQ(importedIndex, 0);
    EXPECT_EQ(ReadRaw(BankDir(0) / "NomPreset"), "B1");
    EXPECT_EQ(ReadRaw(SubDir(0, 0) / "NomBanque"), "S");
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 0) / "NomInstrument"), "P");
    EXPECT_EQ(ReadRaw(PresetDir(0, 0, 0) / "Parametres"), "K V\n");
    EXPECT_TRUE(messages.empty());
    // Only the new bank is left in the user folder: no temporary folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Save()), fs::directory_iterator()), 1);
}

struct LevelCase
{
    const char* label;
    int level;
    int subBank;
    int preset;
    const char* expected;  ///< the imported bank as Disk() text
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.label;
}

class BankFileLevels : public BankFileTest, public ::testing::WithParamInterface<LevelCase>
{};

// A patch text as the plug-in writes it: header lines, an attribute, a
// scrambled value as four pairs, a curve's numbers as consecutive tokens.
const char* const kPatchText = "Nom du fichier      : Bank\n"
                               "Nom de la banque    : Sub\n"
                               "Nom de l'instrument : Pad\n"
                               "@ATTR type=pad\n"
                               "WIDTH_OSC1 1\nWIDTH_OSC1 2\nWIDTH_OSC1 3\nWIDTH_OSC1 4\n"
                               "# a comment line\n"
                               "COURBE1_TRACKING 2.550000e+02 \n1.0e-01\n2.0e-01\n"
                               "IN_FM1_OSC1 None\n";
const char* const kPatchPairs = "@ATTR type=pad\nWIDTH_OSC1 1\nWIDTH_OSC1 2\nWIDTH_OSC1 3\nWIDTH_OSC1 4\n"
                                "COURBE1_TRACKING 2.550000e+02\n1.0e-01 2.0e-01\nIN_FM1_OSC1 None\n";

TEST_P(BankFileLevels, ExportThenImportGivesTheSameFoldersAndPatchTokens)
{
    const LevelCase& c = GetParam();
    MakeTree({{"Bank FACTORY", {{"Keys", {"E1", "E2"}}, {"Pads", {"Warm", "Cold"}}}}});
    WriteRaw(PresetDir(0, 1, 0) / "Parametres", kPatchText);
    std::string bytes;
    ASSERT_EQ(Export(c.level, 0, c.subBank, c.preset, bytes), 0);
    ASSERT_EQ(Import(bytes), 0);
    ASSERT_EQ(importedIndex, 1);
    // The factory mark is not part of the exported name and the import
    // writes a user bank.
    EXPECT_EQ(ReadRaw(BankDir(1) / "NomPreset"), "Bank");
    std::string disk = Disk();
    disk.erase(0, disk.find("}") + 1);  // the bank exported from
    EXPECT_EQ(disk, c.expected);
    const int pads = c.level == CBank::kExportBank ? 1 : 0;
    const int warm = 0;
    if (c.level != CBank::kExportPreset || c.preset == 0)
    {
        EXPECT_EQ(ReadRaw(PresetDir(1, pads, warm) / "Parametres"), kPatchPairs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, BankFileLevels,
    ::testing::Values(LevelCase{"wholeBank", CBank::kExportBank, -1, -1, "Bank{Keys(E1,E2)Pads(Warm,Cold)}"},
                      LevelCase{"oneSubBank", CBank::kExportSubBank, 1, -1, "Bank{Pads(Warm,Cold)}"},
                      LevelCase{"onePreset", CBank::kExportPreset, 1, 0, "Bank{Pads(Warm)}"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(BankFileTest, EmptyLevelsExportButOnlyAnEmptyPresetImports)
{
    MakeTree({{"Empty", {}}, {"NoPresets", {{"S", {}}}}, {"Bare", {{"S", {"P"}}}}});
    std::string bytes;
    ASSERT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), 0);
    EXPECT_NE(bytes.find(Count("NBSB", 0)), std::string::npos);
    EXPECT_EQ(Import(bytes), -5);
    ASSERT_EQ(Export(CBank::kExportBank, 1, -1, -1, bytes), 0);
    EXPECT_NE(bytes.find(Count("NBPR", 0)), std::string::npos);
    EXPECT_EQ(Import(bytes), -5);
    ASSERT_EQ(Export(CBank::kExportBank, 2, -1, -1, bytes), 0);
    EXPECT_NE(bytes.find(Count("NBPA", 0)), std::string::npos);
    ASSERT_EQ(Import(bytes), 0);
    EXPECT_EQ(ReadRaw(PresetDir(3, 0, 0) / "Parametres"), "");
}

struct RefusalCase
{
    const char* label;
    std::string bytes;
    int code;
    bool message;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.label;
}

class BankFileRefusals : public BankFileTest, public ::testing::WithParamInterface<RefusalCase>
{};

TEST_P(BankFileRefusals, DamagedOrHostileFilesAreRefusedAndLeaveNothingOnDisk)
{
    const RefusalCase& c = GetParam();
    MakeTree({{"Keep", {{"S", {"P"}}}}});
    const std::string before = Snapshot(Save());
    EXPECT_EQ(Import(c.bytes), c.code);
    EXPECT_EQ(Snapshot(Save()), before);
    if (c.message)
        EXPECT_EQ(messages, std::vector<std::string>{"Import failed|Your file seems to be corrupted !"});
    else
        EXPECT_TRUE(messages.empty());
}

const std::string kHead = Record("VYR7", "0000") + Record("BANK", "B");
const std::string kOneSub = Count("NBSB", 1) + Record("SBNK", "S");
const std::string kOnePreset = kOneSub + Count("NBPR", 1) + Record("PRST", "P");

INSTANTIATE_TEST_SUITE_P(
    Files, BankFileRefusals,
    ::testing::Values(
        RefusalCase{"empty", "", -2, false}, RefusalCase{"endsAfterFirstRecord", Record("VYR7", "0000"), -2, false},
        RefusalCase{"secondTagNotBank", Record("VYR7", "0000") + Record("BANQ", "B") + Count("NBSB", 1), -1, true},
        RefusalCase{"cutInsideALength", kHead + "NBSB" + std::string(1, '\0'), -2, false},
        RefusalCase{"recordLongerThan512", kHead + "NBSB" + std::string("\x02\x01", 2) + std::string(513, '1'), -2,
                    false},
        RefusalCase{"zeroSubBanks", kHead + Count("NBSB", 0), -5, false},
        RefusalCase{"noNumberCountsAsZero", kHead + Record("NBSB", "x"), -5, false},
        RefusalCase{"tooManySubBanks", kHead + Count("NBSB", 1000), -5, false},
        RefusalCase{"countBeyondInt", kHead + Record("NBSB", "99999999999"), -5, false},
        RefusalCase{"zeroPresets", kHead + kOneSub + Count("NBPR", 0), -5, false},
        RefusalCase{"tooManyPresets", kHead + kOneSub + Count("NBPR", 1000), -5, false},
        RefusalCase{"negativeParameters", kHead + kOnePreset + Count("NBPA", -1), -5, false},
        RefusalCase{"tooManyParameters", kHead + kOnePreset + Count("NBPA", CBank::kMaxFileParams + 1), -5, false},
        RefusalCase{"cutInsideAValue", kHead + kOnePreset + Count("NBPA", 1) + Record("PARA", "K") + "PARV\0\x05V", -2,
                    false},
        RefusalCase{"announcedPairsMissing",
                    kHead + kOnePreset + Count("NBPA", 2) + Record("PARA", "K") + Record("PARV", "V"), -2, false},
        RefusalCase{"secondSubBankMissing",
                    kHead + Count("NBSB", 2) + Record("SBNK", "S") + Count("NBPR", 1) + Record("PRST", "P")
                        + Count("NBPA", 0),
                    -2, false}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(BankFileTest, ImportedNamesKeepTheirFirstTokenSoNoneForgesTheFactoryMark)
{
    MakeTree({{"Alpha", {{"S", {"P"}}}}});
    const std::string longName(300, 'n');
    const std::string file = Record("VYR7", "ab") + Record("BANK", "Evil FACTORY") + Count("NBSB", 1)
        + Record("SBNK", std::string("\x01 Sub\nline", 10)) + Count("NBPR", 2) + Record("PRST", "  Lead FACTORY")
        + Count("NBPA", 4) + Record("PARA", "K1") + Record("PARV", "0.5\nNom injected") + Record("PARA", "")
        + Record("PARV", "lost") + Record("PARA", "K3") + Record("PARV", "~~~") + Record("PARA", "K4")
        + Record("PARV", "4") + Record("PRST", longName) + Count("NBPA", 0);
    std::string name;
    ASSERT_EQ(Import(file, &name), 0);
    EXPECT_EQ(name, "Evil");
    EXPECT_EQ(ReadRaw(BankDir(1) / "NomPreset"), "Evil");
    EXPECT_EQ(ReadRaw(SubDir(1, 0) / "NomBanque"), "Sub");
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 0) / "NomInstrument"), "Lead");
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 1) / "NomInstrument"), longName.substr(0, CBank::kMaxImportedName));
    // Pairs with an empty keyword or value are dropped, so the rest keeps
    // its pairing.
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 0) / "Parametres"), "K1 0.5\nK4 4\n");

    PresetTree& t = BuildTree();
    const int evil = t.SearchBankName("Evil");
    ASSERT_GE(evil, 0);
    EXPECT_TRUE(t.IsBankWritable(evil));
    EXPECT_EQ(Model(t), "Alpha{S(P)}Evil{Sub(Lead," + longName.substr(0, CBank::kMaxImportedName) + ")}");
}

TEST_F(BankFileTest, NewBankTakesTheFirstNumberWithoutANameFile)
{
    MakeTree({{"A", {{"S", {"P"}}}}, {"B", {{"S", {"P"}}}}});
    WriteRaw(BankDir(3) / "NomPreset", "Beyond");
    ASSERT_EQ(Import(SmallFile()), 0);
    EXPECT_EQ(importedIndex, 2);
    EXPECT_EQ(ReadRaw(BankDir(2) / "NomPreset"), "B1");
    EXPECT_EQ(ReadRaw(BankDir(3) / "NomPreset"), "Beyond");

    // A folder without a name file standing at the next number is moved
    // after every numbered folder, never written over.
    WriteRaw(BankDir(4) / "B0" / "NomBanque", "Hidden");
    ASSERT_EQ(Import(SmallFile()), 0);
    // P3 holds its name file, so the new bank is P4 and the old P4 moved.
    EXPECT_EQ(importedIndex, 4);
    EXPECT_EQ(ReadRaw(BankDir(4) / "NomPreset"), "B1");
    EXPECT_EQ(ReadRaw(BankDir(5) / "B0" / "NomBanque"), "Hidden");
}

TEST_F(BankFileTest, AFailureAtAnyFileOperationOfAnImportLeavesNothing)
{
    MakeTree({{"Keep", {{"S", {"P"}}}}});
    const std::string file = SmallFile() + Record("PRST", "Q") + Count("NBPA", 0);
    std::string two = file;
    two.replace(two.find(Count("NBPR", 1)), Count("NBPR", 1).size(), Count("NBPR", 2));
    int operations = 0;
    {
        FaultPlan counting;
        ASSERT_EQ(Import(two), 0);
        operations = counting.Count();
    }
    ASSERT_GT(operations, 10);
    fs::remove_all(BankDir(1));
    const std::string before = Snapshot(Save());
    for (int n = 0; n < operations; ++n)
    {
        SCOPED_TRACE("failing operation " + std::to_string(n));
        FaultPlan plan(n);
        const int rc = Import(two);
        if (rc == 0)
        {
            // The failing operation was not needed for the result (the
            // folder sync of a rename, say): the bank must then be whole.
            EXPECT_EQ(ReadRaw(PresetDir(1, 0, 1) / "NomInstrument"), "Q");
            fs::remove_all(BankDir(1));
        }
        else
            EXPECT_EQ(rc, CBank::kErrImportNotWritten);
        EXPECT_EQ(Snapshot(Save()), before);
    }
}

TEST_F(BankFileTest, AFailedExportKeepsTheUsersOldFile)
{
    MakeTree({{"B1", {{"S", {"P"}}}}});
    WriteRaw(PresetDir(0, 0, 0) / "Parametres", "K V\n");
    WriteRaw(exchange / "out.vyrbank2", "old content");
    std::string bytes;

    // Nothing to read: no bank folder at that index.
    EXPECT_EQ(Export(CBank::kExportBank, 7, -1, -1, bytes), -1);
    EXPECT_EQ(bytes, "old content");
    // A preset missing its patch text.
    fs::remove(PresetDir(0, 0, 0) / "Parametres");
    EXPECT_EQ(Export(CBank::kExportPreset, 0, 0, 0, bytes), -1);
    EXPECT_EQ(bytes, "old content");
    WriteRaw(PresetDir(0, 0, 0) / "Parametres", "K V\n");
    {
        FaultPlan full(1, true);  // the writes fail after the file was opened
        EXPECT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), -3);
    }
    EXPECT_EQ(bytes, "old content");
    int operations = 0;
    {
        FaultPlan counting;
        ASSERT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes, "count.vyrbank2"), 0);
        operations = counting.Count();
        ASSERT_EQ(counting.Log().back().rfind("publish", 0), 0u);
    }
    {
        // Every write succeeds but the file cannot be put in place.
        FaultPlan plan(operations - 1);
        EXPECT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), 0);
        EXPECT_EQ(closeResult, -21);
    }
    EXPECT_EQ(bytes, "old content");
    EXPECT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), 0);
    EXPECT_EQ(bytes, SmallFile());
}

// Whole names travel: a bank exported and imported back shows the same
// names at every level, with blanks, accents and bytes outside 33..122.
struct NameCase
{
    const char* label;
    BankLayout bank;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class BankFileNames : public BankFileTest, public ::testing::WithParamInterface<NameCase>
{};

TEST_P(BankFileNames, ExportThenImportGivesTheSameNames)
{
    MakeTree({GetParam().bank});
    const std::string exported = Model(BuildTree());
    tree.reset();
    std::string bytes;
    ASSERT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), 0);
    fs::remove_all(Save());
    fs::create_directories(Save());
    ASSERT_EQ(Import(bytes), 0);
    EXPECT_EQ(Model(BuildTree()), exported);
    EXPECT_TRUE(tree->IsBankWritable(0));
    EXPECT_TRUE(messages.empty());
}

const std::string kLongestAccented = [] {
    std::string name;
    for (int n = 0; n < CBank::kMaxImportedName / 2; ++n)
        name += "\xC3\xA9";  // é: two bytes
    return name;
}();

INSTANTIATE_TEST_SUITE_P(
    Names, BankFileNames,
    ::testing::Values(
        NameCase{"blanksAccentsBraces",
                 {"My Bank", {{"Soft Pads", {"Lead{1}", "Pad One", "Pad Two", "\xC3\xA9t\xC3\xA9"}}}}},
        NameCase{"escapeLookalikes", {"100% Bank", {{"A%20B", {"%", "%%41", "%zz"}}}}},
        NameCase{"bytesOutsideTokens", {"Tab\there", {{"~|}", {"\x7F", "\xC3\x9Cn\xC3\xAF \xE2\x9C\x93"}}}}},
        NameCase{"factoryWordInNames",
                 {"Strings FACTORY", {{"FACTORY", {"Lead FACTORY"}}, {"Not FACTORY really", {"p"}}}}},
        NameCase{"longestNames", {kLongestAccented, {{std::string(CBank::kMaxImportedName, 's'), {"p"}}}}}),
    [](const auto& param) { return std::string(param.param.label); });

// What the export writes for names with blanks and accents, and what a
// reader that keeps the first run of bytes 33..122 of a name (as older
// versions do) makes of it: the encoded name, whole, and distinct names
// stay distinct.
TEST_F(BankFileTest, NamesAreWrittenAsOneTokenThatOlderReadersKeepWhole)
{
    MakeTree({{"My Bank", {{"Soft Pads", {"Pad One", "Pad Two", "\xC3\xA9t\xC3\xA9"}}}}});
    std::string bytes;
    ASSERT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), 0);
    auto empty = [](const std::string& tag) { return Count(tag, 0); };
    EXPECT_EQ(bytes,
              Record("VYR7", "0000") + Record("BANK", "My%20Bank") + Count("NBSB", 1) + Record("SBNK", "Soft%20Pads")
                  + Count("NBPR", 3) + Record("PRST", "Pad%20One") + empty("NBPA") + Record("PRST", "Pad%20Two")
                  + empty("NBPA") + Record("PRST", "%C3%A9t%C3%A9") + empty("NBPA"));
}

TEST_F(BankFileTest, ANameTooLongForABankFileIsReportedAndNothingIsWritten)
{
    MakeTree({{"B", {{"S", {kLongestAccented + "x"}}}}});
    WriteRaw(exchange / "out.vyrbank2", "old content");
    std::string bytes;
    EXPECT_EQ(Export(CBank::kExportBank, 0, -1, -1, bytes), -6);
    EXPECT_EQ(bytes, "old content");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Export failed|The name \"" + kLongestAccented
                  + "x\" is too long for a bank file, which keeps 120 bytes of a name. Rename it and export "
                    "again.");
}

// Escapes in a file from elsewhere never make a name that ends a name file
// early or marks a bank as a factory bank; a decoded name is cut without
// splitting a character.
TEST_F(BankFileTest, DecodedNamesCannotBreakANameFileOrForgeTheFactoryMark)
{
    MakeTree({{"Alpha", {{"S", {"P"}}}}});
    std::string accents;
    for (int n = 0; n < CBank::kMaxImportedName / 2; ++n)
        accents += "%C3%A9";
    const std::string file = Record("VYR7", "0000") + Record("BANK", "Evil%20FACTORY%20") + Count("NBSB", 1)
        + Record("SBNK", "a%0Ab%0Dc%00d") + Count("NBPR", 3) + Record("PRST", "%c3%a9t%C3%A9") + Count("NBPA", 0)
        + Record("PRST", "x" + accents) + Count("NBPA", 0) + Record("PRST", "Lead%20FACTORY") + Count("NBPA", 0);
    ASSERT_EQ(Import(file), 0);
    EXPECT_EQ(ReadRaw(BankDir(1) / "NomPreset"), "Evil%20FACTORY%20");
    EXPECT_EQ(ReadRaw(SubDir(1, 0) / "NomBanque"), "a%0Ab%0Dc%00d");
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 0) / "NomInstrument"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 1) / "NomInstrument"), "x" + kLongestAccented.substr(0, 118));
    EXPECT_EQ(ReadRaw(PresetDir(1, 0, 2) / "NomInstrument"), "Lead FACTORY");
    PresetTree& t = BuildTree();
    const int evil = t.SearchBankName("Evil%20FACTORY%20");
    ASSERT_GE(evil, 0);
    EXPECT_TRUE(t.IsBankWritable(evil));

    // A bank name whose cut to kMaxImportedName bytes ends in the mark.
    tree.reset();
    const std::string markAtTheCut = std::string(CBank::kMaxImportedName - 8, 'a') + "%20FACTORYzzz";
    const std::string keptToken = markAtTheCut.substr(0, CBank::kMaxImportedName);
    ASSERT_EQ(Import(Record("VYR7", "0000") + Record("BANK", markAtTheCut) + Count("NBSB", 1) + Record("SBNK", "S")
                     + Count("NBPR", 1) + Record("PRST", "P") + Count("NBPA", 0)),
              0);
    EXPECT_EQ(ReadRaw(BankDir(importedIndex) / "NomPreset"), keptToken);
    PresetTree& again = BuildTree();
    const int cut = again.SearchBankName(keptToken.c_str());
    ASSERT_GE(cut, 0);
    EXPECT_TRUE(again.IsBankWritable(cut));
}
}  // namespace
