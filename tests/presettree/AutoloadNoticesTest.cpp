// The messages of the autoload pass kept in the data folder until the user
// answered them: a damaged bank file leaves one that later starts still
// find after the record marked the file done, and that goes once told; the
// notice files are read as untrusted (damaged or foreign ones are left out,
// a name that is no digest is never removed through), their number is
// capped, a cut write's temporary is swept, and a disk with no room for one
// still lets the pass tell the message and record the file.
#include "../common/LeftTemporaries.h"
#include "AutoloadFixture.h"
#include "AutoloadRecord.h"
#include "FileFaults.h"
#include "HexText.h"
#include "Sha256.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace treetest;

namespace {
const char* const kNoticeNotKept = "its message could not be kept";

class AutoloadNotices : public AutoloaderTest
{
protected:
    fs::path Notices() const { return data / autoloadnotices::kFolderName; }

    static std::string Key(char digit) { return std::string(64, digit); }

    /// Fills the folder with kMaxNotices notices: a pass keeps no more.
    void FillToTheBound() const
    {
        const std::string text = autoloadnotices::Format({Key('0'), "Old.vyrbank2", "Import failed", "t"});
        fs::create_directories(Notices());
        for (int n = 0; n < autoloadnotices::kMaxNotices; ++n)
        {
            char name[65];
            std::snprintf(name, sizeof name, "%064x", n);
            WriteRaw(Notices() / name, text);
        }
    }

    /// Writes `count` damaged bank files named stem0000... into the autoload folder.
    void WriteDamaged(const std::string& stem, int count) const
    {
        for (int n = 0; n < count; ++n)
        {
            char name[64];
            std::snprintf(name, sizeof name, "%s%04d.vyrbank2", stem.c_str(), n);
            WriteRaw(folder / name, Record("VYR7", "0000") + Record("JUNK", name));
        }
    }

    /// The count files in the folder, and the files their counts add up to.
    std::size_t CountFiles() const
    {
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(Notices()))
            files += entry.path().filename().string().rfind("count-", 0) == 0 ? 1 : 0;
        return files;
    }
    std::size_t Counted() const
    {
        std::size_t counted = 0;
        for (const AutoloadNotice& count : autoloadnotices::Counts(specific.get()))
            counted += count.loggedOnly;
        return counted;
    }

    /// The file names of the notices kept, in the order listed.
    std::vector<std::string> Kept() const
    {
        std::vector<std::string> files;
        for (const AutoloadNotice& notice : autoloadnotices::List(specific.get()))
            files.push_back(notice.file);
        return files;
    }
};

TEST_F(AutoloadNotices, ADamagedFilesNoticeOutlivesThePassUntilTold)
{
    WriteRaw(folder / "Zeta.vyrbank2", Record("VYR7", "0000") + Record("JUNK", "z"));
    WriteRaw(folder / "Alpha.vyrbank2", Corrupted());
    WriteRaw(folder / "Good.vyrbank2", BankFile("Good"));
    const fs::path cut = Notices() / ("." + Key('9') + ".part");  // a kill cut a notice's write
    WriteRaw(cut, "vyr-autoload-notice 1\n");
    support->loadNewBanksIfNeeded();
    EXPECT_FALSE(fs::exists(cut)) << "a cut write's temporary was left";
    EXPECT_EQ(support->messages, (std::vector<std::string>{"Import failed", "Import failed"}));

    const std::vector<AutoloadNotice> kept = autoloadnotices::List(specific.get());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].file, "Alpha.vyrbank2");
    EXPECT_EQ(kept[0].title, "Import failed");
    EXPECT_EQ(kept[0].text, "Your file seems to be corrupted !");
    EXPECT_EQ(kept[1].file, "Zeta.vyrbank2");

    // A later start's pass is done with the files; the notices stay.
    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    EXPECT_TRUE(next->messages.empty());
    EXPECT_EQ(Kept(), (std::vector<std::string>{"Alpha.vyrbank2", "Zeta.vyrbank2"}));

    autoloadnotices::Told(specific.get(), kept[0].key);
    EXPECT_EQ(Kept(), std::vector<std::string>{"Zeta.vyrbank2"});
}

