#include <gtest/gtest.h>

#include "DyLib.h"
#include "FileVersionFinder.h"
#include "Locations.h"
#include "Singleton.h"
#include "StlUtils.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Tembrix::stlutils::hide_passwords;
using Tembrix::stlutils::replace_all;
using Tembrix::stlutils::tokenize;

TEST(StlUtils, TokenizeSkipsRunsOfDelimitersAndAppends)
{
    std::vector<std::string> tokens{"kept"};
    tokenize("  a\t\tb  ", tokens, " \t");
    EXPECT_EQ(tokens, (std::vector<std::string>{"kept", "a", "b"}));

    std::vector<std::string> none;
    tokenize(" \t \t", none, " \t");
    tokenize("", none, " \t");
    EXPECT_TRUE(none.empty());

    std::vector<std::string> one;
    tokenize("word", one, " ");
    EXPECT_EQ(one, (std::vector<std::string>{"word"}));
}

TEST(StlUtils, ReplaceAllResumesBehindTheInsertedText)
{
    struct Case
    {
        const char* source;
        const char* search;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/./b/./c", "/./", "/", "/a/b/c"},
        {"/././", "/./", "/", "/./"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(replace_all(c.source, c.search, c.replacement), c.expected);
    }
}

// No log text may show a password: addresses with a scheme keep only the
// user name of their user information, authorization header lines hide their
// credentials, and every other text is left exactly as it is.
TEST(StlUtils, HidePasswordsHidesCredentialsAndNothingElse)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case hidden[] = {
        {"URI: http://joe:s3cret@host.example:8080/p/q?x=1", "URI: http://joe@host.example:8080/p/q?x=1"},
        {"http://kim:it's3cretK@h/", "http://kim@h/"},
        // every character the address syntax allows in user information
        {"http://u:s3cret-._~!$&'()*+,;=%41:x@h/a", "http://u@h/a"},
        {"\"http://joe:pa@s3cret@h/a\"", "\"http://joe@h/a\""},
        {"HTTP://joe:s3cret@h", "HTTP://joe@h"},
        {"ftp+x.y-z://joe:s3cret@h?q", "ftp+x.y-z://joe@h?q"},
        {"http://joe:s3cret@h#frag", "http://joe@h#frag"},
        {"http://:s3cret@h/", "http://@h/"},
        {"\tInstaller URL:           http://joe:s3cret@h/pkg.dmg", "\tInstaller URL:           http://joe@h/pkg.dmg"},
        {"Error occurred while downloading http://joe:s3cret@h/a.dmg to \"/x/a:b@c.dmg\"",
         "Error occurred while downloading http://joe@h/a.dmg to \"/x/a:b@c.dmg\""},
        {"http://a:s3cret@h/1 and http://b:s3cret@h/2", "http://a@h/1 and http://b@h/2"},
        {"Authorization: Basic am9lOnMzY3JldA==", "Authorization: Basic <hidden>"},
        {"authorization:Basic s3cret", "authorization: Basic <hidden>"},
        {"AUTHORIZATION: Basic s3cret", "AUTHORIZATION: Basic <hidden>"},
        {"Proxy-Authorization: Basic s3cret", "Proxy-Authorization: Basic <hidden>"},
        {"proxy-AUTHORIZATION: Digest s3cret", "proxy-AUTHORIZATION: Digest <hidden>"},
        {"Authorization: s3cret", "Authorization: <hidden>"},
        {"\tAuthorization: Basic s3cret", "\tAuthorization: Basic <hidden>"},
        {"HTTPRequest:\nHost: h\nAuthorization: Basic s3cret\nRange: bytes=10-",
         "HTTPRequest:\nHost: h\nAuthorization: Basic <hidden>\nRange: bytes=10-"},
    };
    for (const Case& c : hidden)
    {
        SCOPED_TRACE(c.text);
        const std::string result = hide_passwords(c.text);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(result.find("s3cret"), std::string::npos);
    }

    // Text that only looks like credentials stays as it is.
    const char* const unchanged[] = {
        "Current directory: \"/home/u/v1:2@3\"",
        "Package: \"/d/a:b@c.dmg\"",
        "Failed authorization: retrying later",
        "NoAuthorization: x y",
        "Last authorization: Basic x",
        "user:pw@host",
        "URI UserInfo: joe",
        "http://joe@h/a and http://h:80/b",
        "http://h/p?mail=a:b@c",
        "http://h/p#a:b@c",
        "http://h:80 \"/tmp/a:b@c\"",
        "://a:b@c",
        "",
    };
    for (const char* text : unchanged)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(hide_passwords(text), text);
    }
}

