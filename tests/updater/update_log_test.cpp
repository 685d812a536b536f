// The update log as written by real runs of the updater's set-up (the probe
// program), so that "a second run" is a second process.
#include <gtest/gtest.h>

#include "Eventually.h"
#include "FlockFault.h"
#include "FullDisk.h"
#include "Log.h"
#include "NumberedRecords.h"
#include "Unprivileged.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {
// Each test runs the probe with its own home folder.
class UpdateLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedHome = std::getenv("HOME");
        home = fs::path(std::getenv("VYR7391_ROOT"))
            / ("log-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        logDir = home / "updatemanager" / "logs";
    }
    void TearDown() override { setenv("HOME", savedHome.c_str(), 1); }

    // `prefix` runs before the probe (e.g. Unprivileged.h's); `output`, when
    // given, names the files that take its standard output and error. A
    // probe still running at the deadline of Eventually.h is killed (-1).
    static int runProbe(const std::vector<std::string>& args, const fs::path& workingFolder = {},
                        const std::vector<std::string>& prefix = {}, const fs::path& output = {})
    {
        std::vector<char*> argv;
        std::vector<std::string> copies = prefix;
        copies.push_back(UPDATE_LOG_PROBE);
        copies.insert(copies.end(), args.begin(), args.end());
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        const std::string out = output.string() + ".out";
        const std::string err = output.string() + ".err";
        if (!output.empty())
        {
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        // A run that hangs (in opening its log, say) fails the test.
        int status = 0;
        if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Log file number -> content (of the regular files: a FIFO a test
    // planted is not read).
    std::map<int, std::string> logFiles() const
    {
        std::map<int, std::string> files;
        const std::regex name(R"(updatemanager_(\d+)\.log)");
        for (const auto& entry : fs::directory_iterator(logDir))
        {
            std::smatch m;
            const std::string file = entry.path().filename().string();
            if (!std::regex_match(file, m, name) || !entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            files[std::stoi(m[1])] = text.str();
        }
        return files;
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    std::string savedHome;
    fs::path home;
    fs::path logDir;
};

// A disk of a few pages, which the opening records fill.
constexpr std::size_t kSmallDisk = 16384;

const std::regex kLine(R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6})\]: (.{13}) <([a-z]+)> (.*)$)");
}  // namespace

TEST_F(UpdateLog, EveryChannelWritesItsPaddedLineAtInfoAndAbove)
{
    const std::map<std::string, std::string> channelTexts = {
        {"internet", "| internet | "}, {"resources", "| resource | "}, {"local", "| local    | "},
        {"app", "| app      | "},      {"user", "| user     | "},      {"download", "| download | "},
        {"install", "| install  | "}};
    const char* severities[] = {"trace", "debug", "info", "warning", "error", "fatal"};
    std::vector<std::string> args;
    for (const auto& [channel, text] : channelTexts)
        for (const char* severity : severities)
        {
            args.push_back(channel);
            args.push_back(severity);
            args.push_back("m " + channel + " " + severity);
        }
    ASSERT_EQ(runProbe(args), 0);

    const auto files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> written = lines(files.begin()->second);
    ASSERT_EQ(written.size(), 3u + 7u * 4u);

    std::smatch m;
    const std::string opening[] = {"======================================", "=     UPDATE MANAGER LOG INIT        ="};
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(std::regex_match(written[i], m, kLine)) << written[i];
        EXPECT_EQ(m[2], "| app      | ");
        EXPECT_EQ(m[3], "info");
        EXPECT_EQ(m[4], opening[i]);
    }
    ASSERT_TRUE(std::regex_match(written[2], m, kLine)) << written[2];
    EXPECT_EQ(m[4], "Current directory: \"" + fs::current_path().string() + "\"");

    size_t next = 3;
    for (const auto& [channel, text] : channelTexts)
        for (const char* severity : {"info", "warning", "error", "fatal"})
        {
            SCOPED_TRACE(channel + " " + severity);
            ASSERT_LT(next, written.size());
            const std::string& line = written[next++];
            ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
            EXPECT_EQ(m[2], text);
            EXPECT_EQ(m[3], severity);
            EXPECT_EQ(m[4], "m " + channel + " " + severity);
            EXPECT_NE(line.find("]: " + text + " <" + severity + "> "), std::string::npos);
        }
    EXPECT_EQ(files.begin()->second.find("trace"), std::string::npos);
    EXPECT_EQ(files.begin()->second.find("debug"), std::string::npos);
}

