// The autoload pass: which files of the autoload folder it imports, through
// a fake plug-in side that imports into the real folders; and that it
// decides what is new again once it holds the data folder, where another
// process may have imported the file meanwhile, or imports nothing and
// records nothing while it cannot hold it.
#include "AutoloadFixture.h"

#include <sys/stat.h>

using namespace treetest;

namespace {
struct AutoloadCase
{
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  ///< file name, bank in it ("" = not a bank file)
    std::vector<std::string> loaded;                         ///< banks already in the tree
    std::vector<std::string> expected;                       ///< banks imported, in order
    int warnings;
};

void PrintTo(const AutoloadCase& c, std::ostream* os)
{
    *os << c.label;
}

class AutoloaderTable : public AutoloaderTest, public ::testing::WithParamInterface<AutoloadCase>
{};

TEST_P(AutoloaderTable, PassImportsTheNewBankFilesOnly)
{
    const AutoloadCase& c = GetParam();
    for (const auto& [name, bank] : c.files)
        WriteRaw(folder / name, bank.empty() ? Corrupted() : BankFile(bank));
    support->banks.insert(c.loaded.begin(), c.loaded.end());
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->imported, c.expected);
    EXPECT_EQ(static_cast<int>(support->messages.size()), c.warnings);
    // A pass that finds nothing new never takes the data folder.
    EXPECT_EQ(support->holds, c.expected.empty() && c.warnings == 0 ? 0 : 1);
    EXPECT_EQ(support->releases, support->holds);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, AutoloaderTable,
    ::testing::Values(AutoloadCase{"newFile", {{"Pads.vyrbank2", "Pads"}}, {}, {"Pads"}, 0},
                      AutoloadCase{"loadedBankSkipped", {{"Pads.vyrbank2", "Pads"}}, {"Pads"}, {}, 0},
                      AutoloadCase{"otherExtensionsIgnored",
                                   {{"Pads.vyrbank", "Pads"}, {"Keys.txt", "Keys"}, {"Lead.vyrbank2.bak", "Lead"}},
                                   {},
                                   {},
                                   0},
                      AutoloadCase{"hiddenFileTaken", {{".Hidden.vyrbank2", "Hidden"}}, {}, {"Hidden"}, 0},
                      AutoloadCase{
                          "bankOfAnEarlierFileCounts", {{"a.vyrbank2", "b"}, {"b.vyrbank2", "b"}}, {}, {"b"}, 0},
                      AutoloadCase{"corruptedFileWarnsOnce", {{"Bad.vyrbank2", ""}}, {}, {}, 1},
                      AutoloadCase{"takenInNameOrder",
                                   {{"c.vyrbank2", "C"}, {"a.vyrbank2", "A"}, {"b.vyrbank2", "B"}},
                                   {},
                                   {"A", "B", "C"},
                                   0}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(AutoloaderTest, MissingFolderImportsNothing)
{
    fs::remove_all(folder);
    support->loadNewBanksIfNeeded();
    EXPECT_TRUE(support->imported.empty());
    support->folder = "relative/autoload/";
    support->loadNewBanksIfNeeded();
    EXPECT_TRUE(support->imported.empty());
}

TEST_F(AutoloaderTest, OnlyRegularFilesAreOpened)
{
    // A FIFO would block the constructing thread forever if it were opened.
    ASSERT_EQ(::mkfifo((folder / "Fifo.vyrbank2").c_str(), 0600), 0);
    fs::create_directories(folder / "Dir.vyrbank2");
    fs::create_symlink(folder / "missing", folder / "Dangling.vyrbank2");
    fs::create_symlink(folder / "Fifo.vyrbank2", folder / "ToFifo.vyrbank2");
    WriteRaw(outside / "real", BankFile("Linked"));
    fs::create_symlink(outside / "real", folder / "Link.vyrbank2");
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->imported, std::vector<std::string>{"Linked"});
}

TEST_F(AutoloaderTest, EachFileIsImportedOnceEvenWhenItsBankHasAnotherName)
{
    WriteRaw(folder / "Pads.vyrbank2", BankFile("Strings"));
    WriteRaw(folder / "Bad.vyrbank2", Corrupted());
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->imported, std::vector<std::string>{"Strings"});
    EXPECT_EQ(support->messages, std::vector<std::string>{"Import failed"});

    // Next construction (a fresh plug-in side, the same tree on disk).
    FakeSupport next(specific.get(), support->folder);
    next.banks = support->banks;
    next.loadNewBanksIfNeeded();
    EXPECT_TRUE(next.imported.empty());
    EXPECT_TRUE(next.messages.empty());
    EXPECT_EQ(Disk(), "Strings{S(P)}");

    // A new version of the file is a new file.
    WriteRaw(folder / "Pads.vyrbank2", BankFile("Strings") + "x");
    fs::last_write_time(folder / "Pads.vyrbank2",
                        fs::last_write_time(folder / "Pads.vyrbank2") + std::chrono::hours(1));
    next.loadNewBanksIfNeeded();
    EXPECT_EQ(next.imported, std::vector<std::string>{"Strings0"});
}
// Another process starts at the same moment and imports the file between
// this pass's first look and its hold on the data folder: the pass looks
// again under the hold and imports nothing, whether the other process's
// bank bears the file's name (the tree, read again, has it) or another name
// (only the record knows the file).
struct MeanwhileCase
{
    const char* label;
    const char* bank;  ///< the bank in Pads.vyrbank2
};

void PrintTo(const MeanwhileCase& c, std::ostream* os)
{
    *os << c.label;
}

class ImportedMeanwhile : public AutoloaderTest, public ::testing::WithParamInterface<MeanwhileCase>
{};

TEST_P(ImportedMeanwhile, IsNotImportedAgain)
{
    WriteRaw(folder / "Pads.vyrbank2", BankFile(GetParam().bank));
    FakeSupport other(specific.get(), support->folder);
    support->onHold = [&] {
        other.loadNewBanksIfNeeded();
        // What this process's tree shows once it was read again.
        support->banks = other.banks;
        return true;
    };
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(other.imported, std::vector<std::string>{GetParam().bank});
    EXPECT_TRUE(support->imported.empty());
    EXPECT_EQ(Disk(), std::string(GetParam().bank) + "{S(P)}");
    EXPECT_EQ(support->releases, 1);
}

INSTANTIATE_TEST_SUITE_P(Banks, ImportedMeanwhile,
                         ::testing::Values(MeanwhileCase{"bankOfTheFilesName", "Pads"},
                                           MeanwhileCase{"bankOfAnotherName", "Strings"}),
                         [](const auto& param) { return std::string(param.param.label); });

// While another process holds the data folder the pass imports nothing and
// records nothing, so the file is still new for the next pass.
TEST_F(AutoloaderTest, APassThatCannotHoldTheFolderLeavesTheFilesForLater)
{
    WriteRaw(folder / "Pads.vyrbank2", BankFile("Strings"));
    support->onHold = [] { return false; };
    support->loadNewBanksIfNeeded();
    EXPECT_TRUE(support->imported.empty());
    EXPECT_EQ(support->releases, 0);
    EXPECT_FALSE(fs::exists(data / AutoloadRecord::kFileName));
    EXPECT_EQ(Disk(), "");

    support->onHold = nullptr;
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->imported, std::vector<std::string>{"Strings"});
    EXPECT_EQ(support->releases, 1);
}
}  // namespace