namespace {
struct SlowToBuild
{
    static std::atomic<int> built;
    SlowToBuild()
    {
        built.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready = true;
    }
    bool ready = false;
};
std::atomic<int> SlowToBuild::built{0};
}  // namespace

// Many threads asking at once get one instance, fully built; after the owner
// releases it a new one is created.
TEST(Singleton, ConcurrentFirstUseBuildsOneInstance)
{
    constexpr int kThreads = 16;
    SlowToBuild::built = 0;
    std::atomic<bool> go{false};
    std::vector<SlowToBuild*> seen(kThreads, nullptr);
    std::vector<char> readySeen(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[static_cast<size_t>(i)] = CSingleton<SlowToBuild>::getInstance();
            readySeen[static_cast<size_t>(i)] = seen[static_cast<size_t>(i)]->ready;
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(SlowToBuild::built.load(), 1);
    EXPECT_EQ(std::set<SlowToBuild*>(seen.begin(), seen.end()).size(), 1u);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_TRUE(readySeen[static_cast<size_t>(i)]);

    CSingleton<SlowToBuild>::releaseInstance();
    EXPECT_EQ(CSingleton<SlowToBuild>::m_pSingleton.load(), nullptr);
    CSingleton<SlowToBuild>::getInstance();
    EXPECT_EQ(SlowToBuild::built.load(), 2);
    CSingleton<SlowToBuild>::releaseInstance();
}

TEST(DyLib, FullPathNamesTheRunningProgram)
{
    const std::string path = Tembrix::GetDyLibFullPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.find("/./"), std::string::npos);
    EXPECT_TRUE(fs::equivalent(path, fs::read_symlink("/proc/self/exe")));
}

// Sets "HOME" (or unsets it) for one test and restores it afterwards.
class WithHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv("HOME"))
            saved = home;
    }
    void TearDown() override { setenv("HOME", saved.c_str(), 1); }
    std::string saved;
};

using LocationsTest = WithHome;

TEST_F(LocationsTest, FolderTable)
{
    const std::string root = std::getenv("VYR7391_ROOT");
    const std::string home = root + "/home-a";
    setenv("HOME", home.c_str(), 1);
    struct Case
    {
        Tembrix::Location location;
        std::string expected;
    };
    const Case cases[] = {
        {Tembrix::DataFolder, root + "/Library/"},
        {Tembrix::ProgramFiles86, ""},
        {Tembrix::ProgramFiles64, ""},
        {Tembrix::Desktop, home + "/Desktop/"},
        {Tembrix::Downloads, home + "/Downloads/"},
        {Tembrix::UserHome, home + "/"},
        {Tembrix::Root, root + "/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.location));
        std::string folder = "old";
        EXPECT_TRUE(Tembrix::GetLocation(c.location, folder));
        EXPECT_EQ(folder, c.expected);
    }
    // The downloads folder is created when missing.
    EXPECT_TRUE(fs::is_directory(home + "/Downloads"));

    std::string untouched = "old";
    EXPECT_FALSE(Tembrix::GetLocation(static_cast<Tembrix::Location>(7), untouched));
    EXPECT_EQ(untouched, "old");
}

TEST_F(LocationsTest, HomeFoldersKeepTheTildeWithoutHome)
{
    unsetenv("HOME");
    std::string folder;
    EXPECT_TRUE(Tembrix::GetLocation(Tembrix::Downloads, folder));
    EXPECT_EQ(folder, "~/Downloads/");
    EXPECT_TRUE(Tembrix::GetLocation(Tembrix::UserHome, folder));
    EXPECT_EQ(folder, "~/");
    EXPECT_FALSE(fs::exists("~"));
    EXPECT_TRUE(Tembrix::GetLocation(Tembrix::DataFolder, folder));
    EXPECT_EQ(folder, std::string(std::getenv("VYR7391_ROOT")) + "/Library/");
}

TEST_F(LocationsTest, KnownLocationTagsAreReplacedOnlyAtTheStart)
{
    const std::string root = std::getenv("VYR7391_ROOT");
    const std::string home = root + "/home-b";
    setenv("HOME", home.c_str(), 1);
    using Tembrix::UpdateManager::FileVersionFinder;
    struct Case
    {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"<data>a/x", root + "/Library/a/x"},
        {"<pf64>/Applications/x.app", "/Applications/x.app"},
        {"<pf86>/Applications/x.app", "/Applications/x.app"},
        {"<user>Music", home + "/Music"},
        {"<Data>a/x", "<Data>a/x"},
        {"<other>a/x", "<other>a/x"},
        {"<data", "<data"},
        {"a/<data>x", "a/<data>x"},
        {"<data>>x", root + "/Library/>x"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileVersionFinder::ReplaceKnownLocation(c.path), c.expected);
    }
}