// Addresses and authorization headers reach the file without their
// passwords, whatever channel writes them; every other text, the current
// folder's line among it, is written exactly as it was given.
TEST_F(UpdateLog, NoRecordShowsAPasswordAndOtherTextStaysExact)
{
    const fs::path folder = home / "v1:2@3";
    fs::create_directories(folder);
    ASSERT_EQ(runProbe({"internet", "info", "URI: http://joe:s3cret@h.example/a.dmg\nURI UserInfo: joe", "internet",
                        "warning", "Authorization: Basic am9lOnMzY3JldA==", "internet", "info",
                        "proxy-authorization: Basic am9lOnMzY3JldA==", "app", "info",
                        "\tInstaller URL:           http://kim:it's3cret@h.example/a.dmg", "download", "error",
                        "Error occurred while downloading http://joe:s3cret@h.example/a.dmg to \"/d/a:b@c.dmg\"",
                        "install", "info", "Failed authorization: retrying later"},
                       folder),
              0);
    const auto files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string& text = files.begin()->second;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("am9lOnMzY3JldA"), std::string::npos) << text;
    EXPECT_NE(text.find("> URI: http://joe@h.example/a.dmg\nURI UserInfo: joe\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> Authorization: Basic <hidden>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> proxy-authorization: Basic <hidden>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> \tInstaller URL:           http://kim@h.example/a.dmg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("downloading http://joe@h.example/a.dmg to \"/d/a:b@c.dmg\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> Failed authorization: retrying later\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> Current directory: \"" + folder.string() + "\"\n"), std::string::npos) << text;
}

// Control characters other than line feeds and tabs are written as escapes,
// so no record can move the terminal or rewrite its own line.
TEST_F(UpdateLog, ControlCharactersAreEscaped)
{
    ASSERT_EQ(runProbe({"app", "info", "a\rb\x1b[2Jc\x7f\td"}), 0);
    const auto files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files.begin()->second.find("> a\\rb\\x1B[2Jc\\x7F\td\n"), std::string::npos) << files.begin()->second;
}

// A text from outside stays on its line and shows no secret, also one that
// a line break inside it would hide from the filter of the whole record.
TEST(UpdateLogField, HidesSecretsLineByLineThenEscapes)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Product", "Product"},
        {"x\nauthorization: xyzsecret", "x\\nauthorization: <hidden>"},
        {"reply\r\nProxy-Authorization: xyzsecret\nnext", "reply\\r\\nProxy-Authorization: <hidden>\\nnext"},
        {"a\rb\x1b[2Jc\x7f\td", "a\\rb\\x1B[2Jc\\x7F\\td"},
        {"http://joe:xyzsecret@h/a.dmg", "http://joe@h/a.dmg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tembrix::UpdateManager::LogField(c.text), c.shown);
    }
}

// Every record is in the file as soon as it is written: a run that is killed
// keeps all it logged.
TEST_F(UpdateLog, KilledRunKeepsEveryRecord)
{
    std::vector<char*> argv;
    std::vector<std::string> args = {UPDATE_LOG_PROBE, "hold", "app", "info", "before the kill"};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    const bool written = eventually([&] {
        if (fs::exists(logDir))
            for (const auto& [number, text] : logFiles())
                if (text.find("before the kill\n") != std::string::npos)
                    return true;
        return false;
    });
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(written);
}

// A second run starts a new file numbered after the highest one present.
TEST_F(UpdateLog, EachRunWritesANewFileAfterTheHighestNumber)
{
    fs::create_directories(logDir);
    std::ofstream(logDir / "updatemanager_5.log") << "old\n";
    ASSERT_EQ(runProbe({"app", "info", "first run"}), 0);
    ASSERT_EQ(runProbe({"app", "info", "second run"}), 0);
    const auto files = logFiles();
    ASSERT_EQ(files.count(6), 1u);
    ASSERT_EQ(files.count(7), 1u);
    EXPECT_EQ(files.at(5), "old\n");
    EXPECT_NE(files.at(6).find("first run"), std::string::npos);
    EXPECT_EQ(files.at(6).find("second run"), std::string::npos);
    EXPECT_NE(files.at(7).find("second run"), std::string::npos);
}

// At 2 MiB a new file is started; the finished files may total 256 KiB, so
// the big finished file leaves no older one beside it.
TEST_F(UpdateLog, FullFileRotatesAndOlderFilesAreCollected)
{
    ASSERT_EQ(runProbe({"app", "info", "small run"}), 0);
    ASSERT_EQ(runProbe({"fill", "2200000"}), 0);
    // Run 2 filled file 1 to 2 MiB and went on in file 2; collecting the
    // big file removed file 0, and collecting file 2 at the end of the run
    // removed file 1, the newest finished file staying.
    const auto files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.begin()->first, 2);
    const std::string& last = files.begin()->second;
    EXPECT_GT(last.size(), 100000u);
    EXPECT_LT(last.size(), 2097152u);
    EXPECT_EQ(last.find("small run"), std::string::npos);
    EXPECT_EQ(last.find("UPDATE MANAGER LOG INIT"), std::string::npos);
}

