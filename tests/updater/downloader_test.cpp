// The downloader against a scripted server on 127.0.0.1: fresh, resumed,
// restarted, stopped and refused downloads with the lines they log; the
// confirmation file; package file names.
#include <gtest/gtest.h>

#include "Check.h"
#include "DownloadConfirmation.h"
#include "Downloader.h"
#include "Eventually.h"
#include "LogCapture.h"
#include "PackageClaim.h"
#include "PackageName.h"
#include "TestHttpServer.h"

#include <Poco/MD5Engine.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
namespace um = Tembrix::UpdateManager;
using um::DownloaderBackgrounder;

namespace {
std::string package(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<char>((i * 7919) % 251);
    return text;
}

std::string md5(const std::string& bytes)
{
    Poco::MD5Engine engine;
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pause between two blocks of a slowly served package: its 49 blocks
// take well over two seconds, long after a stop is asked for.
constexpr int kBlockDelayMs = 50;
// A stop ends a wait for the server at once: within this time, far above
// what a busy machine adds and far below the client's 10-s time-out.
constexpr auto kStopsAtOnce = std::chrono::seconds(5);
// A hostile server's download ends (at its 1.5-s deadline) within this time,
// far above what a busy machine adds.
constexpr auto kEndsWithin = std::chrono::seconds(30);

class Download : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::path(std::getenv("VYR7391_ROOT"))
            / ("dl-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "pkg.dmg";
    }

    void serve(const std::string& bytes, bool ranges = true, int blockDelayMs = 0)
    {
        TestHttpServer::Answer answer;
        answer.body = bytes;
        answer.ranges = ranges;
        answer.blockDelayMs = blockDelayMs;
        server.set("/pkg.dmg", answer);
    }

    DownloaderBackgrounder::Data request(const std::string& checksum, std::int64_t resume = 0) const
    {
        DownloaderBackgrounder::Data data;
        data.url = server.url("/pkg.dmg");
        data.outputFile = file.string();
        data.expectedChecksum = checksum;
        data.expectedSize = 0;
        data.resumeOffset = resume;
        return data;
    }

    // Waits (bounded) until the downloader has run its job.
    static um::DownloadState finish(DownloaderBackgrounder& downloader)
    {
        eventually([&] { return downloader.HasStopped() || downloader.GetState() == um::Stopped; });
        return downloader.GetState();
    }

    // Waits (bounded) until the first block of the package is on disk.
    bool writing() const
    {
        return eventually([this] { return fs::exists(file) && fs::file_size(file) > 0; });
    }

    bool logged(const std::string& text) const
    {
        for (const auto& r : capture.records())
            if (r.message == text)
                return true;
        return false;
    }

    TestHttpServer server;
    LogCapture capture;
    fs::path folder;
    fs::path file;
};
}  // namespace

