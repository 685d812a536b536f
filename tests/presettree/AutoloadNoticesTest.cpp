// The messages of the autoload pass kept in the data folder until the user
// answered them: a damaged bank file leaves one that later starts still
// find after the record marked the file done, and that goes once told; the
// notice files are read as untrusted (damaged or foreign ones are left out,
// a name that is no digest is never removed through), their number is
// capped, a cut write's temporary is swept, and a disk with no room for one
// still lets the pass tell the message and record the file.
#include "../common/LeftTemporaries.h"
#include "AutoloadFixture.h"
#include "FileFaults.h"

#include <csignal>
#include <cstdio>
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
    const std::string text = autoloadnotices::Format({Key('0'), "Old.vyrbank2", "Import failed", "t"});
    fs::create_directories(Notices());
    for (int n = 0; n < autoloadnotices::kMaxNotices; ++n)
    {
        char name[65];
        std::snprintf(name, sizeof name, "%064x", n);
        WriteRaw(Notices() / name, text);
    }
    EXPECT_NE(autoloadnotices::Keep(specific.get(), {Key('f'), "New.vyrbank2", "Import failed", "t"}), 0);
    EXPECT_FALSE(fs::exists(Notices() / Key('f')));
    EXPECT_EQ(autoloadnotices::Keep(specific.get(), {Key('0'), "Again.vyrbank2", "Import failed", "t"}), 0);
    EXPECT_EQ(autoloadnotices::List(specific.get()).size(), static_cast<std::size_t>(autoloadnotices::kMaxNotices));
}

// Past the bound of kept notices, the log names the bound, not the disk.
TEST_F(AutoloadNotices, PastTheBoundTheLogSaysSo)
{
    const std::string text = autoloadnotices::Format({Key('0'), "Old.vyrbank2", "Import failed", "t"});
    fs::create_directories(Notices());
    for (int n = 0; n < autoloadnotices::kMaxNotices; ++n)
    {
        char name[65];
        std::snprintf(name, sizeof name, "%064x", n);
        WriteRaw(Notices() / name, text);
    }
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
