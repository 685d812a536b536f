/*
 * Tests the process-wide log engine and its per-thread ring buffers through what they print,
 * either on standard output captured by gtest or in a file named by "log.conf". The LogEngine
 * fixture removes any leftover configuration, lets a test write a new one, and runs each body
 * through runEngine. runEngine creates the singleton, runs the body, and releases the engine while
 * capture is still on, so initialization, the final flush and destruction all land in the returned
 * text. The Rings tests build their own CLogBuffers so they can stop the worker between writes and
 * check slot positions. Each capture() must be paired with output(), or TearDown ends the capture
 * instead.
 */
#include <gtest/gtest.h>

#include "FixedPaths.h"
#include "LogEngine.h"
#include "Timing.h"

#include <fcntl.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Tembrix::CLog;
using Tembrix::CLogBuffers;
using Tembrix::ELogLevel;

namespace {
// A writer at this pace fills its ring (about 120 records) in over a
// second, five times the worker's 200-ms flush period and more: such a
// writer loses nothing even when a busy machine holds the worker back.
constexpr std::chrono::microseconds kPace(10000);

// Reads the whole file as bytes. If the file cannot be opened, no characters are copied and the
// result is an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts overlapping matches, because the search resumes one byte after each hit. For example,
// "aa" occurs twice in "aaa".
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs the process-wide engine with "log.conf" in its fixed folder and
// returns what it wrote on standard output.
class LogEngine : public ::testing::Test
{
protected:
    // Removing the leftover file means the engine finds no configuration unless the test calls
    // writeConf. Creating the folder first lets writeConf create the file.
    void SetUp() override
    {
        // This path is the one the engine names in its "## Config File" line, which the first test
        // checks.
        confPath = vyr::fixedPath(std::string(CLog::kDefault_Dir) + "log.conf");
        fs::create_directories(fs::path(confPath).parent_path());
        fs::remove(confPath);
    }
    // Releases the singleton a second time, so no engine outlives the test even if a body returned
    // early. Removing the configuration keeps the next test unconfigured.
    void TearDown() override
    {
        CSingleton<CLog>::releaseInstance();
        fs::remove(confPath);
    }

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // engine reads it. Binary mode keeps "\r\n" and tabs exactly as the cases write them.
    void writeConf(const std::string& text) const { std::ofstream(confPath, std::ios::binary) << text; }

    // Capture starts before getInstance so the initialization lines are caught. Release comes
    // before GetCapturedStdout so the worker's last flush and the destruction line are included;
    // swapping the two would lose them.
    static std::string runEngine(const std::function<void(CLog&)>& body)
    {
        ::testing::internal::CaptureStdout();
        body(*CSingleton<CLog>::getInstance());
        CSingleton<CLog>::releaseInstance();
        return ::testing::internal::GetCapturedStdout();
    }

    // Full path of "log.conf" in the engine's fixed folder, set by SetUp and used by writeConf and
    // reloadConf.
    std::string confPath;
};
}  // namespace