TEST_F(AutoloadNotices, DamagedOrForeignNoticeFilesAreLeftOut)
{
    const AutoloadNotice good{Key('a'), "Good.vyrbank2", "Import failed", "Line one\nline two, \xc3\xa9t\xc3\xa9"};
    ASSERT_EQ(autoloadnotices::Keep(specific.get(), good), 0);
    const std::string text = autoloadnotices::Format(good);
    const std::string header = text.substr(0, text.find('\n') + 1);
    struct Case
    {
        const char* label;
        std::string name;
        std::string bytes;
    } const cases[] = {
        {"a name that is no digest", "notes.txt", text},
        {"a digest in capitals", std::string(64, 'B'), text},
        {"another header", Key('c'), "vyr-autoload-notice 9\n" + text.substr(header.size())},
        {"a line short", Key('d'), text.substr(0, text.rfind('\n', text.size() - 2) + 1)},
        {"a line more", Key('e'), text + "00\n"},
        {"odd hex", Key('f'), header + "abc\n61\n62\n"},
        {"no hex", Key('1'), header + "zz\n61\n62\n"},
        {"no file name", Key('2'), header + "\n61\n62\n"},
        {"no title", Key('3'), header + "61\n\n62\n"},
        {"empty", Key('4'), ""},
        {"too large", Key('5'), std::string(autoloadnotices::kMaxNoticeBytes + 1, '6')},
    };
    for (const Case& c : cases)
        WriteRaw(Notices() / c.name, c.bytes);
    fs::create_directories(Notices() / Key('7'));

    const std::vector<AutoloadNotice> kept = autoloadnotices::List(specific.get());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].key, good.key);
    EXPECT_EQ(kept[0].file, good.file);
    EXPECT_EQ(kept[0].title, good.title);
    EXPECT_EQ(kept[0].text, good.text);

    // Told never names anything but a notice.
    WriteRaw(data / "keep.me", "x");
    autoloadnotices::Told(specific.get(), "../keep.me");
    autoloadnotices::Told(specific.get(), "notes.txt");
    EXPECT_TRUE(fs::exists(data / "keep.me"));
    EXPECT_TRUE(fs::exists(Notices() / "notes.txt"));
}

TEST_F(AutoloadNotices, AtTheCapOnlyANoticeKeptBeforeIsWrittenAgain)
{
    FillToTheBound();
    EXPECT_NE(autoloadnotices::Keep(specific.get(), {Key('f'), "New.vyrbank2", "Import failed", "t"}), 0);
    EXPECT_FALSE(fs::exists(Notices() / Key('f')));
    EXPECT_EQ(autoloadnotices::Keep(specific.get(), {Key('0'), "Again.vyrbank2", "Import failed", "t"}), 0);
    EXPECT_EQ(autoloadnotices::List(specific.get()).size(), static_cast<std::size_t>(autoloadnotices::kMaxNotices));
}

// Past the bound of kept notices, the log names the bound, not the disk.
TEST_F(AutoloadNotices, PastTheBoundTheLogSaysSo)
{
    FillToTheBound();
    WriteRaw(folder / "Bad.vyrbank2", Corrupted());
    LogCapture log;
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(support->messages, std::vector<std::string>{"Import failed"});
    EXPECT_EQ(log.count("keeps 4096 such messages at most, and that many wait to be shown"), 1);
    EXPECT_EQ(log.count("disk full"), 0);
    EXPECT_EQ(autoloadnotices::List(specific.get()).size(), static_cast<std::size_t>(autoloadnotices::kMaxNotices));
}