// A log folder the run cannot make or write, or one that is a link, and a log
// file that is no regular file (never opened through a link nor waited for)
// or that a full disk cannot take, send every record to standard error (the
// set-up's own too) and make the set-up say which folder or file and why; a
// link's target is never written, a FIFO's reader gets nothing. The folders
// are unwritable for root too (a home that is a file) or the probe runs
// without root's rights (Unprivileged.h); the full disk is the probe's own
// (FullDisk.h).
TEST_F(UpdateLog, UnusableLogFolderSendsTheRecordsToStandardError)
{
    using Prefix = std::function<std::vector<std::string>(const fs::path& home)>;
    const Prefix plain = [](const fs::path&) { return std::vector<std::string>{}; };
    const Prefix withoutRoot = [](const fs::path&) { return unprivileged::Prefix(); };
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& home)> plant;
        Prefix prefix;
        const char* problem;
    };
    const fs::path elsewhere = fs::path(std::getenv("VYR7391_ROOT")) / "log-elsewhere";
    const auto logs = [](const fs::path& home) {
        fs::create_directories(home / "updatemanager" / "logs");
        return home / "updatemanager" / "logs";
    };
    // The read end of a FIFO a case planted, held open while the probe runs.
    int reader = -1;
    const Case cases[] = {
        {"a home that is a file",
         [](const fs::path& home) {
             fs::remove_all(home);
             std::ofstream(home) << "x";
         },
         plain, "the folder ~/updatemanager cannot be made (Not a directory)."},
        {"a home the user may not write in", [](const fs::path& home) { unprivileged::MakeReadOnly(home); },
         withoutRoot, "the folder ~/updatemanager cannot be made (Permission denied)."},
        {"a log folder left by another user",
         [](const fs::path& home) {
             fs::create_directories(home / "updatemanager" / "logs");
             unprivileged::MakeReadOnly(home / "updatemanager" / "logs");
         },
         withoutRoot, "the folder ~/updatemanager/logs cannot be written (Permission denied)."},
        {"a log folder that is a link",
         [&elsewhere](const fs::path& home) {
             fs::create_directories(elsewhere);
             fs::create_directories(home / "updatemanager");
             fs::create_directory_symlink(elsewhere, home / "updatemanager" / "logs");
         },
         plain, "the folder ~/updatemanager/logs is a link: remove it."},
        {"a FIFO at the log file's name",
         [&](const fs::path& home) { mkfifo((logs(home) / "updatemanager_0.log").c_str(), 0600); }, plain,
         "the file ~/updatemanager/logs/updatemanager_0.log is a FIFO: remove it."},
        {"a FIFO with a reader at the log file's name",
         [&](const fs::path& home) {
             const fs::path fifo = logs(home) / "updatemanager_0.log";
             mkfifo(fifo.c_str(), 0600);
             reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
         },
         plain, "the file ~/updatemanager/logs/updatemanager_0.log is a FIFO: remove it."},
        {"a folder at the log file's name",
         [&](const fs::path& home) { fs::create_directories(logs(home) / "updatemanager_0.log"); }, plain,
         "the file ~/updatemanager/logs/updatemanager_0.log is a folder: remove it."},
        {"a dangling link at the next log file's name",
         [&](const fs::path& home) {
             std::ofstream(logs(home) / "updatemanager_0.log") << "old\n";
             fs::create_directories(elsewhere);
             fs::create_symlink(elsewhere / "victim.log", logs(home) / "updatemanager_1.log");
         },
         plain, "the file ~/updatemanager/logs/updatemanager_1.log is a link: remove it."},
        {"a log folder on a full disk", [&](const fs::path& home) { logs(home); },
         [](const fs::path& home) { return fulldisk::Prefix(home / "updatemanager" / "logs", kSmallDisk, kSmallDisk); },
         "the file ~/updatemanager/logs/updatemanager_0.log cannot be written (No space left on device)."},
    };
    unprivileged::OpenTheTestRoot();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        unprivileged::MakeWritableAgain(home);
        fs::remove_all(home);
        fs::create_directories(home);
        c.plant(home);
        const fs::path output = fs::path(std::getenv("VYR7391_ROOT")) / "probe";
        EXPECT_EQ(runProbe({"download", "info", "a record"}, {}, c.prefix(home), output), 0);
        if (reader >= 0)
        {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);
            ::close(reader);
            reader = -1;
        }
        std::ifstream out(output.string() + ".out");
        std::stringstream said;
        said << out.rdbuf();
        EXPECT_EQ(said.str(), "problem: The update log cannot be written: " + std::string(c.problem) + "\n");
        std::ifstream err(output.string() + ".err");
        std::stringstream records;
        records << err.rdbuf();
        const std::vector<std::string> written = lines(records.str());
        if (written.size() != 5u)
        {
            ADD_FAILURE() << records.str();
            continue;
        }
        for (const std::string& line : written)
            EXPECT_TRUE(std::regex_match(line, kLine)) << line;
        EXPECT_NE(written[1].find("UPDATE MANAGER LOG INIT"), std::string::npos);
        EXPECT_NE(written[3].find("<error> The "), std::string::npos) << written[3];
        EXPECT_NE(written[3].find(" \"" + home.string() + "/updatemanager"), std::string::npos) << written[3];
        EXPECT_NE(written[4].find("| download |  <info> a record"), std::string::npos) << written[4];
        if (fs::exists(elsewhere))
        {
            EXPECT_TRUE(fs::is_empty(elsewhere));
        }
    }
    unprivileged::MakeWritableAgain(home);
}