// With no configuration the engine still starts and stops its thread and reports an output file
// with an empty name. It drops every record, including the timer's.
TEST_F(LogEngine, WithoutConfigurationEveryRecordIsDropped)
{
    const std::string out = runEngine([](CLog&) { Tembrix::CTiming timer("Complete Scan", true); });
    // rfind with start position 0 can only match at offset 0, so this is a starts-with check.
    EXPECT_EQ(out.rfind("#### Log engine initialization.\n", 0), 0u) << out;
    EXPECT_NE(out.find("## Config File : " + confPath + "\nConf file " + confPath
                       + " not found.\n"
                         "#### Output file not open ()\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("LOG - START THREAD /"), std::string::npos) << out;
    EXPECT_NE(out.find("LOG - STOP THREAD asked /"), std::string::npos) << out;
    EXPECT_NE(out.find("#### Log engine destruction.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[LOG]"), std::string::npos) << out;
}

TEST_F(LogEngine, TimerWritesOneNoticeLineWhenTimingIsConfigured)
{
    // Configuring "timing" at notice lets the timer's record through, and exactly one record line
    // is written.
    writeConf("timing notice\n");
    const std::string out = runEngine([](CLog&) { Tembrix::CTiming timer("Complete Scan", true); });
    // Pins the column layout: a number, a hexadecimal value, the category padded to fifteen
    // characters, the level, and "name : N ms" from a timer built with the milliseconds flag.
    const std::regex line(R"(\[LOG\] \d+ * \| 0x[0-9a-f]+ * \| timing          \| notice \| Complete Scan : \d+ ms\n)");
    EXPECT_TRUE(std::regex_search(out, line)) << out;
    EXPECT_EQ(count(out, "[LOG]"), 1u) << out;
}

TEST_F(LogEngine, RecordsBelowTheCategoryLevelAreDropped)
{
    // "timing" at warning drops the timer's notice record. "other" at debug keeps even a debug
    // record. A category missing from the configuration is dropped even at assert.
    writeConf("timing warning\nother debug\n");
    const std::string out = runEngine([](CLog& log) {
        {
            Tembrix::CTiming timer("Complete Scan", true);
        }
        // buildLog joins its arguments as text, so "kept " and 1 become "kept 1".
        log.buildLog("other", Tembrix::eLogDebug, "kept ", 1);
        log.buildLog("unknown", Tembrix::eLogAssert, "dropped");
    });
    EXPECT_EQ(out.find("Complete Scan"), std::string::npos) << out;
    EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
    EXPECT_NE(out.find("| other           | debug  | kept 1\n"), std::string::npos) << out;
}

// How lines of "log.conf" set category levels: flag order, first line wins,
// comments, unknown level words and malformed lines.
TEST_F(LogEngine, ConfigurationLinesSetCategoryLevels)
{
    // One configuration text, the level expected for "timing", and a fragment expected on standard
    // output.
    struct Case
    {
        const char* conf;
        int timingLevel;      // -1: not configured
        const char* message;  // expected on standard output, or empty
    };
    // The cases show the parsing rules. A tab and a trailing "\r" are accepted as separators.
    // "Notice" is not a level word and falls back to error with a message. DebugAllFlag set
    // non-zero before a category line forces debug, even when written as "2x", but it does not
    // change lines already read. A second line for the same category is printed, yet the first
    // level stays. A comment must start at column one. A blank line is skipped, and a final line
    // without a line feed is still read.
    const Case cases[] = {
        {"timing notice\n", Tembrix::eLogNotice, "## Category : timing       level : notice\n"},
        {"timing\tassert\r\n", Tembrix::eLogAssert, ""},
        {"timing Notice\n", Tembrix::eLogError, "Log level Notice not existing.\n"},
        {"DebugAllFlag 1\ntiming assert\n", Tembrix::eLogDebug, "## DebugAllFlag : 1\n"},
        {"timing assert\nDebugAllFlag 1\n", Tembrix::eLogAssert, ""},
        {"DebugAllFlag 0\ntiming info\n", Tembrix::eLogInfo, ""},
        {"DebugAllFlag 2x\ntiming bogus\n", Tembrix::eLogDebug, ""},
        {"DebugAllFlag -4\ntiming bogus\n", Tembrix::eLogError, "Log level bogus not existing.\n"},
        {"timing info\ntiming error\n", Tembrix::eLogInfo, "## Category : timing       level : error\n"},
        {"// timing debug\n", -1, ""},
        {" // timing debug\n", -1, "## WARNING : this line is ignored as not well-formed  // timing debug\n"},
        {"timing\n", -1, "## WARNING : this line is ignored as not well-formed timing\n"},
        {"   \t \n\ntiming except", Tembrix::eLogExcept, ""},
    };
    // Each case gets a fresh engine, because runEngine releases the singleton and the next
    // getInstance reads the file again.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.conf);
        writeConf(c.conf);
        bool configured = false;
        // The level is only compared when GetCategoryLevel reports the category as configured.
        ELogLevel level = Tembrix::eLogDebug;
        const std::string out = runEngine([&](CLog& log) { configured = log.GetCategoryLevel("timing", level); });
        EXPECT_EQ(configured, c.timingLevel >= 0);
        if (configured)
        {
            EXPECT_EQ(static_cast<int>(level), c.timingLevel);
        }
        // An empty expected message always passes, since find of an empty string returns 0.
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // "not well-formed" must appear exactly in the cases that expect it, so an unexpected
        // warning also fails.
        const bool malformed = std::string(c.message).find("not well-formed") != std::string::npos;
        EXPECT_EQ(out.find("not well-formed") != std::string::npos, malformed) << out;
    }
}

// Of two OutputFile lines the later one is used. Records then go to that file instead of the
// captured standard output.
TEST_F(LogEngine, OutputFileWithASlashReceivesStandardOutput)
{
    const fs::path output = fs::path(vyr::fixedRoot()) / "trace-out.txt";
    writeConf("OutputFile /nowhere/first\nOutputFile " + output.string() + "\ntiming notice\n");
    const std::string out = runEngine([](CLog& log) {
        // Both configured names start with a slash, so the kept name does too.
        EXPECT_EQ(log.GetOutputFileName().front(), '/');
        Tembrix::CTiming timer("Step", true);
    });
    // The final name is reported on the original standard output before the redirection takes
    // effect.
    EXPECT_NE(out.find("## Final Output File : " + output.string() + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Step :"), std::string::npos) << out;
    const std::string file = readFile(output);
    // The redirection notice is the first line of the file, and the destruction line is written
    // there too.
    EXPECT_EQ(file.rfind("#### Stdout redirected to file " + output.string() + "\n", 0), 0u) << file;
    EXPECT_NE(file.find("| timing          | notice | Step : "), std::string::npos) << file;
    EXPECT_NE(file.find("#### Log engine destruction.\n"), std::string::npos) << file;

    // Standard output has its earlier destination back.
    ::testing::internal::CaptureStdout();
    std::cout << "after" << std::flush;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "after");
}

TEST_F(LogEngine, OutputFileNameAloneGoesToTheDesktopWithTheStartTime)
{
    // A name without a slash is placed in $HOME/Desktop, so the folder must exist for the file to
    // be created.
    const fs::path desktop = fs::path(std::getenv("HOME")) / "Desktop";
    fs::create_directories(desktop);
    writeConf("OutputFile trace\n");
    const std::string out = runEngine([](CLog&) {});
    // The expected name joins the folder and file with a double slash. The suffix is the start
    // time, in the same layout LogFileTimeStamp produces.
    const std::regex finalLine("## Final Output File : " + desktop.string()
                               + R"(//trace_(\d{4}_[A-Z][a-z]{2}_[_\d]\d_\d\d-\d\d-\d\d)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, finalLine)) << out;
    // The file is created even though the body writes no record.
    EXPECT_TRUE(fs::exists(desktop / ("trace_" + m[1].str())));
}

// The engine's records pass through the update log's password filter, on
// standard output and in the output file alike, and each stays on its line:
// a line feed in a record or in its category is written as an escape.
TEST_F(LogEngine, NoRecordShowsAPassword)
{
    // Both destinations are covered: pass one reads captured standard output, pass two reads the
    // file.
    const fs::path output = fs::path(vyr::fixedRoot()) / "secret-out.txt";
    for (const bool toFile : {false, true})
    {
        SCOPED_TRACE(toFile ? "output file" : "standard output");
        writeConf((toFile ? "OutputFile " + output.string() + "\n" : std::string()) + "net notice\n");
        std::string out = runEngine([](CLog& log) {
            // Credentials between "//" and "@" in a URL are removed and the user name is kept. The
            // numbers are joined into the text.
            log.buildLog("net", Tembrix::eLogNotice, "GET http://kim:it's3cret@h/a.dmg took ", 12, " ms");
            log.buildLog("net", Tembrix::eLogNotice, "Authorization: Basic s3cret");
            // A colon and "@" outside a URL are left as they are.
            log.buildLog("net", Tembrix::eLogNotice, "folder /tmp/v1:2@3");
            log.buildLog("net", Tembrix::eLogNotice, "sent Authorization: Basic czNjcmV0");
            // The line feed and carriage return become the two-character escapes "\n" and "\r".
            // The forged "[LOG]" prefix therefore stays inside this record's line.
            log.buildLog("net", Tembrix::eLogNotice, "Compute status X\n[LOG] 0 | forged\r");
        });
        // In file mode the captured standard output is discarded and the file is checked instead.
        if (toFile)
            out = readFile(output);
        EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
        EXPECT_NE(out.find("| notice | GET http://kim@h/a.dmg took 12 ms\n"), std::string::npos) << out;
        EXPECT_NE(out.find("| notice | Authorization: Basic <hidden>\n"), std::string::npos) << out;
        EXPECT_NE(out.find("| notice | folder /tmp/v1:2@3\n"), std::string::npos) << out;
        EXPECT_NE(out.find("| notice | sent Authorization: Basic <hidden>\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("czNjcmV0"), std::string::npos) << out;
        EXPECT_NE(out.find("| notice | Compute status X\\n[LOG] 0 | forged\\r\n"), std::string::npos) << out;
    }
}

// The output file is opened close-on-exec: no program the process starts or
// becomes inherits it.
TEST_F(LogEngine, OutputFileIsClosedOnExec)
{
    // Scans /proc/self/fd while the engine is alive and looks for descriptors whose link target is
    // the output file.
    const fs::path output = fs::path(vyr::fixedRoot()) / "cloexec-out.txt";
    writeConf("OutputFile " + output.string() + "\n");
    int found = 0;
    bool closedOnExec = true;
    runEngine([&](CLog&) {
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        {
            std::error_code ec;
            // With an error_code, a link that cannot be read yields an empty path, so such entries
            // are simply skipped.
            if (fs::read_symlink(entry.path(), ec) != output)
                continue;
            ++found;
            const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
            closedOnExec = closedOnExec && flags >= 0 && (flags & FD_CLOEXEC) != 0;
        }
    });
    // Exactly one descriptor refers to the file, and every one found has FD_CLOEXEC set.
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(closedOnExec);
}

// Re-reading the configuration while eight threads log loses no record: the
// new category table takes the old one's place in one step, and the output
// file, opened afresh once, is kept across the readings.
TEST_F(LogEngine, ConfigurationReadAgainWhileThreadsLogLosesNothing)
{
    // Each thread writes 200 records paced by kPace, so the writers run for about two seconds
    // while the main thread reloads every 5 ms.
    constexpr int kThreads = 8, kRecords = 200;
    const fs::path output = fs::path(vyr::fixedRoot()) / "reread-out.txt";
    // Earlier content in the file must be gone afterwards, which shows the engine truncates the
    // file when it opens it.
    std::ofstream(output) << "left from an earlier run\n";
    writeConf("OutputFile " + output.string() + "\nstress notice\n");
    runEngine([&](CLog& log) {
        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, &running, t] {
                for (int r = 0; r < kRecords; ++r)
                {
                    log.buildLog("stress", Tembrix::eLogNotice, "<", t, ":", r, ">");
                    std::this_thread::sleep_for(kPace);
                }
                running.fetch_sub(1);
            });
        // Reloads keep coming until the last writer has finished, so every record is written while
        // the configuration changes under it.
        while (running.load() > 0)
        {
            log.reloadConf(confPath);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (auto& th : threads)
            th.join();
    });
    const std::string file = readFile(output);
    EXPECT_EQ(file.find("left from an earlier run"), std::string::npos);
    EXPECT_EQ(file.find(CLogBuffers::kDroppedMessage), std::string::npos);
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRecords; ++r)
            ASSERT_EQ(count(file, "<" + std::to_string(t) + ":" + std::to_string(r) + ">\n"), 1u) << t << ":" << r;
}

TEST(LogFileTimeStamp, YearMovesToTheFrontAndShortDaysKeepTheirPadding)
{
    // The current TZ is saved so it can be restored, or unset if it was absent, after the checks.
    const char* savedTz = std::getenv("TZ");
    const std::string saved = savedTz ? savedTz : "";
    // A fixed zone makes the result independent of the machine's local time.
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(Tembrix::LogFileTimeStamp(1417010671), "2014_Nov_26_14-04-31");
    // A day below ten is padded with an underscore, which gives two underscores before it.
    EXPECT_EQ(Tembrix::LogFileTimeStamp(1415268271), "2014_Nov__6_10-04-31");
    if (savedTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(LogEngine, LongRecordsAreCutTo9999Bytes)
{
    // Configuring "cut" at debug lets the info records through.
    writeConf("cut debug\n");
    std::string line;
    const std::string out = runEngine([&](CLog& log) {
        std::ostringstream text;
        text << std::string(20000, 'x');
        // getLogMsg returns the formatted line uncut: the prefix, all 20000 characters and a line
        // feed, as checked below.
        line = log.getLogMsg("cut", Tembrix::eLogInfo, text);
        log.buildLog("cut", Tembrix::eLogInfo, std::string(20000, 'x'));
    });
    const size_t start = out.find("[LOG] ");
    ASSERT_NE(start, std::string::npos) << out.substr(0, 400);
    // firstX skips the "| " before the text. lastX is the first byte after the run of x, so lastX
    // - start is the prefix plus the kept text, which is 9999 bytes.
    const size_t firstX = out.find("| xxxxxxxx", start) + 2;
    const size_t lastX = out.find_first_not_of('x', firstX);
    EXPECT_EQ(lastX - start, 9999u);
    EXPECT_EQ(line.size(), (firstX - start) + 20000 + 1);
}

// Ring behaviour, on buffers of their own so that the worker can be stopped
// between writes.
class Rings : public ::testing::Test
{
protected:
    // Ends a capture that an early ASSERT left open, so the next test does not start inside one.
    void TearDown() override
    {
        if (captured)
            ::testing::internal::GetCapturedStdout();
    }
    void capture()
    {
        ::testing::internal::CaptureStdout();
        captured = true;
    }
    std::string output()
    {
        captured = false;
        return ::testing::internal::GetCapturedStdout();
    }
    // The counts of the dropped-records lines in `out`.
    static std::vector<std::uint64_t> droppedCounts(const std::string& out)
    {
        std::vector<std::uint64_t> counts;
        const std::string marker = CLogBuffers::kDroppedMessage;
        for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1))
            counts.push_back(std::stoull(out.substr(at + marker.size())));
        return counts;
    }
    // Passes the bytes with an int length and adds no terminator.
    static void write(CLogBuffers& buffers, const std::string& text)
    {
        buffers.WriteDataInBuffer(text.data(), static_cast<int>(text.size()));
    }
    bool captured = false;
};

TEST_F(Rings, RecordEndingAtTheRingEndIsFollowedByOneAtTheStart)
{
    capture();
    // 6000 plus 4000 bytes end exactly at the position where the write index wraps.
    const std::string a(6000, 'a'), b(4000, 'b'), c(100, 'c');
    {
        CLogBuffers buffers;
        write(buffers, a);
        write(buffers, b);
        // After each stop the read position equals the write position, so everything written so
        // far has been flushed.
        buffers.StopWorkingThread();
        EXPECT_EQ(buffers.GetSlotState(0).write, 10000u);
        EXPECT_EQ(buffers.GetSlotState(0).read, 10000u);
        write(buffers, c);
        // The write position moves from 10000 to 100, so this record starts at the ring's
        // beginning instead of being split.
        EXPECT_EQ(buffers.GetSlotState(0).write, 100u);
        buffers.StopWorkingThread();
        EXPECT_EQ(buffers.GetSlotState(0).read, 100u);
    }
    const std::string out = output();
    const size_t at = out.find(a + b);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.find(c, at + 10000), std::string::npos);
    // No "Writing too fast" warning is printed when a record ends exactly at the ring's end.
    EXPECT_EQ(out.find("Writing too fast"), std::string::npos);
}

TEST_F(Rings, WrappedRecordIsFlushedWholeAndInOrder)
{
    capture();
    // The digit pattern in b makes the check fail if the two wrapped pieces come out swapped.
    std::string a(6000, 'a');
    std::string b;
    for (int i = 0; i < 6000; ++i)
        b += static_cast<char>('0' + i % 10);
    {
        CLogBuffers buffers;
        write(buffers, a);
        buffers.StopWorkingThread();
        write(buffers, b);
        // 6000 plus 6000 wraps to 2000. The read position stays at 6000 because the worker is
        // stopped, and destruction flushes both pieces.
        EXPECT_EQ(buffers.GetSlotState(0).write, 2000u);
        EXPECT_EQ(buffers.GetSlotState(0).read, 6000u);
    }
    const std::string out = output();
    const size_t at = out.find(a);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.find(b, at + a.size()), std::string::npos);
}

// A record that does not fit beside the unread text is dropped, never
// written over it; the next flush prints how many were dropped.
TEST_F(Rings, RecordThatDoesNotFitIsDroppedAndCounted)
{
    capture();
    constexpr int kRecords = 8;
    {
        CLogBuffers buffers;
        // Eight records of 6000 bytes each: only one fits beside unread text unless the worker
        // flushes between two writes.
        for (int i = 0; i < kRecords; ++i)
            write(buffers, std::string(6000, static_cast<char>('a' + i)));
    }
    const std::string out = output();
    int kept = 0;
    for (int i = 0; i < kRecords; ++i)
        kept += static_cast<int>(count(out, std::string(6000, static_cast<char>('a' + i))));
    const std::vector<std::uint64_t> drops = droppedCounts(out);
    ASSERT_FALSE(drops.empty()) << out.substr(0, 200);
    // Every record is either printed or counted in a dropped-records line.
    EXPECT_EQ(kept + std::accumulate(drops.begin(), drops.end(), std::uint64_t{0}), kRecords);
    // Whole records only: every long letter run is one record long. Short runs
    // come from other text (the worker's start line names the program's path).
    constexpr std::ptrdiff_t kLongRun = 16;
    // Matches a run of one letter from a to h. Any long run shorter or longer than 6000 would mean
    // a cut or merged record.
    const std::regex run(R"(([a-h])\1*)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), run); it != std::sregex_iterator(); ++it)
    {
        if (it->length() >= kLongRun)
        {
            EXPECT_EQ(it->length(), 6000);
        }
    }
}

// Writers on eight threads, as fast as they can and paced: nothing is ever
// written over unread text (the thread sanitizer build checks the ring's
// memory), every record is either kept whole or counted as dropped, and
// writers paced at 2.5 ms lose nothing.
TEST_F(Rings, FastWritersDropAndCountPacedWritersLoseNothing)
{
    constexpr int kThreads = 8;
    constexpr std::size_t kRecordSize = 64;
    struct Case
    {
        const char* name;
        int records;
        std::chrono::microseconds pace;
    };
    // "fast" writes 10000 records per thread with no pause, which is meant to force drops. "paced"
    // writes 200 per thread at kPace.
    const Case cases[] = {{"fast", 10000, std::chrono::microseconds(0)}, {"paced", 200, kPace}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        capture();
        {
            CLogBuffers buffers;
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&buffers, &c, t] {
                    for (int r = 0; r < c.records; ++r)
                    {
                        std::string record = "<" + std::to_string(t) + ":" + std::to_string(r) + ">";
                        // Padding to 63 dots plus the line feed makes each record 64 bytes, so a
                        // cut or merged record fails the length check.
                        record.resize(kRecordSize - 1, '.');
                        write(buffers, record + "\n");
                        if (c.pace.count() > 0)
                            std::this_thread::sleep_for(c.pace);
                    }
                });
            for (auto& th : threads)
                th.join();
        }
        const std::string out = output();
        const std::regex record(R"(<(\d+):(\d+)>\.+\n)");
        std::set<std::pair<int, int>> kept;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), record); it != std::sregex_iterator(); ++it)
        {
            EXPECT_EQ(it->length(), static_cast<long>(kRecordSize));
            // A record number printed twice means unread text was flushed more than once.
            EXPECT_TRUE(kept.emplace(std::stoi((*it)[1]), std::stoi((*it)[2])).second) << it->str();
        }
        const std::vector<std::uint64_t> drops = droppedCounts(out);
        const std::uint64_t dropped = std::accumulate(drops.begin(), drops.end(), std::uint64_t{0});
        // Kept plus dropped must equal every record written, in both cases.
        EXPECT_EQ(kept.size() + dropped, static_cast<std::size_t>(kThreads * c.records));
        if (c.pace.count() > 0)
        {
            EXPECT_EQ(dropped, 0u);
        }
    }
}