// Fresh, resumed and restarted downloads all end with the whole package.
TEST_F(Download, FreshResumedAndRestartedDownloadsAreVerified)
{
    const std::string bytes = package(50000);
    struct Case
    {
        const char* name;
        std::size_t onDisk;   // bytes of the package already in the file
        std::int64_t resume;  // resume offset given
        bool serverHonoursRanges;
        const char* rangeHeader;  // expected, or nullptr
    };
    const Case cases[] = {
        {"fresh", 0, 0, true, nullptr},
        {"resumed", 20000, 20000, true, "bytes=20000-"},
        {"partial file of another size", 20000, 15000, true, nullptr},
        {"server sends everything again", 20000, 20000, false, "bytes=20000-"},
        {"already complete (416)", 50000, 50000, true, "bytes=50000-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        serve(bytes, c.serverHonoursRanges);
        fs::remove(file);
        if (c.onDisk > 0)
            std::ofstream(file, std::ios::binary) << bytes.substr(0, c.onDisk);
        const std::size_t before = server.requests().size();
        DownloaderBackgrounder downloader("product");
        downloader.StartDownload(request(md5(bytes), c.resume));
        EXPECT_EQ(finish(downloader), um::Verified);
        EXPECT_EQ(readFile(file), bytes);
        EXPECT_EQ(downloader.GetComputedChecksum(), md5(bytes));
        if (c.onDisk < bytes.size())
        {
            EXPECT_DOUBLE_EQ(downloader.GetProgress(), 1.0);
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        if (c.rangeHeader == nullptr)
        {
            EXPECT_FALSE(requests.back().has("Range"));
        }
        else
        {
            EXPECT_EQ(requests.back().headers.at("Range"), c.rangeHeader);
        }
    }
    EXPECT_TRUE(logged("HttpDownload:"));
    EXPECT_TRUE(logged("  * download url:" + server.url("/pkg.dmg")));
    EXPECT_TRUE(logged("  * output file:" + file.string()));
    EXPECT_TRUE(logged("  * expected checksum:" + md5(bytes)));
    EXPECT_TRUE(logged("Http request to path:" + server.url("/pkg.dmg")));
    EXPECT_TRUE(logged("File transfer complete"));
    EXPECT_TRUE(logged("Expected checksum is : '" + md5(bytes) + "'"));
    EXPECT_TRUE(logged("Comparison :0"));
}

// Size and checksum checks refuse a package, with their lines. A package of
// the full size whose checksum is wrong is deleted; a short one stays to be
// resumed.
TEST_F(Download, ChecksRefuseWrongPackages)
{
    const std::string bytes = package(30000);
    struct Case
    {
        const char* name;
        std::string checksum;
        std::size_t cutAfter;
        std::string line;
        bool fileKept;
    };
    const std::string f = file.string();
    std::string upper = md5(bytes);
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const Case cases[] = {
        {"wrong checksum", md5("other"), std::string::npos,
         "The checksum of " + f + " is " + md5(bytes) + " while " + md5("other") + " is expected", false},
        {"capital letters", upper, std::string::npos,
         "The checksum of " + f + " is " + md5(bytes) + " while " + upper + " is expected", false},
        {"empty checksum", "", std::string::npos, "Invalid expected checksum for " + f + " ()", true},
        {"short body", md5(bytes), 10000, "The size of " + f + " is 10000 while 30000 is expected", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHttpServer::Answer answer;
        answer.body = bytes;
        answer.cutAfter = c.cutAfter;
        server.set("/pkg.dmg", answer);
        fs::remove(file);
        DownloaderBackgrounder downloader("product");
        downloader.StartDownload(request(c.checksum));
        EXPECT_EQ(finish(downloader), um::Failed);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(fs::exists(file), c.fileKept);
    }
    EXPECT_TRUE(logged("Comparison :1"));
}

// A stop request ends the download at once, also while a read waits for
// the server; the partial file stays. A stop left over from one job does not
// stop the next download.
TEST_F(Download, StopsAndLateStops)
{
    const std::string bytes = package(400000);
    serve(bytes, true, kBlockDelayMs);
    {
        DownloaderBackgrounder downloader("product");
        downloader.StartDownload(request(md5(bytes)));
        ASSERT_TRUE(writing());
        downloader.StopDownload(true);
        EXPECT_EQ(downloader.GetState(), um::Stopped);
        const auto kept = fs::file_size(file);
        EXPECT_GT(kept, 0u);
        EXPECT_LT(kept, bytes.size());
        EXPECT_EQ(readFile(file), bytes.substr(0, kept));
    }

    // The answer is held back: the stop ends the wait for it at once (a
    // stop that waited for the client's 10-s time-out would fail the job),
    // and the next download of the same downloader runs to its end.
    TestHttpServer::Answer held;
    held.body = bytes;
    held.ranges = true;
    held.heldUntil = std::make_shared<std::atomic<bool>>(false);
    server.set("/pkg.dmg", held);
    fs::remove(file);
    const std::size_t asked = server.requests().size();
    DownloaderBackgrounder downloader("product");
    downloader.StartDownload(request(md5(bytes)));
    ASSERT_TRUE(eventually([&] { return server.requests().size() > asked; }));
    const auto stopped = std::chrono::steady_clock::now();
    downloader.StopDownload(true);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, kStopsAtOnce);
    EXPECT_EQ(downloader.GetState(), um::Stopped);

    serve(bytes);
    fs::remove(file);
    downloader.StartDownload(request(md5(bytes)));
    EXPECT_EQ(finish(downloader), um::Verified);
    EXPECT_EQ(readFile(file), bytes);
}

// Whatever the server sends, a download ends in bounded time, writes no
// more than the description allows and says why it failed: a package that
// announces more than its description's size (nothing is read, the file is
// deleted), more than the free disk can hold (nothing is written), a body
// dripped a byte at a time (the deadline), a server error.
TEST_F(Download, HostileServersEndTheDownloadWithAReason)
{
    const std::string bytes = package(307200);
    struct Case
    {
        const char* name;
        std::int64_t expectedSize;
        std::int64_t announced;
        int dripMs;
        int status;
        const char* reason;
        const char* line;
        bool removed;  ///< the package file goes
    };
    const Case cases[] = {
        {"announces 10^15 bytes", 307200, 1000000000000000, 0, 200, "The package is larger than its description says.",
         "the server announces 1000000000000000 bytes while", true},
        {"brings more than described", 1000, -1, 0, 200, "The package is larger than its description says.",
         "Stopped at ", true},
        {"more than the free disk", 1000000000000000, 1000000000000000, 0, 200, "Not enough free disk space.",
         "bytes free", false},
        {"drips", 307200, -2, 200, 200, "The download took too long.", "passed its deadline", false},
        {"server error", 307200, -2, 0, 500, "The server answered 500.", "Server answered 500", false},
    };
    // The removal of a refused package waits until the test has looked at
    // the state: the failure must not show before the package is gone.
    std::atomic<bool> removing{false};
    std::atomic<bool> looked{false};
    DownloaderBackgrounder::SetTestHook([&](DownloaderBackgrounder::JobPoint point) {
        if (point != DownloaderBackgrounder::JobPoint::Removal)
            return;
        removing = true;
        eventually([&] { return looked.load(); });
    });
    setenv("VYR7391_REQUEST_DEADLINE_MS", "1500", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        removing = false;
        looked = false;
        TestHttpServer::Answer answer;
        answer.body = bytes;
        answer.announcedLength = c.announced;
        answer.dripMs = c.dripMs;
        answer.status = c.status;
        server.set("/pkg.dmg", answer);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "part";
        LogCapture records;
        DownloaderBackgrounder downloader("product");
        auto data = request(md5(bytes), 4);
        data.expectedSize = c.expectedSize;
        const auto start = std::chrono::steady_clock::now();
        downloader.StartDownload(data);
        if (c.removed)
        {
            ASSERT_TRUE(eventually([&] { return removing.load(); }));
            EXPECT_EQ(downloader.GetState(), um::Downloading);
            EXPECT_EQ(downloader.GetFailureReason(), "");
            looked = true;
        }
        EXPECT_EQ(finish(downloader), um::Failed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kEndsWithin);
        EXPECT_EQ(downloader.GetFailureReason(), c.reason);
        bool logged = false;
        for (const auto& r : records.records())
            logged = logged || r.message.find(c.line) != std::string::npos;
        EXPECT_TRUE(logged) << c.line;
        if (c.removed)
        {
            EXPECT_FALSE(fs::exists(file));
        }
        else
        {
            EXPECT_LT(fs::exists(file) ? fs::file_size(file) : 0u, 1000u);
        }
    }
    DownloaderBackgrounder::SetTestHook({});
    unsetenv("VYR7391_REQUEST_DEADLINE_MS");
}

// A link planted at the package's path is never written through: the
// download fails and the link's target keeps its content.
TEST_F(Download, PlantedLinkIsNotFollowed)
{
    const std::string bytes = package(1000);
    serve(bytes);
    const fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, file);
    DownloaderBackgrounder downloader("product");
    downloader.StartDownload(request(md5(bytes), 4));
    EXPECT_EQ(finish(downloader), um::Failed);
    EXPECT_EQ(readFile(victim), "keep");
}

// Destroying a downloader in the middle of a download stops it after the
// current block and returns.
TEST_F(Download, DestructionStopsARunningDownload)
{
    const std::string bytes = package(400000);
    serve(bytes, true, kBlockDelayMs);
    {
        DownloaderBackgrounder downloader("product");
        downloader.StartDownload(request(md5(bytes)));
        ASSERT_TRUE(writing());
    }
    EXPECT_LT(fs::file_size(file), bytes.size());
}

// Addresses that are not HTTP: FTP is not downloaded, HTTPS fails with the
// client's line and no request.
TEST_F(Download, OtherSchemes)
{
    DownloaderBackgrounder downloader("product");
    auto data = request("x");
    data.url = "ftp://" + server.hostAndPort() + "/pkg.dmg";
    downloader.StartDownload(data);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(downloader.GetState(), um::Idle);
    data.url = "https://" + server.hostAndPort() + "/pkg.dmg";
    downloader.StartDownload(data);
    EXPECT_EQ(finish(downloader), um::Failed);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(file) && fs::file_size(file) > 0);
}

