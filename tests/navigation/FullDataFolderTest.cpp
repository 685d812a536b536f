// Starts of the instrument module, through its entry point as a host makes
// them, on a data folder whose disk is (nearly) full: a small disk of the
// test's own (FullDisk.h), each start in a process of its own with its log
// (JUCE's, on the standard error) kept in a file beside the disk. What a
// start cannot write it tells in the log, naming the file and the full
// disk, and it leaves the disk holding what it held before.
#include "NavFixture.h"

#include "AutoloadNotices.h"
#include "AutoloadRecord.h"
#include "ChildStatus.h"
#include "FixedPaths.h"
#include "FullDisk.h"
#include "PluginHost.h"
#include "TreeDisk.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;

/// The disk of each row: room for the tree and a part of the large bank.
constexpr std::size_t kDiskSize = std::size_t{24} << 20;
/// The large bank file: 4 sub-banks of 250 presets (some 2,000 pages).
constexpr int kLargeSubBanks = 4;
constexpr int kLargePresets = 250;
/// Pages free when the large bank arrives: room for a part of it.
constexpr long kRoomForAPart = 300;
/// The copy a start is killed in holds this many pages at least.
constexpr long kPagesBeforeTheKill = 200;
/// How long one start may take on a busy machine, and the pace of looks.
constexpr auto kStartLimit = std::chrono::seconds(120);
constexpr auto kStartPoll = std::chrono::milliseconds(10);
const char* const kFullDiskWords = "disk is full";
const char* const kAutoloadFolder = "/Library/Preferences/vyr7391v2/autoload/";

/// What a child saw, in memory it shares with the test.
struct Seen
{
    long freeBefore = -1;
    long freeAfter = -1;
    long freeLater = -1;    ///< after a second start on the same disk
    int told = 0;           ///< the start's log named the file and the full disk
    int toldLater = 0;      ///< so did the second start's
    int prefsTold = 0;      ///< the preferences' failed save named the full disk
    int copies = 0;         ///< imports' temporary folders left in save/
    int pending = 0;        ///< the record holds a pending import
    int banksWithRoom = 0;  ///< banks after later starts with room
    int banksAgain = 0;     ///< after one more start
    char log[512] = {};     ///< the first start's log lines about the file
    char stopped[160] = {};
};

class FullDataFolder : public NavFixture
{
protected:
    fs::path autoload() const { return vyr::fixedPath(kAutoloadFolder); }
    fs::path logFile() const { return data.parent_path() / "start.log"; }
    fs::path filler() const { return data / ".filler"; }

    /// Runs a start of the module in a process of its own, its log in
    /// logFile(); with `kill`, the start is killed once it holds the pages
    /// `kill` says (true when it was). True when it ended (or was killed).
    bool start(const std::function<bool()>& kill = {})
    {
        const pid_t child = fork();
        if (child == 0)
        {
            const int fd = ::open(logFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                std::_Exit(2);
            std::string error;
            std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
            const bool loaded = plugin != nullptr;
            plugin.reset();
            std::fflush(nullptr);
            std::_Exit(loaded ? 0 : 3);
        }
        if (child < 0)
            return false;
        bool killed = false;
        if (kill)
        {
            killed = eventually([&] {
                         int status = 0;
                         return kill() || ::waitpid(child, &status, WNOHANG) == child;
                     })
                && kill();
            if (killed)
                ::kill(child, SIGKILL);
        }
        // A start that hangs is killed and counts as failed.
        const int status = vyrtest::waitForChild(child, kStartLimit, kStartPoll);
        return kill ? killed : status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    /// The lines of the last start's log that name `file`.
    std::string linesNaming(const std::string& file) const
    {
        std::istringstream in(readRaw(logFile()));
        std::string line, lines;
        while (std::getline(in, line))
            if (line.find(file) != std::string::npos)
                lines += line + "\n";
        return lines;
    }

    bool toldFull(const std::string& file) const
    {
        std::istringstream in(linesNaming(file));
        std::string line;
        while (std::getline(in, line))
            if (line.find(kFullDiskWords) != std::string::npos)
                return true;
        return false;
    }

    int copies() const
    {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(data / "save"))
            n += treedisk::IsAutoloadFolder(entry.path().filename().c_str()) ? 1 : 0;
        return n;
    }

    int banks() const
    {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(data / "save"))
            n += entry.path().filename().string().rfind("P", 0) == 0 ? 1 : 0;
        return n;
    }

