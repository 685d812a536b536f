// The update log as written by real runs of the updater's set-up (the probe
// program), so that "a second run" is a second process.
#include <gtest/gtest.h>

#include "Eventually.h"
#include "Log.h"
#include "Unprivileged.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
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
    // given, names the files that take its standard output and error.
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
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Log file number -> content.
    std::map<int, std::string> logFiles() const
    {
        std::map<int, std::string> files;
        const std::regex name(R"(updatemanager_(\d+)\.log)");
        for (const auto& entry : fs::directory_iterator(logDir))
        {
            std::smatch m;
            const std::string file = entry.path().filename().string();
            if (!std::regex_match(file, m, name))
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

// A log folder the run cannot make or write, or one that is a link, sends
// every record to standard error (the set-up's own too) and makes the set-up
// say which folder and why; a link's target is never written. The folders
// are unwritable for root too (a home that is a file) or the probe runs
// without root's rights (Unprivileged.h).
TEST_F(UpdateLog, UnusableLogFolderSendsTheRecordsToStandardError)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& home)> plant;
        bool unprivileged;
        const char* problem;
    };
    const fs::path elsewhere = fs::path(std::getenv("VYR7391_ROOT")) / "log-elsewhere";
    const Case cases[] = {
        {"a home that is a file",
         [](const fs::path& home) {
             fs::remove_all(home);
             std::ofstream(home) << "x";
         },
         false, "the folder ~/updatemanager cannot be made (Not a directory)."},
        {"a home the user may not write in", [](const fs::path& home) { unprivileged::MakeReadOnly(home); }, true,
         "the folder ~/updatemanager cannot be made (Permission denied)."},
        {"a log folder left by another user",
         [](const fs::path& home) {
             fs::create_directories(home / "updatemanager" / "logs");
             unprivileged::MakeReadOnly(home / "updatemanager" / "logs");
         },
         true, "the folder ~/updatemanager/logs cannot be written (Permission denied)."},
        {"a log folder that is a link",
         [&elsewhere](const fs::path& home) {
             fs::create_directories(elsewhere);
             fs::create_directories(home / "updatemanager");
             fs::create_directory_symlink(elsewhere, home / "updatemanager" / "logs");
         },
         false, "the folder ~/updatemanager/logs is a link: remove it."},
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
        EXPECT_EQ(runProbe({"download", "info", "a record"}, {},
                           c.unprivileged ? unprivileged::Prefix() : std::vector<std::string>{}, output),
                  0);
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
        EXPECT_NE(written[3].find("<error> The folder \"" + home.string() + "/updatemanager"), std::string::npos)
            << written[3];
        EXPECT_NE(written[4].find("| download |  <info> a record"), std::string::npos) << written[4];
        if (fs::exists(elsewhere))
        {
            EXPECT_TRUE(fs::is_empty(elsewhere));
        }
    }
    unprivileged::MakeWritableAgain(home);
}