// Passwords in the package address never reach a record.
TEST_F(Download, PasswordsStayOutOfTheLog)
{
    const std::string bytes = package(1000);
    serve(bytes);
    DownloaderBackgrounder downloader("product");
    auto data = request(md5(bytes));
    data.url = "http://kim:it's3cret@" + server.hostAndPort() + "/pkg.dmg";
    downloader.StartDownload(data);
    EXPECT_EQ(finish(downloader), um::Verified);
    EXPECT_TRUE(logged("  * download url:http://kim@" + server.hostAndPort() + "/pkg.dmg"));
    for (const auto& r : capture.records())
    {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(r.message.find("s3cret"), std::string::npos);
    }
}

TEST(Check, SizeAndChecksum)
{
    const fs::path folder = fs::path(std::getenv("VYR7391_ROOT")) / "check";
    fs::create_directories(folder);
    for (const std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 100000u})
    {
        SCOPED_TRACE(size);
        const std::string bytes = package(size);
        std::ofstream(folder / "f", std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(um::Check::ComputeSize((folder / "f").string()), size);
        EXPECT_EQ(um::Check::ComputeChecksum((folder / "f").string()), md5(bytes));
    }
    EXPECT_EQ(um::Check::ComputeSize((folder / "missing").string()), 0u);
    EXPECT_EQ(um::Check::ComputeChecksum((folder / "missing").string()), "");
}