// A pass over many damaged files is killed half-way (a host's scan that
// timed out): what its steps recorded stays recorded, each such file with
// its notice on the disk; the next pass takes only the files not recorded,
// and every file ends with its notice, no temporary left.
TEST_F(AutoloadNotices, APassKilledHalfWayKeepsWhatItsStepsRecorded)
{
    constexpr int kFiles = 2 * BankAutoLoader::kStepFiles + 40;
    constexpr int kKilledAt = BankAutoLoader::kStepFiles + 60;  // the notice being written
    for (int n = 0; n < kFiles; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Bad%04d.vyrbank2", n);
        WriteRaw(folder / name, Record("VYR7", "0000") + Record("JUNK", name));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        static int countdown;
        static std::string under;
        countdown = kKilledAt;
        under = Notices().string();
        vyr::SetFileFaultHook(
            [](vyr::FileOp op, const char* path, void*) {
                if (op == vyr::FileOp::openWrite && std::string(path).rfind(under, 0) == 0 && countdown-- == 0)
                    ::raise(SIGKILL);
                return false;
            },
            nullptr);
        support->loadNewBanksIfNeeded();
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the pass was not killed";

    AutoloadRecord record(specific.get());
    int recorded = 0;
    for (const AutoloadRecord::Entry& entry : record.Entries())
    {
        ++recorded;
        EXPECT_TRUE(fs::exists(Notices() / entry.digest)) << entry.name << " recorded without its notice";
    }
    EXPECT_GE(recorded, BankAutoLoader::kStepFiles) << "the killed pass recorded nothing of its steps";

    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    EXPECT_EQ(static_cast<int>(next->messages.size()), kFiles - recorded) << "files taken again";
    EXPECT_EQ(static_cast<int>(Kept().size()), kFiles);
    EXPECT_EQ(vyrtest::leftTemporaries(data), std::vector<std::string>());
}

// Past the bound, a pass counts its files on top of an earlier pass's count.
// It is killed, or one of its file calls fails, at each of its file calls
// in turn; after the next start (its pass, then the box's reading) the
// counts add up to every file exactly once, with the files a failed pass
// could only tell in its own box, and one count file is left.
TEST_F(AutoloadNotices, APassCutAtAnyFileCallCountsEachFileOnce)
{
    constexpr int kEarlier = 20;
    constexpr int kLater = 12;
    struct Seen
    {
        int reached = 0;   ///< the cut came (else the pass had ended before that call)
        int passDone = 0;  ///< the pass ran to its end
        std::size_t hereOnly = 0;
    };
    auto* seen =
        static_cast<Seen*>(mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(seen, MAP_FAILED);
    FillToTheBound();
    int points = 0, wrong = 0;
    for (const bool kill : {true, false})
        for (int n = 0;; ++n)
        {
            SCOPED_TRACE(std::string(kill ? "killed" : "failed") + " at file call " + std::to_string(n));
            for (const auto& entry : fs::directory_iterator(Notices()))
                if (entry.path().filename().string().rfind("count-", 0) == 0)
                    fs::remove(entry.path());
            fs::remove(data / AutoloadRecord::kFileName);
            fs::remove_all(folder);
            WriteDamaged("Early", kEarlier);
            NextStart()->loadNewBanksIfNeeded();
            ASSERT_EQ(Counted(), static_cast<std::size_t>(kEarlier));
            WriteDamaged("Late", kLater);
            *seen = Seen();
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                static int countdown;
                static bool killHere;
                countdown = n;
                killHere = kill;
                vyr::SetFileFaultHook(
                    [](vyr::FileOp, const char*, void* context) {
                        if (countdown-- != 0)
                            return false;
                        static_cast<Seen*>(context)->reached = 1;
                        if (killHere)
                            ::raise(SIGKILL);
                        return true;
                    },
                    seen);
                std::unique_ptr<FakeSupport> cut = NextStart();
                cut->loadNewBanksIfNeeded();
                seen->hereOnly = cut->countedHereOnly;
                seen->passDone = 1;
                std::_Exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (!seen->reached)
                break;  // the pass made fewer file calls
            ++points;
            NextStart()->loadNewBanksIfNeeded();
            const std::size_t counted = Counted() + seen->hereOnly;
            EXPECT_EQ(counted, static_cast<std::size_t>(kEarlier + kLater))
                << "counted on disk " << Counted() << ", told by the cut pass only " << seen->hereOnly;
            EXPECT_EQ(CountFiles(), 1u);
            wrong += counted == static_cast<std::size_t>(kEarlier + kLater) && CountFiles() == 1 ? 0 : 1;
        }
    munmap(seen, sizeof(Seen));
    EXPECT_GT(points, 4);
    std::cout << "[ count cut points ] " << points << " tried, " << wrong << " left a count that is not exact\n";
}

// A count file of the build before (its count, title and text only) is
// added to and replaced like one of this build's.
TEST_F(AutoloadNotices, ACountOfTheBuildBeforeIsAddedTo)
{
    FillToTheBound();
    const std::string earlier = "vyr-autoload-count 1\n7\n" + hextext::Of("Import failed") + "\n"
        + hextext::Of("Your file seems to be corrupted !") + "\n";
    WriteRaw(Notices() / ("count-" + vyr::Sha256::of(earlier)), earlier);
    EXPECT_EQ(Counted(), 7u);
    for (int n = 0; n < 3; ++n)
        WriteRaw(folder / ("Late" + std::to_string(n) + ".vyrbank2"), Corrupted() + std::to_string(n));
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(Counted(), 10u);
    EXPECT_EQ(CountFiles(), 1u);
}

// Count files from elsewhere (copied in, written by hand) may name any
// count as replaced. A count goes only when one that names it counts every
// file it counts and more, under the same title and text (as a pass's new
// count does): whatever the names say, no file counted is lost, by a
// reader, by the box of a count told, or by the next pass's count.
struct NamedCount
{
    char name;  ///< the count file "count-" and 64 of this digit
    const char* title;
    std::string keys;      ///< one file key (64 of the digit) per digit
    std::string replaced;  ///< the counts it names as replaced
};

struct ReplacedCase
{
    const char* label;
    std::vector<NamedCount> counts;
    std::size_t counted;  ///< what a reader counts
    std::string left;     ///< the count files left after it
    std::size_t afterToldFirst;
};

void PrintTo(const ReplacedCase& c, std::ostream* os)
{
    *os << c.label;
}

class ReplacedCounts : public AutoloadNotices, public ::testing::WithParamInterface<ReplacedCase>
{
protected:
    static std::string CountName(char digit) { return "count-" + Key(digit); }

    void WriteCounts() const
    {
        fs::create_directories(Notices());
        for (const NamedCount& c : GetParam().counts)
        {
            std::string keys, replaced;
            for (const char k : c.keys)
                keys += (keys.empty() ? "" : " ") + Key(k);
            for (const char r : c.replaced)
                replaced += (replaced.empty() ? "" : " ") + CountName(r);
            WriteRaw(Notices() / CountName(c.name),
                     "vyr-autoload-count 2\n0\n" + hextext::Of(c.title) + "\n" + hextext::Of(kCorruptedText) + "\n"
                         + replaced + "\n" + keys + "\n");
        }
    }

    std::string Left() const
    {
        std::string left;
        for (const NamedCount& c : GetParam().counts)
            if (fs::exists(Notices() / CountName(c.name)))
                left += c.name;
        return left;
    }

    static constexpr const char* kCorruptedText = "Your file seems to be corrupted !";
};

TEST_P(ReplacedCounts, NoCountedFileIsLost)
{
    const ReplacedCase& c = GetParam();
    WriteCounts();
    EXPECT_EQ(Counted(), c.counted);
    EXPECT_EQ(Left(), c.left);
    autoloadnotices::Told(specific.get(), CountName(c.counts.front().name));
    EXPECT_EQ(Counted(), c.afterToldFirst) << "the box of the first count was answered";

    // A pass past the bound adds its file to the counts.
    for (const auto& entry : fs::directory_iterator(Notices()))
        fs::remove(entry.path());
    WriteCounts();
    FillToTheBound();
    WriteDamaged("Late", 1);
    support->loadNewBanksIfNeeded();
    EXPECT_EQ(Counted(), c.counted + 1) << "after a pass";
}

INSTANTIATE_TEST_SUITE_P(
    Foreign, ReplacedCounts,
    ::testing::Values(
        // A pass cut before it removed the count it replaced: the one left goes.
        ReplacedCase{"ACountACutPassReplaced",
                     {{'a', "Import failed", "123", "b"}, {'b', "Import failed", "12", ""}},
                     3,
                     "a",
                     0},
        ReplacedCase{"ACountOfAnotherTitle", {{'a', "Import failed", "12", "b"}, {'b', "Other", "3", ""}}, 3, "ab", 1},
        ReplacedCase{
            "ACountItDoesNotCount", {{'a', "Import failed", "12", "b"}, {'b', "Import failed", "3", ""}}, 3, "ab", 1},
        ReplacedCase{"TwoCountsNamingEachOther",
                     {{'a', "Import failed", "12", "b"}, {'b', "Import failed", "34", "a"}},
                     4,
                     "ab",
                     2}),
    [](const auto& param) { return std::string(param.param.label); });

// No room for the notice: the pass still tells the message, says in the log
// that it could not be kept, and records the file as done.
TEST_F(AutoloadNotices, ADiskWithNoRoomForTheNoticeStillTellsAndRecords)
{
    struct Fault
    {
        std::string under;
    } fault{Notices().string()};
    WriteRaw(folder / "Bad.vyrbank2", Corrupted());
    LogCapture log;
    vyr::SetFileFaultHook(
        [](vyr::FileOp op, const char* path, void* context) {
            const auto* f = static_cast<const Fault*>(context);
            return (op == vyr::FileOp::write || op == vyr::FileOp::makeFolder)
                && std::string(path).rfind(f->under, 0) == 0;
        },
        &fault);
    support->loadNewBanksIfNeeded();
    vyr::SetFileFaultHook(nullptr, nullptr);
    EXPECT_EQ(support->messages, std::vector<std::string>{"Import failed"});
    EXPECT_EQ(log.count(kNoticeNotKept), 1);
    EXPECT_TRUE(Kept().empty());
    std::unique_ptr<FakeSupport> next = NextStart();
    next->loadNewBanksIfNeeded();
    EXPECT_TRUE(next->messages.empty()) << "the file was not recorded";
}
}  // namespace