// A record that cannot be written once the log works (a disk that fills, a
// file in the way of the next one at the rotation) is said once on standard
// error; the records that can be written still are, in the next file.
TEST_F(UpdateLog, RecordsLostLaterAreSaidOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& logDir)> plant;
        bool onASmallDisk;
        const char* lost;
        int lastFile;  ///< the file the last records reach, -1: none
    };
    const fs::path elsewhere = fs::path(std::getenv("VYR7391_ROOT")) / "log-elsewhere-later";
    int reader = -1;
    const Case cases[] = {
        {"a disk that fills", [](const fs::path&) {}, true,
         "the file ~/updatemanager/logs/updatemanager_0.log cannot be written (No space left on device).", -1},
        {"a FIFO with a reader at the next file's name",
         [&](const fs::path& logDir) {
             std::ofstream(logDir / "updatemanager_0.log") << "old\n";
             mkfifo((logDir / "updatemanager_2.log").c_str(), 0600);
             reader = ::open((logDir / "updatemanager_2.log").c_str(), O_RDONLY | O_NONBLOCK);
         },
         false, "the file ~/updatemanager/logs/updatemanager_2.log is a FIFO: remove it.", 3},
        {"a dangling link at the next file's name",
         [&](const fs::path& logDir) {
             std::ofstream(logDir / "updatemanager_0.log") << "old\n";
             fs::create_directories(elsewhere);
             fs::create_symlink(elsewhere / "victim.log", logDir / "updatemanager_2.log");
         },
         false, "the file ~/updatemanager/logs/updatemanager_2.log is a link: remove it.", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::create_directories(logDir);
        c.plant(logDir);
        const fs::path output = fs::path(std::getenv("VYR7391_ROOT")) / "probe";
        // Past the rotation size: the next file is opened.
        EXPECT_EQ(runProbe({"fill", "2200000"}, {},
                           c.onASmallDisk ? fulldisk::Prefix(logDir, kSmallDisk, 0) : std::vector<std::string>{},
                           output),
                  0);
        if (reader >= 0)
        {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);
            ::close(reader);
            reader = -1;
        }
        const std::string sentence = "Records of the update log are lost: " + std::string(c.lost);
        std::ifstream out(output.string() + ".out");
        std::stringstream said;
        said << out.rdbuf();
        EXPECT_EQ(said.str(), "lost: " + sentence + "\n");
        std::ifstream err(output.string() + ".err");
        std::stringstream errors;
        errors << err.rdbuf();
        EXPECT_EQ(errors.str(), sentence + "\n");
        if (c.lastFile >= 0)
        {
            const auto files = logFiles();
            const auto last = files.find(c.lastFile);
            EXPECT_TRUE(last != files.end() && last->second.find(std::string(1000, 'x')) != std::string::npos);
        }
        if (fs::exists(elsewhere))
        {
            EXPECT_TRUE(fs::is_empty(elsewhere));
        }
    }
}