// The confirmation file byte for byte, written through a temporary file;
// sizes beyond 32 bits read back; a failure is reported, not thrown.
TEST(DownloadConfirmation, WrittenWholeAndReadBack)
{
    const fs::path folder = fs::path(std::getenv("VYR7391_ROOT")) / "confirm";
    fs::create_directories(folder);
    const fs::path pkg = folder / "a.dmg";
    const std::string checksum = "0123456789abcdef0123456789abcdef";
    std::ofstream(folder / "a.dmg.confirm") << "old";
    ASSERT_TRUE(um::DownloadConfirmation::Write(pkg.string(), 5000000000ULL, checksum));
    EXPECT_EQ(readFile(folder / "a.dmg.confirm"),
              "{\n    \"size\": \"5000000000\",\n    \"checksum\": \"" + checksum + "\"\n}\n");
    EXPECT_FALSE(fs::exists(folder / "a.dmg.confirm.tmp"));
    std::uint64_t size = 0;
    EXPECT_TRUE(um::DownloadConfirmation::ReadSize((folder / "a.dmg.confirm").string(), size));
    EXPECT_EQ(size, 5000000000ULL);

    for (const char* bad : {"", "{", "{\"size\": \"x\"}", "{\"checksum\": \"a\"}"})
    {
        SCOPED_TRACE(bad);
        std::ofstream(folder / "b.confirm", std::ios::trunc) << bad;
        EXPECT_FALSE(um::DownloadConfirmation::ReadSize((folder / "b.confirm").string(), size));
    }
    EXPECT_FALSE(um::DownloadConfirmation::ReadSize((folder / "none.confirm").string(), size));

    // A planted file is read only when it is a small regular file: a deep
    // nesting, an oversized file, a link or a pipe reads as no confirmation,
    // at once.
    const std::string padded =
        "{\"size\": \"7\", \"pad\": \"" + std::string(um::DownloadConfirmation::kMaxFileBytes, 'x') + "\"}";
    for (const std::string& planted : {std::string(1000000, '['), padded})
    {
        std::ofstream(folder / "b.confirm", std::ios::trunc) << planted;
        EXPECT_FALSE(um::DownloadConfirmation::ReadSize((folder / "b.confirm").string(), size));
    }
    std::ofstream(folder / "target.confirm") << "{\"size\": \"7\"}";
    fs::remove(folder / "link.confirm");
    fs::create_symlink(folder / "target.confirm", folder / "link.confirm");
    EXPECT_FALSE(um::DownloadConfirmation::ReadSize((folder / "link.confirm").string(), size));
    fs::remove(folder / "pipe.confirm");
    ASSERT_EQ(::mkfifo((folder / "pipe.confirm").c_str(), 0600), 0);
    EXPECT_FALSE(um::DownloadConfirmation::ReadSize((folder / "pipe.confirm").string(), size));

    // Links planted where a fixed temporary name would be are not followed,
    // and no temporary stays behind.
    const fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, folder / "a.dmg.confirm.tmp");
    ASSERT_TRUE(um::DownloadConfirmation::Write(pkg.string(), 7, checksum));
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_TRUE(um::DownloadConfirmation::ReadSize((folder / "a.dmg.confirm").string(), size));
    EXPECT_EQ(size, 7u);
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        temporaries += entry.path().filename().string().rfind("a.dmg.confirm.tmp.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(temporaries, 0);

    LogCapture capture;
    EXPECT_FALSE(um::DownloadConfirmation::Write((folder / "no-such-folder" / "a.dmg").string(), 1, checksum));
    bool reported = false;
    for (const auto& r : capture.records())
        reported = reported || r.message.rfind("Could not write the confirmation file ", 0) == 0;
    EXPECT_TRUE(reported);
}

