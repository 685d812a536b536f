// The autoload pass imports the same bytes once, whatever happens around it:
// a file that changes while the pass takes it, a disk with room for the bank
// but not for the record, a kill at any file call of the import, a file moved
// out of the folder and back. Each case ends with every bank imported exactly
// once. Also: a record of the earlier form is still understood, and a record
// that cannot be read stops the pass with a message instead of importing
// everything again.
#include "../common/LeftTemporaries.h"
#include "AutoloadFixture.h"
#include "FileFaults.h"

#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace treetest;

namespace {
/// Passes a test runs at most until one imports nothing.
constexpr int kMostPasses = 4;
/// A record larger than the pass reads.
constexpr std::uintmax_t kOversizedRecord = AutoloadRecord::kMaxBytes + 1;
/// A bank file larger than a pass reads.
constexpr std::uintmax_t kOversizedBankFile = (std::uintmax_t{64} << 20) + 1;
/// What every message of a failure on this side says.
const char* const kDiskFullText = "is the disk full?";

/// Runs later starts' passes until one imports nothing; every bank they
/// imported, in order.
std::vector<std::string> LaterStarts(const std::function<std::unique_ptr<FakeSupport>()>& nextStart)
{
    std::vector<std::string> imported;
    for (int pass = 0; pass < kMostPasses; ++pass)
    {
        std::unique_ptr<FakeSupport> next = nextStart();
        next->loadNewBanksIfNeeded();
        if (next->imported.empty())
            break;
        imported.insert(imported.end(), next->imported.begin(), next->imported.end());
    }
    return imported;
}

/// Replaces a file the way a copying program does: a new file renamed over it.
void ReplaceFile(const fs::path& file, const std::string& bytes)
{
    const fs::path fresh = file.parent_path() / ".copying";
    std::ofstream(fresh, std::ios::binary) << bytes;
    fs::rename(fresh, file);
}

void Append(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

class AutoloadRecordTest : public AutoloaderTest
{
protected:
    std::vector<std::string> LaterStarts()
    {
        return ::LaterStarts([this] { return NextStart(); });
    }
};

// ---- a file that changes while the pass takes it

struct ChangeCase
{
    const char* label;
    bool whileImported;  ///< else between the first look and the look under the hold
    bool replaced;       ///< else it grows (a copy still under way)
    const char* bank;    ///< the bank the folders hold at the end
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.label;
}

class FileChanges : public AutoloadRecordTest, public ::testing::WithParamInterface<ChangeCase>
{
protected:
    void Change() const
    {
        if (GetParam().replaced)
            ReplaceFile(file, BankFile("Other"));
        else
            Append(file, "the rest of a copy still under way");
    }
    /// Changes the file at the import's first write into its bank folder.
    static bool AtFirstImportWrite(vyr::FileOp, const char* path, void* context)
    {
        auto* self = static_cast<FileChanges*>(context);
        if (!self->changed && std::strstr(path, "/.import-") != nullptr)
        {
            self->changed = true;
            self->Change();
        }
        return false;
    }

    fs::path file;
    bool changed = false;
};

// The file "zed.vyrbank2" holds the bank Zed. It grows, or is replaced by one
// of the bank Other, after the pass's first look or during its import: that
// pass imports nothing, and a later one imports the file as it is then, once.
TEST_P(FileChanges, TheFileIsLeftForALaterPass)
{
    const ChangeCase& c = GetParam();
    file = folder / "zed.vyrbank2";
    WriteRaw(file, BankFile("Zed"));
    LogCapture log;
    if (c.whileImported)
        vyr::SetFileFaultHook(&FileChanges::AtFirstImportWrite, this);
    else
        support->onHold = [this] {
            Change();
            return true;
        };
    support->loadNewBanksIfNeeded();
    vyr::SetFileFaultHook(nullptr, nullptr);
    EXPECT_EQ(support->imported, std::vector<std::string>());
    EXPECT_EQ(log.count("changed while it was imported"), 1);

    EXPECT_EQ(LaterStarts(), std::vector<std::string>{c.bank});
    EXPECT_EQ(BanksOnDisk(), std::vector<std::string>{c.bank});
    EXPECT_EQ(vyrtest::leftTemporaries(data), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Changes, FileChanges,
                         ::testing::Values(ChangeCase{"growsBetweenTheLooks", false, false, "Zed"},
                                           ChangeCase{"replacedBetweenTheLooks", false, true, "Other"},
                                           ChangeCase{"growsWhileImported", true, false, "Zed"},
                                           ChangeCase{"replacedWhileImported", true, true, "Other"}),
                         [](const auto& param) { return std::string(param.param.label); });

// ---- a disk with room for the bank but not for the record

struct RoomCase
{
    const char* label;
    const char* failing;  ///< writes to paths holding this fail...
    int first;            ///< ...from the first-th such write on (0-based)...
    int last;             ///< ...to the last-th (-1: every one after it)
    const char* logged;   ///< part of the message the pass writes to the log
    std::vector<std::string> importedFirst;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.label;
}

class NoRoom : public AutoloadRecordTest, public ::testing::WithParamInterface<RoomCase>
{
protected:
    static bool Full(vyr::FileOp op, const char* path, void* context)
    {
        auto* self = static_cast<NoRoom*>(context);
        const RoomCase& c = GetParam();
        if (op != vyr::FileOp::write || std::strstr(path, c.failing) == nullptr)
            return false;
        const int n = self->writes++;
        return n >= c.first && (c.last < 0 || n <= c.last);
    }
    int writes = 0;
};

// "pads.vyrbank2" holds the bank Strings (a name unlike the file's). The
// record or the bank cannot be written at one step of the import, as on a
// full disk: the pass says so in the log and the bank goes in with its
// record, or neither does; the next start, with room again, completes it.
TEST_P(NoRoom, TheBankIsImportedOnceAndTheLogSaysSo)
{
    const RoomCase& c = GetParam();
    WriteRaw(folder / "pads.vyrbank2", BankFile("Strings"));
    LogCapture log;
    vyr::SetFileFaultHook(&NoRoom::Full, this);
    support->loadNewBanksIfNeeded();
    vyr::SetFileFaultHook(nullptr, nullptr);
    EXPECT_EQ(support->imported, c.importedFirst);
    EXPECT_EQ(log.count(c.logged), 1) << (log.lines.empty() ? "" : log.lines.front());
    EXPECT_EQ(log.count(kDiskFullText), 1);

    const std::vector<std::string> later = LaterStarts();
    EXPECT_EQ(later.size() + support->imported.size(), 1u);
    EXPECT_EQ(BanksOnDisk(), std::vector<std::string>{"Strings"});
    EXPECT_EQ(vyrtest::leftTemporaries(data), std::vector<std::string>());
}

const std::vector<std::string> kImported = {"Strings"};

INSTANTIATE_TEST_SUITE_P(
    Disks, NoRoom,
    ::testing::Values(
        RoomCase{"noRoomForTheRecordBeforeTheBank", "autoload.dat", 0, 0, "record could not be written", {}},
        RoomCase{"noRoomForTheRecordAfterTheBank", "autoload.dat", 1, -1, "was imported, but", kImported},
        RoomCase{"noRoomForAnyRecord", "autoload.dat", 0, -1, "record could not be written", {}},
        RoomCase{"noRoomForTheBank", "/.import-", 0, -1, "its bank could not be written", {}}),
    [](const auto& param) { return std::string(param.param.label); });

// ---- a kill at every file call of an import

// "one.vyrbank2" holds the bank B1 (a name unlike the file's). The process
// that imports it is killed right before each file call of its pass in
// turn; the next start then finds B1 in the folders exactly once (imported
// by the killed pass, or by its own), and no temporary left anywhere.
TEST_F(AutoloadRecordTest, AKillAtEveryFileCallImportsTheBankOnce)
{
    // Set by the child once its pass ran to its end.
    auto* passDone =
        static_cast<int*>(mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(passDone, MAP_FAILED);
    int killPoints = 0;
    int wrong = 0;
    for (int n = 0;; ++n)
    {
        SCOPED_TRACE("killed at file call " + std::to_string(n));
        fs::remove_all(data);
        fs::create_directories(data / "save");
        MakeTree({{"Main", {{"Keys", {"a"}}}}});
        WriteRaw(folder / "one.vyrbank2", BankFile("B1"));
        *passDone = 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            static int countdown;
            countdown = n;
            vyr::SetFileFaultHook(
                [](vyr::FileOp, const char*, void*) {
                    if (countdown-- == 0)
                        ::raise(SIGKILL);
                    return false;
                },
                nullptr);
            FakeSupport killed(specific.get(), folder.string() + "/");
            killed.banks = {"Main"};
            killed.loadNewBanksIfNeeded();
            *passDone = 1;
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ++killPoints;
        BuildTree();  // the next start: its tidy and sweep
        tree.reset();
        LaterStarts();
        const std::vector<std::string> banks = BanksOnDisk();
        EXPECT_EQ(banks, (std::vector<std::string>{"B1", "Main"}));
        EXPECT_EQ(vyrtest::leftTemporaries(data), std::vector<std::string>());
        wrong += banks == std::vector<std::string>{"B1", "Main"} ? 0 : 1;
        if (*passDone != 0)
            break;  // the pass ran to its end before call n
    }
    munmap(passDone, sizeof(int));
    EXPECT_GT(killPoints, 1);
    std::cout << "[ autoload kill points ] " << killPoints << " tried, " << wrong
              << " left the bank missing or doubled\n";
}

// ---- a file moved out of the folder and back

struct MoveCase
{
    const char* label;
    /// Brings the file back from `away` into the autoload folder.
    std::function<void(const fs::path& away, const fs::path& folder)> back;
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.label;
}

class MovedBack : public AutoloadRecordTest, public ::testing::WithParamInterface<MoveCase>
{};

// "pads.vyrbank2" (the bank Strings) is imported, moved out of the folder,
// and a later pass imports another file and writes the record. The file
// then comes back: moved, copied (a new time) or under another name. No
// pass imports it again.
TEST_P(MovedBack, IsNotImportedAgain)
{
    WriteRaw(folder / "pads.vyrbank2", BankFile("Strings"));
    support->loadNewBanksIfNeeded();
    ASSERT_EQ(support->imported, std::vector<std::string>{"Strings"});
    const fs::path away = outside / "pads.vyrbank2";
    fs::rename(folder / "pads.vyrbank2", away);
    WriteRaw(folder / "keys.vyrbank2", BankFile("Keys2"));
    EXPECT_EQ(LaterStarts(), std::vector<std::string>{"Keys2"});

    GetParam().back(away, folder);
    EXPECT_EQ(LaterStarts(), std::vector<std::string>());
    EXPECT_EQ(BanksOnDisk(), (std::vector<std::string>{"Keys2", "Strings"}));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedBack,
                         ::testing::Values(MoveCase{"moved",
                                                    [](const fs::path& away, const fs::path& folder) {
                                                        fs::rename(away, folder / "pads.vyrbank2");
                                                    }},
                                           MoveCase{"copiedWithANewTime",
                                                    [](const fs::path& away, const fs::path& folder) {
                                                        fs::copy_file(away, folder / "pads.vyrbank2");
                                                        fs::last_write_time(folder / "pads.vyrbank2",
                                                                            fs::last_write_time(away)
                                                                                + std::chrono::hours(1));
                                                    }},
                                           MoveCase{"underAnotherName",
                                                    [](const fs::path& away, const fs::path& folder) {
                                                        fs::rename(away, folder / "strings-copy.vyrbank2");
                                                    }}),
                         [](const auto& param) { return std::string(param.param.label); });

// ---- the record itself

// A record of the earlier form (size, time in whole seconds, hex name) names
// "pads.vyrbank2": the pass does not import it, and writes the record in the
// present form with the file's digest, so the file is known by its bytes
// from then on, also under another name and time.
TEST_F(AutoloadRecordTest, ARecordOfTheEarlierFormIsStillUnderstood)
{
    const fs::path file = folder / "pads.vyrbank2";
    WriteRaw(file, BankFile("Strings"));
    struct stat info = {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    std::string hexName;
    for (const char c : std::string("pads.vyrbank2"))
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hexName += pair;
    }
    WriteRaw(data / AutoloadRecord::kFileName,
             std::to_string(info.st_size) + " " + std::to_string(static_cast<long long>(info.st_mtime) * 1000) + " "
                 + hexName + "\n");
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->imported, std::vector<std::string>());
    const std::vector<AutoloadRecord::Entry> entries = AutoloadRecord::Parse(ReadRaw(data / AutoloadRecord::kFileName));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "pads.vyrbank2");
    EXPECT_EQ(entries[0].digest.size(), 64u);

    fs::rename(file, folder / "strings.vyrbank2");
    fs::last_write_time(folder / "strings.vyrbank2",
                        fs::last_write_time(folder / "strings.vyrbank2") + std::chrono::hours(1));
    EXPECT_EQ(LaterStarts(), std::vector<std::string>());
}

// A bank file larger than a pass reads (a sparse file here) is not
// imported; the log says so once, and later starts leave it alone without
// taking the data folder.
TEST_F(AutoloadRecordTest, AFileOverTheSizeLimitIsToldOnce)
{
    std::ofstream(folder / "huge.vyrbank2") << BankFile("Huge");
    fs::resize_file(folder / "huge.vyrbank2", kOversizedBankFile);
    LogCapture log;
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->imported, std::vector<std::string>());
    EXPECT_EQ(log.count("larger than"), 1);
    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    EXPECT_EQ(next->imported, std::vector<std::string>());
    EXPECT_EQ(next->holds, 0);
    EXPECT_EQ(log.count("larger than"), 1);
}

struct HostileRecord
{
    const char* label;
    std::function<void(const fs::path& record)> make;
};

void PrintTo(const HostileRecord& c, std::ostream* os)
{
    *os << c.label;
}

class UnreadableRecord : public AutoloadRecordTest, public ::testing::WithParamInterface<HostileRecord>
{};

// Something the pass cannot read stands at the record's name: it imports
// nothing (it could not tell what it imported before), says why in the log,
// and leaves it as it is.
TEST_P(UnreadableRecord, StopsThePassWithAMessage)
{
    const fs::path record = data / AutoloadRecord::kFileName;
    GetParam().make(record);
    const fs::file_status before = fs::symlink_status(record);
    const std::uintmax_t size = fs::is_regular_file(before) ? fs::file_size(record) : 0;
    WriteRaw(folder / "pads.vyrbank2", BankFile("Strings"));
    LogCapture log;
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->imported, std::vector<std::string>());
    EXPECT_EQ(log.count("autoload record"), 1);
    EXPECT_EQ(fs::symlink_status(record).type(), before.type());
    if (fs::is_regular_file(before))
    {
        EXPECT_EQ(fs::file_size(record), size);
    }
    EXPECT_EQ(BanksOnDisk(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Records, UnreadableRecord,
                         ::testing::Values(HostileRecord{"folder",
                                                         [](const fs::path& r) { fs::create_directories(r); }},
                                           HostileRecord{"fifo", [](const fs::path& r) { ::mkfifo(r.c_str(), 0600); }},
                                           HostileRecord{"tooLarge",
                                                         [](const fs::path& r) {
                                                             std::ofstream(r) << "vyr-autoload 2\n";
                                                             fs::resize_file(r, kOversizedRecord);
                                                         }}),
                         [](const auto& param) { return std::string(param.param.label); });
}  // namespace