// A record a full disk takes only in part leaves no part behind: once room
// comes back, the file holds whole records, one a line, and the next record
// has its own line. So too without a lock service (flock_fault.cpp), where
// the records are written without the lock after one warning line.
TEST_F(UpdateLog, RecordCutByAFullDiskLeavesNoPart)
{
    // Half the disk is the filler the probe removes once a record is lost.
    constexpr std::size_t kDisk = 65536;
    const std::string unlocked = "of the update log cannot be locked (No locks available): its records are written "
                                 "without the lock";
    for (const bool lockService : {true, false})
    {
        SCOPED_TRACE(lockService ? "with the lock" : "without a lock service");
        fs::remove_all(home);
        fs::create_directories(logDir);
        std::vector<std::string> prefix = fulldisk::Prefix(logDir, kDisk, kDisk / 2);
        if (!lockService)
            for (const std::string& word : flockfault::Prefix(ENOLCK))
                prefix.push_back(word);
        const fs::path output = fs::path(std::getenv("VYR7391_ROOT")) / "probe";
        EXPECT_EQ(runProbe({"refill"}, {}, prefix, output), 0);
        std::ifstream out(output.string() + ".out");
        std::stringstream said;
        said << out.rdbuf();
        const std::string text = said.str();
        const std::string lost = "lost: Records of the update log are lost: the file "
                                 "~/updatemanager/logs/updatemanager_0.log cannot be written (No space left on "
                                 "device).\n";
        ASSERT_EQ(text.rfind(lost + "log:\n", 0), 0u) << text;
        const std::string log = text.substr(lost.size() + 5);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), '\n');
        const std::vector<std::string> written = lines(log);
        ASSERT_GE(written.size(), 5u) << log;
        // The opening records, and the warning without a lock service.
        const std::size_t head = lockService ? 3 : 4;
        for (std::size_t i = 0; i < written.size(); ++i)
        {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(written[i], m, kLine)) << "line " << i << ": " << written[i];
            const bool warning = m[3] == "warning" && m[4].str().find(unlocked) != std::string::npos;
            EXPECT_EQ(warning, !lockService && i == 0) << "line " << i << ": " << written[i];
            if (i + 1 == written.size())
            {
                EXPECT_EQ(m[2].str() + m[4].str(), "| app      | room again") << "the last line: " << written[i];
            }
            else if (i >= head)
            {
                EXPECT_EQ(m[4].str(), std::string(1000, 'x')) << "line " << i << " holds part of a record";
            }
        }
    }
}

// A lock that cannot be taken for another reason than another run's hold
// (flock_fault.cpp: no lock service, an invalid request) is told once, in a
// warning line of its own with the true reason, and every record is still
// written, the run's set-up finding nothing wrong.
TEST_F(UpdateLog, ALockThatCannotBeTakenIsToldOnceAndEveryRecordWritten)
{
    for (const int error : {ENOLCK, EINVAL})
    {
        SCOPED_TRACE(std::strerror(error));
        fs::remove_all(home);
        fs::create_directories(home);
        const fs::path output = fs::path(std::getenv("VYR7391_ROOT")) / "probe";
        EXPECT_EQ(
            runProbe({"app", "info", "first", "download", "error", "second"}, {}, flockfault::Prefix(error), output),
            0);
        std::ifstream out(output.string() + ".out");
        std::stringstream said;
        said << out.rdbuf();
        EXPECT_EQ(said.str(), "");
        std::ifstream err(output.string() + ".err");
        std::stringstream errors;
        errors << err.rdbuf();
        EXPECT_EQ(errors.str(), "");
        const auto files = logFiles();
        ASSERT_EQ(files.size(), 1u);
        const std::vector<std::string> written = lines(files.begin()->second);
        ASSERT_EQ(written.size(), 6u) << files.begin()->second;
        const std::string messages[] = {"The file \"" + (logDir / "updatemanager_0.log").string()
                                            + "\" of the update log cannot be locked (" + std::strerror(error)
                                            + "): its records are written without the lock",
                                        "======================================",
                                        "=     UPDATE MANAGER LOG INIT        =",
                                        "Current directory: \"" + fs::current_path().string() + "\"",
                                        "first",
                                        "second"};
        const char* severities[] = {"warning", "info", "info", "info", "info", "error"};
        for (std::size_t i = 0; i < written.size(); ++i)
        {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(written[i], m, kLine)) << written[i];
            EXPECT_EQ(m[3], severities[i]) << written[i];
            EXPECT_EQ(m[4], messages[i]) << written[i];
        }
    }
}

namespace {
// Runs sharing one log file: probes started in a child of FullDisk.h's, so
// that they share its disk, each with its standard output in a file.
class SharedRuns
{
public:
    explicit SharedRuns(const fs::path& home)
        : mHome(home)
    {}
    ~SharedRuns()
    {
        for (const auto& [tag, pid] : mPids)
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }

