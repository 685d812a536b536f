// The autoload pass imports the same bytes once, whatever happens around it:
// a file that changes while the pass takes it, a disk with room for the bank
// but not for the record, a kill at any file call of the import, a file moved
// out of the folder and back. Each case ends with every bank imported exactly
// once. Also: a record of the earlier form is still understood, a record
// that cannot be read is set aside and made again, with a message, without
// importing again what the folders hold, and one the system would not read
// now is left for a later pass.
#include "../common/LeftTemporaries.h"
#include "AutoloadFixture.h"
#include "FileFaults.h"
#include "Sha256.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
        if (!self->changed && std::strstr(path, "/.autoload-") != nullptr)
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
        RoomCase{"noRoomForTheBank", "/.autoload-", 0, -1, "its bank could not be written", {}}),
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
    /// Damages the record a pass wrote, or puts something else at its name.
    std::function<void(const fs::path& record)> make;
};

void PrintTo(const HostileRecord& c, std::ostream* os)
{
    *os << c.label;
}

/// Writes `bytes` over the file where it is (the same file, as another
/// program that rewrites it in place).
void RewriteInPlace(const fs::path& file, const std::string& bytes)
{
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class DamagedRecord : public AutoloadRecordTest, public ::testing::WithParamInterface<HostileRecord>
{};

// "one.vyrbank2" (the bank B1, a name unlike the file's) was imported; then
// the record is damaged, or something the pass cannot read stands at its
// name, and a new file "two.vyrbank2" (B2) arrives. The next start imports
// B2 only (never B1 again, never nothing), tells the user once in the log
// and a message, and sets the damaged record aside; the start after it has
// nothing to do.
TEST_P(DamagedRecord, NeverImportsABankTwiceNorBlocksNewFiles)
{
    const fs::path record = data / AutoloadRecord::kFileName;
    WriteRaw(folder / "one.vyrbank2", BankFile("B1"));
    support->loadNewBanksIfNeeded();
    ASSERT_EQ(support->imported, std::vector<std::string>{"B1"});
    GetParam().make(record);
    WriteRaw(folder / "two.vyrbank2", BankFile("B2"));

    LogCapture log;
    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    EXPECT_EQ(next->imported, std::vector<std::string>{"B2"});
    EXPECT_EQ(next->messages, std::vector<std::string>{"Autoload record"});
    EXPECT_EQ(log.count("autoload record"), 1);
    EXPECT_TRUE(fs::exists(fs::symlink_status(data / AutoloadRecord::kSetAsideName)));

    std::unique_ptr<FakeSupport> after = NextStart();
    after->loadNewBanksIfNeeded();
    EXPECT_EQ(after->imported, std::vector<std::string>());
    EXPECT_EQ(after->messages, std::vector<std::string>());
    EXPECT_EQ(after->holds, 0);
    EXPECT_EQ(log.count("autoload record"), 1);
    EXPECT_EQ(BanksOnDisk(), (std::vector<std::string>{"B1", "B2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecord,
    ::testing::Values(HostileRecord{"empty", [](const fs::path& r) { fs::resize_file(r, 0); }},
                      HostileRecord{"truncated", [](const fs::path& r) { fs::resize_file(r, fs::file_size(r) / 2); }},
                      HostileRecord{"garbage",
                                    [](const fs::path& r) {
                                        std::string bytes(fs::file_size(r), '\0');
                                        unsigned state = 12345;
                                        for (char& c : bytes)
                                            c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
                                        RewriteInPlace(r, bytes);
                                    }},
                      HostileRecord{"nulFilled",
                                    [](const fs::path& r) { RewriteInPlace(r, std::string(fs::file_size(r), '\0')); }},
                      // Another program writes the lines back in another order.
                      HostileRecord{"rewrittenInPlace",
                                    [](const fs::path& r) {
                                        std::ifstream in(r, std::ios::binary);
                                        std::vector<std::string> lines;
                                        for (std::string line; std::getline(in, line);)
                                            lines.push_back(line + "\n");
                                        std::string bytes;
                                        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                                            bytes += *it;
                                        RewriteInPlace(r, bytes);
                                    }},
                      HostileRecord{"folder",
                                    [](const fs::path& r) {
                                        fs::remove(r);
                                        fs::create_directories(r);
                                    }},
                      HostileRecord{"fifo",
                                    [](const fs::path& r) {
                                        fs::remove(r);
                                        ::mkfifo(r.c_str(), 0600);
                                    }},
                      HostileRecord{"danglingLink",
                                    [](const fs::path& r) {
                                        fs::remove(r);
                                        fs::create_symlink(r.parent_path() / "missing", r);
                                    }},
                      HostileRecord{"tooLarge",
                                    [](const fs::path& r) {
                                        std::ofstream(r, std::ios::app) << "pad";
                                        fs::resize_file(r, kOversizedRecord);
                                    }}),
    [](const auto& param) { return std::string(param.param.label); });

// ---- a record the system would not read now

struct ReadRefusal
{
    const char* label;
    /// In the process that runs the pass: makes the record's read fail.
    std::function<void(const fs::path& record)> refuse;
};

void PrintTo(const ReadRefusal& c, std::ostream* os)
{
    *os << c.label;
}

/// What the refused pass did.
struct RefusedPass
{
    int imported;
    int messages;
    int loggedWhy;
};

class UnreadableRecord : public AutoloadRecordTest, public ::testing::WithParamInterface<ReadRefusal>
{};

// "one.vyrbank2" (B1) was imported, then its bank deleted; "two.vyrbank2"
// (B2) arrives. A pass that cannot read the record now imports nothing,
// says why in the log and leaves the record as it is; the next pass, which
// reads it again, imports B2 only: B1 stays deleted.
TEST_P(UnreadableRecord, IsLeftForALaterPassAndNoBankComesInTwice)
{
#ifdef VYR_SANITIZED
    // The sanitizers' own checks need a descriptor of their own (they take
    // every pointer for bad memory without one); the read right row takes
    // the same path.
    if (std::string(GetParam().label) == "noFileDescriptorLeft")
        GTEST_SKIP() << "the sanitizers need a free file descriptor";
#endif
    const fs::path record = data / AutoloadRecord::kFileName;
    WriteRaw(folder / "one.vyrbank2", BankFile("B1"));
    support->loadNewBanksIfNeeded();
    ASSERT_EQ(support->imported, std::vector<std::string>{"B1"});
    fs::remove_all(BankDir(0));
    ASSERT_EQ(BanksOnDisk(), std::vector<std::string>());
    WriteRaw(folder / "two.vyrbank2", BankFile("B2"));
    const std::string before = ReadRaw(record);

    auto* seen = static_cast<RefusedPass*>(
        mmap(nullptr, sizeof(RefusedPass), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(seen, MAP_FAILED);
    *seen = RefusedPass{-1, -1, -1};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::unique_ptr<FakeSupport> refused = NextStart();
        LogCapture log;
        GetParam().refuse(record);
        refused->loadNewBanksIfNeeded();
        *seen = RefusedPass{static_cast<int>(refused->imported.size()), static_cast<int>(refused->messages.size()),
                            log.count("a later start tries again")};
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const RefusedPass refused = *seen;
    munmap(seen, sizeof(RefusedPass));
    EXPECT_EQ(refused.imported, 0);
    EXPECT_EQ(refused.messages, 0);
    EXPECT_EQ(refused.loggedWhy, 1);
    EXPECT_EQ(ReadRaw(record), before) << "the record was changed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / AutoloadRecord::kSetAsideName))) << "the record was set aside";

    // The read works again.
    std::error_code ec;  // none when it was set aside
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write, ec);
    EXPECT_EQ(LaterStarts(), std::vector<std::string>{"B2"});
    EXPECT_EQ(BanksOnDisk(), std::vector<std::string>{"B2"});
}

INSTANTIATE_TEST_SUITE_P(Refusals, UnreadableRecord,
                         ::testing::Values(
                             // The file layer's calls run as a user with no right to read it (the
                             // superuser reads every file).
                             ReadRefusal{"noReadRight",
                                         [](const fs::path& r) {
                                             fs::permissions(r, fs::perms::none);
                                             if (::geteuid() != 0)
                                                 return;
                                             constexpr uid_t kNobody = 65534;
                                             const fs::path root = std::getenv("VYR7391_ROOT");
                                             ::lchown(root.c_str(), kNobody, kNobody);
                                             for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
                                                 ::lchown(e.path().c_str(), kNobody, kNobody);
                                             if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0
                                                 || ::setuid(kNobody) != 0)
                                                 std::_Exit(1);
                                         }},
                             // A host with every file descriptor it may have open.
                             ReadRefusal{"noFileDescriptorLeft",
                                         [](const fs::path&) {
                                             const int lowest = ::open("/dev/null", O_RDONLY);
                                             ::close(lowest);
                                             rlimit limit = {};
                                             ::getrlimit(RLIMIT_NOFILE, &limit);
                                             limit.rlim_cur = static_cast<rlim_t>(lowest);
                                             if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                                                 std::_Exit(1);
                                         }}),
                         [](const auto& param) { return std::string(param.param.label); });
}  // namespace

namespace {
// ---- the record's bound

/// A file that reads as no bank file, different for each n: the pass deals
/// with it (a message, an entry) without writing a bank.
std::string NoBankFile(int n)
{
    return Record("VYR7", "0000") + Record("JUNK", std::to_string(n));
}

struct CapCase
{
    const char* label;
    int others;        ///< files dealt with after "one.vyrbank2"
    bool othersLeave;  ///< they leave the folder again (the record keeps them as gone)
};

void PrintTo(const CapCase& c, std::ostream* os)
{
    *os << c.label;
}

class RecordBound : public AutoloadRecordTest, public ::testing::WithParamInterface<CapCase>
{
protected:
    /// Whether the record on disk holds an entry of the file as it is now.
    bool Recorded(const std::string& name) const
    {
        vyr::FileVersion version;
        vyr::regularFileVersion((folder / name).c_str(), version);
        AutoloadRecord record(specific.get());
        return record.Find(name, version.size, version.modifiedMs()) != nullptr;
    }
};

// "one.vyrbank2" (the bank B1, a name unlike the file's) is imported first;
// then as many other files as the record's bound, or more, are dealt with.
// As long as "one.vyrbank2" stays in the folder its entry stays: no later
// start imports it again, nor looks at any file still there; only entries
// of files that left are bounded.
TEST_P(RecordBound, KeepsTheEntriesOfTheFilesInTheFolder)
{
    const CapCase& c = GetParam();
    WriteRaw(folder / "one.vyrbank2", BankFile("B1"));
    support->loadNewBanksIfNeeded();
    ASSERT_EQ(support->imported, std::vector<std::string>{"B1"});
    for (int n = 0; n < c.others; ++n)
        WriteRaw(folder / ("other-" + std::to_string(n) + ".vyrbank2"), NoBankFile(n));
    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    ASSERT_EQ(static_cast<int>(next->messages.size()), c.others);
    EXPECT_TRUE(Recorded("one.vyrbank2"));
    if (c.othersLeave)
    {
        for (int n = 0; n < c.others; ++n)
            fs::remove(folder / ("other-" + std::to_string(n) + ".vyrbank2"));
        // A pass that writes the record with those files gone.
        WriteRaw(folder / "two.vyrbank2", BankFile("B2"));
        EXPECT_EQ(LaterStarts(), std::vector<std::string>{"B2"});
    }

    std::unique_ptr<FakeSupport> last = NextStart();
    last->loadNewBanksIfNeeded();
    EXPECT_EQ(last->imported, std::vector<std::string>());
    EXPECT_EQ(last->messages.size(), 0u);
    EXPECT_EQ(last->holds, 0);
    EXPECT_TRUE(Recorded("one.vyrbank2"));
    const std::size_t inFolder =
        static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    EXPECT_LE(AutoloadRecord::Parse(ReadRaw(data / AutoloadRecord::kFileName)).size(),
              inFolder + static_cast<std::size_t>(AutoloadRecord::kMaxEntries));
}

INSTANTIATE_TEST_SUITE_P(Caps, RecordBound,
                         ::testing::Values(CapCase{"fileStillPresentWhenTheCapIsReached", AutoloadRecord::kMaxEntries,
                                                   true},
                                           CapCase{"moreFilesThanTheCap", AutoloadRecord::kMaxEntries + 4, false}),
                         [](const auto& param) { return std::string(param.param.label); });

// ---- a cut import and another process's change before the next start

struct SettleCase
{
    const char* label;
    bool afterPutInPlace;  ///< the kill comes once the bank is in place (else while it is written)
    /// What another process does to the folders before the next start.
    std::function<void(AutoloadRecordTest& test)> change;
    std::vector<std::string> banks;  ///< the banks at the end
};

void PrintTo(const SettleCase& c, std::ostream* os)
{
    *os << c.label;
}

class CutImport : public AutoloadRecordTest, public ::testing::WithParamInterface<SettleCase>
{
public:
    fs::path BankFolder(const std::string& name) const
    {
        for (int i = 0; fs::exists(BankDir(i) / "NomPreset"); ++i)
            if (NameOf(ReadRaw(BankDir(i) / "NomPreset"), true) == name)
                return BankDir(i);
        return {};
    }
    void Rename(const std::string& from, const std::string& to) const
    {
        const fs::path bank = BankFolder(from);
        ASSERT_FALSE(bank.empty()) << from;
        WriteRaw(bank / "NomPreset", to);
    }
    /// Deletes a bank's folder and closes the gap, as a deletion does.
    void Delete(const std::string& name) const
    {
        int i = 0;
        while (fs::exists(BankDir(i) / "NomPreset") && NameOf(ReadRaw(BankDir(i) / "NomPreset"), true) != name)
            ++i;
        ASSERT_TRUE(fs::exists(BankDir(i))) << name;
        fs::remove_all(BankDir(i));
        for (; fs::exists(BankDir(i + 1)); ++i)
            fs::rename(BankDir(i + 1), BankDir(i));
    }
};

// "one.vyrbank2" (the bank B1) is being imported beside the bank Main when
// the process is killed, with the import pending in the record: once the
// bank is in place, or while it is written. Before the next start another
// process renames the new bank, gives its name to Main, or deletes it. The
// next starts settle the import by what it left on disk, not by the name:
// the bank is there once, or once more when it never went in, and a
// deleted bank stays deleted.
TEST_P(CutImport, IsSettledByWhatItLeftNotByName)
{
    const SettleCase& c = GetParam();
    MakeTree({{"Main", {{"Keys", {"a"}}}}});
    WriteRaw(folder / "one.vyrbank2", BankFile("B1"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        static bool afterPutInPlace;
        static int recordWrites;
        afterPutInPlace = c.afterPutInPlace;
        recordWrites = 0;
        vyr::SetFileFaultHook(
            [](vyr::FileOp op, const char* path, void*) {
                if (op != vyr::FileOp::openWrite)
                    return false;
                // The record's second write marks the import done; the
                // first write into the bank's folder comes after the first.
                const bool atRecord = std::strstr(path, AutoloadRecord::kFileName) != nullptr;
                if ((afterPutInPlace && atRecord && ++recordWrites == 2)
                    || (!afterPutInPlace && std::strstr(path, "/.autoload-") != nullptr))
                    ::raise(SIGKILL);
                return false;
            },
            nullptr);
        FakeSupport killed(specific.get(), folder.string() + "/");
        killed.banks = {"Main"};
        killed.loadNewBanksIfNeeded();
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(AutoloadRecord(specific.get()).HasPending());
    c.change(*this);
    BuildTree();  // the next start: its tidy and sweep
    tree.reset();
    LaterStarts();
    EXPECT_EQ(BanksOnDisk(), c.banks);
    EXPECT_EQ(vyrtest::leftTemporaries(data), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CutImport,
    ::testing::Values(SettleCase{"newBankRenamed",
                                 true,
                                 [](AutoloadRecordTest& cut) { static_cast<CutImport&>(cut).Rename("B1", "Mine"); },
                                 {"Main", "Mine"}},
                      SettleCase{"otherBankRenamedToThePendingName",
                                 false,
                                 [](AutoloadRecordTest& cut) { static_cast<CutImport&>(cut).Rename("Main", "B1"); },
                                 {"B1", "B10"}},
                      SettleCase{"newBankDeleted",
                                 true,
                                 [](AutoloadRecordTest& cut) { static_cast<CutImport&>(cut).Delete("B1"); },
                                 {"Main"}}),
    [](const auto& param) { return std::string(param.param.label); });

// ---- the earlier builds on the same folders

std::string HexOf(const std::string& text)
{
    std::string hex;
    for (const char c : text)
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

/// How the earliest build read the record: words of the bytes '!'..'z',
/// three by three as "size time name", the first 4,096, until a word is
/// missing.
std::set<std::string> EarliestBuildKeys(const std::string& bytes)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : bytes)
    {
        if (c >= 33 && c <= 122)
            word.push_back(c);
        else
        {
            if (c == 0)
                break;
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(word);
    std::set<std::string> keys;
    for (std::size_t n = 0; n + 3 <= words.size() && keys.size() < 4096; n += 3)
        keys.insert(words[n] + " " + words[n + 1] + " " + words[n + 2]);
    return keys;
}

/// The key the earliest build looked for: size, the time as the file
/// layer gave it, hex name.
std::string EarliestBuildKey(const fs::path& file)
{
    const juce::File f(file.string());
    return std::to_string(f.getSize()) + " " + std::to_string(f.getLastModificationTime().toMilliseconds()) + " "
        + HexOf(file.filename().string());
}

/// How the build before read it: the first line "vyr-autoload 2", then the
/// lines of six words "done" or "pending", size, time, digest, hex name,
/// bank; "name digest" of each.
std::set<std::string> PreviousBuildEntries(const std::string& bytes)
{
    std::set<std::string> entries;
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || line != "vyr-autoload 2")
        return entries;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string one; words >> one;)
            w.push_back(one);
        if (w.size() == 6 && (w[0] == "done" || w[0] == "pending"))
            entries.insert(w[4] + " " + w[3]);
    }
    return entries;
}

// Files named unlike their banks were imported. The earlier builds, on the
// same folders (a host not yet updated, a downgrade), read the record this
// build wrote and find every one of them, so they import nothing again.
TEST_F(AutoloadRecordTest, TheEarlierBuildsFindTheirEntries)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"one.vyrbank2", "B1"}, {"two.vyrbank2", "Q000010"}, {"three.vyrbank2", "B1"}};
    for (const auto& [name, bank] : files)
        WriteRaw(folder / name, BankFile(bank + (name == "three.vyrbank2" ? "x" : "")));
    support->loadNewBanksIfNeeded();
    ASSERT_EQ(support->imported.size(), files.size());
    fs::remove(folder / "three.vyrbank2");  // a file that left: nothing the earlier builds need
    WriteRaw(folder / "four.vyrbank2", NoBankFile(4));
    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    ASSERT_EQ(next->messages.size(), 1u);

    const std::string bytes = ReadRaw(data / AutoloadRecord::kFileName);
    const std::set<std::string> keys = EarliestBuildKeys(bytes);
    const std::set<std::string> previous = PreviousBuildEntries(bytes);
    for (const char* name : {"one.vyrbank2", "two.vyrbank2", "four.vyrbank2"})
    {
        EXPECT_EQ(keys.count(EarliestBuildKey(folder / name)), 1u) << name << " for the earliest build";
        EXPECT_EQ(previous.count(HexOf(name) + " " + vyr::Sha256::of(ReadRaw(folder / name))), 1u)
            << name << " for the build before";
    }
}

// The record as the build before wrote it, and as the earliest build wrote
// it: this build imports nothing again, and writes the record anew in its
// own form.
TEST_F(AutoloadRecordTest, ARecordTheBuildBeforeWroteIsUnderstood)
{
    const fs::path one = folder / "one.vyrbank2";
    WriteRaw(one, BankFile("B1"));
    WriteRaw(folder / "bad.vyrbank2", NoBankFile(1));
    support->banks = {"B1"};
    const std::string digest = vyr::Sha256::of(ReadRaw(one));
    const std::string bad = vyr::Sha256::of(ReadRaw(folder / "bad.vyrbank2"));
    const auto version = [](const fs::path& file) {
        vyr::FileVersion v;
        vyr::regularFileVersion(file.c_str(), v);
        return std::to_string(v.size) + " " + std::to_string(v.modifiedMs());
    };
    // Exactly as that build's writer put it: a header and six words a line.
    WriteRaw(data / AutoloadRecord::kFileName,
             "vyr-autoload 2\ndone " + version(one) + " " + digest + " " + HexOf("one.vyrbank2") + " -\ndone "
                 + version(folder / "bad.vyrbank2") + " " + bad + " " + HexOf("bad.vyrbank2") + " -\n");
    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    EXPECT_EQ(next->imported, std::vector<std::string>());
    EXPECT_EQ(next->messages, std::vector<std::string>());
    EXPECT_EQ(EarliestBuildKeys(ReadRaw(data / AutoloadRecord::kFileName)).count(EarliestBuildKey(one)), 1u);
    EXPECT_EQ(LaterStarts(), std::vector<std::string>());
}

// ---- a full tree

/// Banks the tree holds at most.
constexpr int kFullTree = treedisk::kMaxTreeCount;
/// Files left in the autoload folder of a full tree.
constexpr int kFilesLeft = 100;
/// A later start with a full tree takes no longer than this (generous: a
/// look at each file; retrying them took seconds).
constexpr double kLookBound = 1.0;

// The tree holds 999 banks, its most, and 100 bank files wait in the
// autoload folder. The first start tells the user once (one message, one
// log line a file); the second costs a look only: no hold of the data
// folder, nothing logged. Once a bank is deleted, a start imports one file.
TEST_F(AutoloadRecordTest, AFullTreeIsToldOnceAndCostsLaterStartsALook)
{
    for (int i = 0; i < kFullTree; ++i)
        WriteRaw(BankDir(i) / "NomPreset", "Full" + std::to_string(i));
    for (int n = 0; n < kFilesLeft; ++n)
        WriteRaw(folder / ("left-" + std::to_string(n) + ".vyrbank2"), BankFile("Left" + std::to_string(n)));
    LogCapture log;
    double took[2] = {};
    for (int start = 0; start < 2; ++start)
    {
        std::unique_ptr<FakeSupport> next = NextStart();
        const auto begin = std::chrono::steady_clock::now();
        next->loadNewBanksIfNeeded();
        took[start] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(next->imported, std::vector<std::string>());
        EXPECT_EQ(next->messages.size(), start == 0 ? 1u : 0u) << "start " << start;
        EXPECT_EQ(next->holds, start == 0 ? 1 : 0) << "start " << start;
        EXPECT_EQ(log.count("was not imported"), kFilesLeft) << "start " << start;
        // Kept until an editor showed it: this start may have had none.
        const std::vector<AutoloadNotice> kept = autoloadnotices::List(specific.get());
        ASSERT_EQ(kept.size(), 1u) << "start " << start;
        EXPECT_NE(kept[0].text.find("left-0.vyrbank2"), std::string::npos) << kept[0].text;
    }
    std::cout << "[ full tree, " << kFilesLeft << " files left ] first start " << took[0] << " s, second " << took[1]
              << " s\n";
    EXPECT_LT(took[1], kLookBound);

    fs::remove_all(BankDir(kFullTree - 1));
    std::unique_ptr<FakeSupport> roomy = NextStart();
    roomy->loadNewBanksIfNeeded();
    EXPECT_EQ(roomy->imported, std::vector<std::string>{"Left0"});
    EXPECT_EQ(roomy->messages.size(), 0u);
}

// A full tree and one file more than a step reads, whose bank is loaded:
// another process takes the data folder between the steps, so the pass ends
// there. It writes nothing into the data folder once it no longer holds it;
// the files its step recorded are told by the next start (though no file is
// new to it), all of them in its one message, and only once.
TEST_F(AutoloadRecordTest, AFullTreePassEndedBetweenStepsIsToldByTheNextStart)
{
    constexpr int kFiles = BankAutoLoader::kStepFiles;
    for (int i = 0; i < kFullTree; ++i)
        WriteRaw(BankDir(i) / "NomPreset", "Full" + std::to_string(i));
    for (int n = 0; n < kFiles; ++n)
        WriteRaw(folder / ("left-" + std::to_string(n) + ".vyrbank2"), BankFile("Left" + std::to_string(n)));
    WriteRaw(folder / "zz.vyrbank2", BankFile("Full0"));  // last in order, its bank loaded
    const auto nextStart = [&] {
        std::unique_ptr<FakeSupport> next = NextStart();
        next->banks.insert("zz");
        return next;
    };
    const fs::path notices = data / autoloadnotices::kFolderName;
    const auto listing = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(notices, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::unique_ptr<FakeSupport> first = nextStart();
    std::vector<std::string> noticesAtRefusal;
    std::string recordAtRefusal;
    first->onHold = [&] {
        if (first->holds == 1)
            return true;
        noticesAtRefusal = listing();
        recordAtRefusal = ReadRaw(data / AutoloadRecord::kFileName);
        return false;
    };
    first->loadNewBanksIfNeeded();
    ASSERT_EQ(first->holds, 2) << "the pass did not end a step";
    EXPECT_EQ(listing(), noticesAtRefusal) << "notices written without the data folder";
    EXPECT_EQ(ReadRaw(data / AutoloadRecord::kFileName), recordAtRefusal) << "record written without the data folder";

    std::unique_ptr<FakeSupport> next = nextStart();
    next->loadNewBanksIfNeeded();
    EXPECT_EQ(next->imported, std::vector<std::string>());
    ASSERT_EQ(next->messages.size(), 1u);
    const std::vector<AutoloadNotice> kept = autoloadnotices::List(specific.get());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].text.find("and " + std::to_string(kFiles - 10) + " more"), std::string::npos) << kept[0].text;
    std::unique_ptr<FakeSupport> third = nextStart();
    third->loadNewBanksIfNeeded();
    EXPECT_EQ(third->messages.size(), 0u) << "told again";
    EXPECT_EQ(third->holds, 0) << "a later start took the data folder";
}
}  // namespace