    /// A start in a row's child: false, with `which` as the reason the row
    /// stopped, when the module did not load and close as a host's would.
    bool started(Seen* seen, const char* which)
    {
        if (start())
            return true;
        std::snprintf(seen->stopped, sizeof seen->stopped, "%s did not load and close the module", which);
        return false;
    }

    /// The tree and a small bank imported with room, so the record is there.
    bool prepare(Seen* seen)
    {
        fs::remove_all(autoload());
        fs::create_directories(autoload());
        fs::create_directories(data / "save");
        makeTree({{"Alpha", {{"Keys", {"P0"}}}}});
        writeRaw(autoload() / "Small.vyrbank2", bankFileBytes("Small", 1, 1));
        if (!start() || banks() != 2)
        {
            std::strncpy(seen->stopped, "the start with room failed", sizeof seen->stopped - 1);
            return false;
        }
        return true;
    }

    static void keepLog(Seen* seen, const std::string& lines)
    {
        std::strncpy(seen->log, lines.c_str(), sizeof seen->log - 1);
    }

    /// Runs `body` in a child on a disk of its own; the seen outcome.
    Seen inChild(const std::function<int(Seen*)>& body)
    {
        auto* shared =
            static_cast<Seen*>(mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        if (shared == MAP_FAILED)
        {
            ADD_FAILURE() << "no shared memory";
            return {};
        }
        new (shared) Seen();
        const int status = fulldisk::InChild(data, kDiskSize, [&] { return body(shared); });
        const Seen seen = *shared;
        munmap(shared, sizeof(Seen));
        EXPECT_NE(status, fulldisk::kNoDisk) << "no disk of the test's own (mount namespace)";
        EXPECT_EQ(status, 0) << seen.stopped;
        fs::remove_all(autoload());
        fs::remove(logFile());
        return seen;
    }
};

// A large bank file arrives with room for a part of it: the start's log
// names the file and the full disk, no part of the copy stays in save/, the
// record holds no pending import and the disk has the room it had; a later
// start on the same disk does and tells the same. Once room comes back the
// bank comes in, once.
TEST_F(FullDataFolder, ALargeBankThatDoesNotFitIsToldAndLeavesNothing)
{
    PluginSpecific product(PluginSpecific::kProductName, PluginSpecific::kShortName);
    product.FillProductValues();
    const Seen seen = inChild([&](Seen* out) {
        if (!prepare(out))
            return 1;
        writeRaw(autoload() / "Large.vyrbank2", bankFileBytes("Large", kLargeSubBanks, kLargePresets));
        if (!fulldisk::LeaveFree(filler(), kRoomForAPart))
            return 2;
        out->freeBefore = fulldisk::FreePages(data);
        if (!started(out, "the start on the full disk"))
            return 4;
        out->freeAfter = fulldisk::FreePages(data);
        out->told = toldFull("Large.vyrbank2") ? 1 : 0;
        keepLog(out, linesNaming("Large.vyrbank2"));
        out->copies = copies();
        out->pending = AutoloadRecord(&product).HasPending() ? 1 : 0;
        if (!started(out, "the later start on the full disk"))
            return 4;
        out->freeLater = fulldisk::FreePages(data);
        out->toldLater = toldFull("Large.vyrbank2") ? 1 : 0;
        out->copies += copies();
        fs::remove(filler());
        if (!started(out, "the start with room back"))
            return 4;
        out->banksWithRoom = banks();
        if (!started(out, "the start after it"))
            return 4;
        out->banksAgain = banks();
        return 0;
    });
    std::cout << "[ full disk ] large bank, " << seen.freeBefore << " pages free before, " << seen.freeAfter
              << " after, " << seen.freeLater << " after a later start; told " << seen.told << "/" << seen.toldLater
              << ", " << seen.copies << " copies left, pending " << seen.pending << "; banks with room "
              << seen.banksWithRoom << ", then " << seen.banksAgain << "\n"
              << seen.log << std::flush;
    EXPECT_EQ(seen.told, 1) << seen.log;
    EXPECT_EQ(seen.toldLater, 1);
    EXPECT_EQ(seen.copies, 0);
    EXPECT_EQ(seen.pending, 0);
    EXPECT_EQ(seen.freeAfter, seen.freeBefore);
    EXPECT_EQ(seen.freeLater, seen.freeBefore);
    EXPECT_EQ(seen.banksWithRoom, 3);  // Alpha, Small, Large
    EXPECT_EQ(seen.banksAgain, 3);
}

// A start killed while it copies a large bank leaves what the next start
// removes first: with no page free besides, that start removes the copy,
// tells the full disk, and the disk has the room it had before the killed
// start.
TEST_F(FullDataFolder, AnImportKilledMidwayIsRemovedFirstByTheNextStart)
{
    PluginSpecific product(PluginSpecific::kProductName, PluginSpecific::kShortName);
    product.FillProductValues();
    const Seen seen = inChild([&](Seen* out) {
        if (!prepare(out))
            return 1;
        writeRaw(autoload() / "Large.vyrbank2", bankFileBytes("Large", kLargeSubBanks, kLargePresets));
        const long freeBeforeKill = fulldisk::FreePages(data);
        if (!start([&] { return fulldisk::FreePages(data) <= freeBeforeKill - kPagesBeforeTheKill; }))
        {
            std::strncpy(out->stopped, "the import ended before the kill", sizeof out->stopped - 1);
            return 1;
        }
        if (!fulldisk::LeaveFree(filler(), 0))
            return 2;
        const long fillerPages = static_cast<long>(fs::file_size(filler()) / fulldisk::kPage);
        out->freeBefore = freeBeforeKill - fillerPages;
        if (!started(out, "the start after the kill"))
            return 4;
        out->freeAfter = fulldisk::FreePages(data);
        out->told = toldFull("Large.vyrbank2") ? 1 : 0;
        keepLog(out, linesNaming("Large.vyrbank2"));
        out->copies = copies();
        out->pending = AutoloadRecord(&product).HasPending() ? 1 : 0;
        fs::remove(filler());
        if (!started(out, "the start with room back"))
            return 4;
        out->banksWithRoom = banks();
        return 0;
    });
    std::cout << "[ full disk ] killed import, " << seen.freeBefore << " pages free before the kill, " << seen.freeAfter
              << " after the next start; told " << seen.told << ", " << seen.copies << " copies left, pending "
              << seen.pending << "; banks with room " << seen.banksWithRoom << "\n"
              << seen.log << std::flush;
    EXPECT_EQ(seen.copies, 0);
    EXPECT_EQ(seen.pending, 0);
    EXPECT_EQ(seen.told, 1) << seen.log;
    EXPECT_EQ(seen.freeAfter, seen.freeBefore);
    EXPECT_EQ(seen.banksWithRoom, 3);
}

// A damaged bank file found by a start on a full data folder (0 or 1 page
// free), its first: that start tells it in its log, naming the full disk
// that keeps its notice out.
TEST_F(FullDataFolder, ADamagedBankFileIsToldOnAFullDisk)
{
    for (const long free : {0L, 1L})
    {
        SCOPED_TRACE(std::to_string(free) + " pages free");
        const Seen seen = inChild([&](Seen* out) {
            fs::create_directories(autoload());
            fs::create_directories(data / "save");
            makeTree({{"Alpha", {{"Keys", {"P0"}}}}});
            const std::string damaged = std::string("VYR7") + '\0' + '\4' + "0000" + "JUNK" + '\0' + '\1' + "x";
            writeRaw(autoload() / "Damaged.vyrbank2", damaged);
            if (!fulldisk::LeaveFree(filler(), free))
                return 2;
            if (!started(out, "the start on the full disk"))
                return 4;
            out->told = toldFull("Damaged.vyrbank2") ? 1 : 0;
            // The preferences the start writes do not fit either.
            out->prefsTold = toldFull("Cannot save preferences file") ? 1 : 0;
            keepLog(out, linesNaming("Damaged.vyrbank2") + linesNaming("Cannot save preferences file"));
            return 0;
        });
        std::cout << "[ full disk ] damaged bank file, " << free << " pages free: told " << seen.told
                  << ", the preferences' save " << seen.prefsTold << "\n"
                  << seen.log << std::flush;
        EXPECT_EQ(seen.told, 1);
        EXPECT_EQ(seen.prefsTold, 1);
    }
}
}  // namespace