    // Starts a probe in `mode` for `tag`; `more` follows the tag.
    bool Start(const std::string& mode, const std::string& tag, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {UPDATE_LOG_PROBE, mode, tag};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = Output(tag).string();
        const std::string err = out + ".err";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return false;
        mPids[tag] = pid;
        return true;
    }
    fs::path Output(const std::string& tag) const { return mHome / ("out-" + tag); }
    std::string Said(const std::string& tag) const
    {
        std::ifstream in(Output(tag));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Whether every run said `line`.
    bool AllSaid(const std::string& line) const
    {
        for (const auto& [tag, pid] : mPids)
            if (("\n" + Said(tag)).find("\n" + line + "\n") == std::string::npos)
                return false;
        return true;
    }
    void Signal(const std::string& name) const { std::ofstream(mHome / name).close(); }
    // Waits for the run of `tag` to end; true when it ended with status 0.
    bool Ended(const std::string& tag, bool wait = true)
    {
        const auto found = mPids.find(tag);
        if (found == mPids.end())
            return false;
        int status = 0;
        pid_t ended = 0;
        if (wait)
            eventually([&] { return (ended = waitpid(found->second, &status, WNOHANG)) != 0; });
        else
            ended = waitpid(found->second, &status, WNOHANG);
        if (ended != found->second)
            return false;
        mPids.erase(found);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Lets the runs open the log, all the same file, once each is ready.
    bool OpenTogether() const
    {
        if (!eventually([&] { return AllSaid("ready"); }))
            return false;
        Signal("open");
        return eventually([&] { return AllSaid("opened"); });
    }
    std::vector<std::string> Tags() const
    {
        std::vector<std::string> tags;
        for (const auto& [tag, pid] : mPids)
            tags.push_back(tag);
        return tags;
    }

private:
    fs::path mHome;
    std::map<std::string, pid_t> mPids;
};

std::string readLog(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers a run's output says were lost.
std::set<int> lostNumbers(const std::string& said)
{
    std::set<int> lost;
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("lost ", 0) == 0)
            lost.insert(std::stoi(line.substr(5)));
    return lost;
}

// Checks that `log` holds whole records only, one a line: the opening
// records and numbered records "TAG N" with their padding; returns the
// numbers found per tag (a number twice counts twice).
std::map<std::string, std::multiset<int>> wholeRecords(const std::string& log)
{
    std::map<std::string, std::multiset<int>> found;
    if (!log.empty())
    {
        EXPECT_EQ(log.back(), '\n') << "the log ends inside a line";
    }
    const std::regex record(R"(([A-Z]) (\d+) (x*))");
    const std::regex after(R"([A-Z] after)");
    std::istringstream in(log);
    int number = 0;
    for (std::string line; std::getline(in, line); ++number)
    {
        std::smatch m;
        if (!std::regex_match(line, m, kLine))
        {
            ADD_FAILURE() << "line " << number << " is no whole record: " << line.substr(0, 200);
            continue;
        }
        const std::string message = m[4];
        std::smatch r;
        if (message.rfind("===", 0) == 0 || message.rfind("=     UPDATE", 0) == 0
            || message.rfind("Current directory: ", 0) == 0 || std::regex_match(message, after))
            continue;
        if (!std::regex_match(message, r, record))
        {
            ADD_FAILURE() << "line " << number << " joins records or holds part of one: " << line.substr(0, 200);
            continue;
        }
        const int n = std::stoi(r[2]);
        if (static_cast<std::size_t>(r[3].length()) != numbered::PaddingOf(n))
            ADD_FAILURE() << "line " << number << " holds part of record " << r[1] << " " << n;
        found[r[1]].insert(n);
    }
    return found;
}
}  // namespace

// Three runs append to one log file on a disk that fills and frees, twenty
// times: the file holds whole records, one a line, and every record a run
// did not find lost is there once.
TEST_F(UpdateLog, RunsSharingALogKeepWholeRecordsThroughAFullDisk)
{
    constexpr int kRounds = 20;
    constexpr std::size_t kDisk = 262144;
    // Pages left free once the runs have opened the log.
    constexpr long kPagesLeft = 4;
    const std::vector<std::string> tags = {"A", "B", "C"};
    fs::create_directories(logDir);
    const int child = fulldisk::InChild(logDir, kDisk, [&] {
        for (int round = 0; round < kRounds; ++round)
        {
            for (const auto& entry : fs::directory_iterator(logDir))
                fs::remove(entry.path());
            for (const char* signal : {"open", "go-A", "go-B", "go-C"})
                fs::remove(home / signal);
            SharedRuns runs(home);
            for (const std::string& tag : tags)
                if (!runs.Start("shared", tag))
                    return 1;
            if (!runs.OpenTogether())
                return 2;
            if (!fulldisk::LeaveFree(logDir / ".filler", kPagesLeft))
                return 3;
            for (const std::string& tag : tags)
                runs.Signal("go-" + tag);
            if (!eventually([&] { return runs.AllSaid("full"); }))
                return 4;
            fs::remove(logDir / ".filler");
            for (const std::string& tag : tags)
                if (!runs.Ended(tag))
                    return 5;
            const fs::path kept = home / ("round-" + std::to_string(round));
            fs::create_directories(kept);
            for (const auto& entry : fs::directory_iterator(logDir))
                fs::copy_file(entry.path(), kept / entry.path().filename());
            for (const std::string& tag : tags)
                fs::copy_file(runs.Output(tag), kept / ("out-" + tag));
        }
        return 0;
    });
    ASSERT_EQ(child, 0);
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path kept = home / ("round-" + std::to_string(round));
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(kept))
            if (entry.path().filename().string().rfind("updatemanager_", 0) == 0)
                files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u) << "the runs did not share one file";
        std::ifstream in(files.front(), std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        const auto found = wholeRecords(log.str());
        for (const std::string& tag : tags)
        {
            SCOPED_TRACE(tag);
            std::ifstream out(kept / ("out-" + tag));
            std::stringstream said;
            said << out.rdbuf();
            const std::set<int> lost = lostNumbers(said.str());
            EXPECT_FALSE(lost.empty()) << "the disk was never full";
            const std::size_t wrote = said.str().find("wrote ");
            ASSERT_NE(wrote, std::string::npos) << said.str();
            const int count = std::stoi(said.str().substr(wrote + 6));
            const auto records = found.count(tag) != 0 ? found.at(tag) : std::multiset<int>{};
            for (int n = 0; n < count; ++n)
            {
                if (lost.count(n) == 0)
                {
                    EXPECT_EQ(records.count(n), 1u) << "record " << tag << " " << n << " was written";
                }
                else
                {
                    EXPECT_EQ(records.count(n), 0u) << "record " << tag << " " << n << " was said lost";
                }
            }
        }
    }
}