// The package file name is the last segment of the address's path; names
// that would leave the downloads folder or name no file are refused.
TEST(PackageName, LastPathSegmentOnly)
{
    struct Case
    {
        const char* address;
        const char* name;  // nullptr: refused
    };
    const Case cases[] = {
        {"http://h/dl/Product-2.0.dmg", "Product-2.0.dmg"},
        {"http://h/dl/p.dmg?token=abc/def", "p.dmg"},
        {"http://h/dl/p.dmg#x/y", "p.dmg"},
        {"http://kim:pw@h/p.dmg", "p.dmg"},
        {"h/dl/p%20q.dmg", "p q.dmg"},
        {"http://h/dl/..", nullptr},
        {"http://h/dl/.", nullptr},
        {"http://h/dl/", nullptr},
        {"http://h", nullptr},
        {"http://h/a%2F..", nullptr},
        {"http://h/a%5C..", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        std::string name = "stale";
        EXPECT_EQ(um::PackageFileName(c.address, name), c.name != nullptr);
        EXPECT_EQ(name, c.name != nullptr ? c.name : "");
    }
}

// A name of any length a file may have is stored under one short enough for
// the package's own files beside it (lock file, confirmation and its
// temporary), which can all be made: its start and its extension stay, and
// names of one start stay apart; a UTF-8 character is never cut.
TEST(PackageName, LongNamesLeaveRoomForThePackagesOwnFiles)
{
    const fs::path folder = fs::path(std::getenv("VYR7391_ROOT")) / "long-names";
    fs::create_directories(folder);
    const std::string accented = "\xc3\xa9";  // two bytes
    struct Case
    {
        const char* name;
        std::string segment;
        bool kept;
    };
    const Case cases[] = {
        {"the longest kept", std::string(um::kLongestPackageName - 4, 'P') + ".dmg", true},
        {"one byte more", std::string(um::kLongestPackageName - 3, 'P') + ".dmg", false},
        {"the longest file name", std::string(251, 'P') + ".dmg", false},
        {"the same start", std::string(251, 'P') + "X.dmg", false},
        {"two-byte characters (the cut falls inside one)",
         "PP" +
             [&accented] {
                 std::string text;
                 while (text.size() < 250)
                     text += accented;
                 return text;
             }()
             + ".dmg",
         false},
        {"an extension too long to keep", "P." + std::string(300, 'x'), false},
    };
    std::set<std::string> names;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string name;
        ASSERT_TRUE(um::PackageFileName("http://h/dl/" + c.segment, name));
        EXPECT_LE(name.size(), um::kLongestPackageName);
        EXPECT_EQ(name == c.segment, c.kept);
        EXPECT_TRUE(names.insert(name).second) << name;
        if (!c.kept)
        {
            const std::size_t mark = name.find('~');
            ASSERT_NE(mark, std::string::npos) << name;
            EXPECT_EQ(c.segment.compare(0, mark, name, 0, mark), 0);
            // The first byte left out starts a character (is no 10xxxxxx).
            EXPECT_NE(static_cast<unsigned char>(c.segment[mark]) & 0xC0, 0x80);
            const std::size_t dot = c.segment.rfind('.');
            if (c.segment.size() - dot <= 16)
            {
                EXPECT_EQ(name.substr(name.size() - (c.segment.size() - dot)), c.segment.substr(dot));
            }
        }
        const fs::path package = folder / name;
        std::ofstream(package) << "package";
        EXPECT_TRUE(fs::exists(package));
        const boost::filesystem::path stored = package.string();
        EXPECT_TRUE(um::DownloadConfirmation::Write(stored, 7, "0123456789abcdef0123456789abcdef"));
        EXPECT_TRUE(fs::exists(um::DownloadConfirmation::PathFor(stored).string()));
        const um::PackageClaim claim(stored);
        EXPECT_TRUE(claim.IsHeld()) << claim.WhyNotMade();
    }
}