TEST_F(Rings, TwentyFirstThreadWritesStraightToStandardOutput)
{
    capture();
    {
        CLogBuffers buffers;
        std::vector<std::thread> threads;
        // One writer per ring, so kRingCount threads use up every slot.
        for (int i = 0; i < CLogBuffers::kRingCount; ++i)
            threads.emplace_back([&buffers, i] { write(buffers, "thread " + std::to_string(i) + "\n"); });
        // Threads end here but keep their rings; the ids of ended threads
        // may be reused, so the 21st writer is this thread, which never wrote.
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < CLogBuffers::kRingCount; ++i)
            EXPECT_TRUE(buffers.GetSlotState(i).inUse);
        // This thread never wrote and gets no ring. Each record is printed at once after a warning
        // line, and a line feed is added because the text had none.
        write(buffers, "late one");
        write(buffers, "late two");
    }
    const std::string out = output();
    EXPECT_NE(out.find("WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\nlate one\n"),
              std::string::npos);
    EXPECT_NE(out.find("WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\nlate two\n"),
              std::string::npos);
    for (int i = 0; i < CLogBuffers::kRingCount; ++i)
        EXPECT_NE(out.find("thread " + std::to_string(i) + "\n"), std::string::npos);
}

// Threads interleave, but each thread's records must come out in the order it wrote them.
TEST_F(Rings, EachThreadsRecordsKeepTheirOrder)
{
    capture();
    constexpr int kThreads = 4, kRecords = 50;
    {
        CLogBuffers buffers;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&buffers, t] {
                for (int r = 0; r < kRecords; ++r)
                    write(buffers, "<" + std::to_string(t) + ":" + std::to_string(r) + ">\n");
            });
        for (auto& th : threads)
            th.join();
    }
    const std::string out = output();
    for (int t = 0; t < kThreads; ++t)
    {
        // Positions must not decrease from one record to the next within a thread.
        size_t last = 0;
        for (int r = 0; r < kRecords; ++r)
        {
            const size_t at = out.find("<" + std::to_string(t) + ":" + std::to_string(r) + ">\n");
            ASSERT_NE(at, std::string::npos) << t << ":" << r;
            EXPECT_GE(at, last);
            last = at;
        }
    }
}

TEST(Timing, DurationAndUnitFollowTheMillisecondsFlag)
{
    // The timers end inside an engine of their own, released at the end.
    ::testing::internal::CaptureStdout();
    {
        // Both timers are created before the sleep, so each measures at least 5 ms.
        Tembrix::CTiming millis("a", true);
        Tembrix::CTiming micros("b", false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_STREQ(millis.GetUnit(), "ms");
        EXPECT_STREQ(micros.GetUnit(), "micros");
        const std::int64_t ms = millis.GetDuration();
        const std::int64_t us = micros.GetDuration();
        EXPECT_GE(ms, 5);
        EXPECT_GE(us, 5000);
        // The same interval counted in microseconds is about a thousand times the millisecond
        // count, so it is always larger.
        EXPECT_LT(ms, us);
    }
    // Releasing the engine the timers used while capture is on keeps its output out of the test
    // log; that output is discarded.
    CSingleton<CLog>::releaseInstance();
    ::testing::internal::GetCapturedStdout();
}