// A run that cuts back a record the full disk took in part holds the log
// file until the cut is done: another run's records that come meanwhile wait
// and stay.
TEST_F(UpdateLog, CutBackLeavesAnotherRunsRecords)
{
    constexpr std::size_t kDisk = 65536;
    constexpr int kLaterRecords = 5;
    fs::create_directories(logDir);
    for (const char* signal : {"open", "go-A", "go-B", "release"})
        fs::remove(home / signal);
    const int child = fulldisk::InChild(logDir, kDisk, [&] {
        SharedRuns runs(home);
        if (!runs.Start("holdcut", "A") || !runs.Start("later", "B", {std::to_string(kLaterRecords)})
            || !runs.OpenTogether())
            return 1;
        if (!fulldisk::LeaveFree(logDir / ".filler", 1))
            return 2;
        runs.Signal("go-A");
        if (!eventually([&] { return runs.Said("A").find("cutting\n") != std::string::npos; }))
            return 3;
        // Room again: only the cut that A holds stands in B's way.
        fs::remove(logDir / ".filler");
        runs.Signal("go-B");
        bool bEnded = false;
        if (!eventually([&] {
                return runs.Said("B").find("waiting\n") != std::string::npos || (bEnded = runs.Ended("B", false));
            }))
            return 4;
        runs.Signal("release");
        if (!runs.Ended("A") || (!bEnded && !runs.Ended("B")))
            return 5;
        fs::copy_file(logDir / "updatemanager_0.log", home / "kept.log");
        return 0;
    });
    ASSERT_EQ(child, 0);
    std::ifstream in(home / "kept.log", std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    const auto found = wholeRecords(log.str());
    const std::set<int> lost = lostNumbers(SharedRuns(home).Said("B"));
    const auto records = found.count("B") != 0 ? found.at("B") : std::multiset<int>{};
    for (int n = 0; n < kLaterRecords; ++n)
        if (lost.count(n) == 0)
        {
            EXPECT_EQ(records.count(n), 1u) << "B's record " << n << " was written";
        }
    EXPECT_NE(log.str().find("> A after\n"), std::string::npos) << log.str();
}

// Another run holds the log file's lock (this test's own lock, which the
// kernel keeps as it keeps a stopped run's): no record holds the writing
// thread for long, and the run's set-up finds nothing wrong. A lock held
// from before the run opens the file and released halfway lets every
// record in, in order; one taken after the opening records and held to the
// end leaves the run ending in bounded time, its later records said lost,
// and their count said once.
TEST_F(UpdateLog, ALockAnotherRunHoldsNeverHoldsTheWritingThread)
{
    constexpr int kRecords = 40;
    constexpr int kOpeningRecords = 3;
    // The longest one record may hold the writing thread: five times the
    // worst seen under load (4.3 ms, sanitizer build at load 50-60; the
    // wait for the lock was 5 s a record).
    constexpr auto kLongestRecord = std::chrono::milliseconds(25);
    // How long the run may take from its first record to its end: the
    // longest wait of its records at the end (1 s) and five times the rest
    // of the worst seen under load (0.6 s).
    constexpr auto kLongestRun = std::chrono::seconds(4);
    const std::regex numberedRecord(R"(A (\d+) x*)");
    struct Case
    {
        const char* name;
        bool beforeTheOpening;  ///< the lock is taken before the run opens the file, else after its opening records
        bool releasedHalfway;   ///< else held to the run's end
    };
    for (const Case& c : {Case{"held from before the opening, released halfway", true, true},
                          Case{"taken after the opening, held to the end", false, false}})
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::create_directories(logDir);
        SharedRuns runs(home);
        ASSERT_TRUE(runs.Start("steady", "A", {std::to_string(kRecords)}));
        ASSERT_TRUE(eventually([&] { return runs.AllSaid("ready"); }));
        const fs::path file = logDir / "updatemanager_0.log";
        int holder = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(holder, 0);
        if (c.beforeTheOpening)
        {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        runs.Signal("open");
        ASSERT_TRUE(eventually([&] { return runs.AllSaid("opened"); })) << runs.Said("A");
        if (!c.beforeTheOpening)
        {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        const auto start = std::chrono::steady_clock::now();
        runs.Signal("go-A");
        if (c.releasedHalfway)
        {
            const bool halfway = eventually([&] { return runs.AllSaid("halfway"); });
            ::close(holder);
            holder = -1;
            ASSERT_TRUE(halfway) << runs.Said("A");
        }
        const bool ended = runs.Ended("A");
        const auto took = std::chrono::steady_clock::now() - start;
        if (holder >= 0)
            ::close(holder);
        ASSERT_TRUE(ended) << runs.Said("A");
        EXPECT_LT(took, kLongestRun);

        const std::string said = runs.Said("A");
        EXPECT_EQ(said.find("problem: "), std::string::npos) << said;
        const std::size_t longest = said.find("\nlongest ");
        ASSERT_NE(longest, std::string::npos) << said;
        EXPECT_LT(std::stoll(said.substr(longest + 9)),
                  std::chrono::duration_cast<std::chrono::microseconds>(kLongestRecord).count())
            << "microseconds";
        const std::set<int> lost = lostNumbers(said);
        std::ifstream err(runs.Output("A").string() + ".err");
        std::stringstream errors;
        errors << err.rdbuf();
        const std::vector<std::string> written = lines(readLog(file));
        ASSERT_EQ(written.size(), static_cast<std::size_t>(kOpeningRecords + (c.releasedHalfway ? kRecords : 0)))
            << readLog(file);
        EXPECT_NE(written[1].find("UPDATE MANAGER LOG INIT"), std::string::npos) << written[1];
        if (c.releasedHalfway)
        {
            EXPECT_TRUE(lost.empty()) << said;
            EXPECT_EQ(errors.str(), "");
            // Every record once, in the order written.
            for (int n = 0; n < kRecords; ++n)
            {
                std::smatch m;
                const std::string& line = written[kOpeningRecords + n];
                ASSERT_TRUE(std::regex_match(line, m, kLine)) << line.substr(0, 200);
                const std::string message = m[4];
                std::smatch r;
                ASSERT_TRUE(std::regex_match(message, r, numberedRecord)) << line.substr(0, 200);
                EXPECT_EQ(std::stoi(r[1]), n);
            }
        }
        else
        {
            EXPECT_EQ(lost.size(), static_cast<std::size_t>(kRecords)) << said;
            EXPECT_EQ(errors.str(),
                      "Records of the update log are lost: the file "
                      "~/updatemanager/logs/updatemanager_0.log was held by another run; "
                          + std::to_string(kRecords) + " records could not be written.\n");
        }
    }
}
