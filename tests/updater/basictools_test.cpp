#include <gtest/gtest.h>

#include "DyLib.h"
#include "FileVersionFinder.h"
#include "Locations.h"
#include "Singleton.h"
#include "LogText.h"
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
        // a blank or a quote in the password
        {"  * download url:http://kim:pa ss@h/a.dmg", "  * download url:http://kim@h/a.dmg"},
        {"\tURL:            http://kim:pa ss\"s3cret@h:80/a.dmg", "\tURL:            http://kim@h:80/a.dmg"},
        {"http://joe:s3cret@[::1]:8080/p", "http://joe@[::1]:8080/p"},
        {"http://kim:p%40ss%3As3cret@h/a", "http://kim@h/a"},
        // addresses without scheme
        {"\tInstaller URL:           kim:s3cret@127.0.0.1:8080/dl/a.dmg",
         "\tInstaller URL:           kim@127.0.0.1:8080/dl/a.dmg"},
        {"user:s3cret@host", "user@host"},
        {"(kim:s3cret@h/x)", "(kim@h/x)"},
        // secret parameters
        {"http://h/a.dmg?password=s3cret&token=s3cret&v=2", "http://h/a.dmg?password=<hidden>&token=<hidden>&v=2"},
        {"URI Query:Password=s3cret;api_key=s3cret", "URI Query:Password=<hidden>;api_key=<hidden>"},
        {"Query: /a?access_token=s3cret#x", "Query: /a?access_token=<hidden>#x"},
        // authorization headers within a line
        {"headers: Authorization: Basic s3cret, Host: h", "headers: Authorization: Basic <hidden>"},
        {"got Proxy-Authorization: s3cret", "got Proxy-Authorization: <hidden>"},
        {"x authorization: bearer s3cret", "x authorization: bearer <hidden>"},
        {"Last authorization: Basic s3cret", "Last authorization: Basic <hidden>"},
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
        "/v1:2@3",
        "http://h/v1:2@3",
        "http://[::1]:8080/p",
        "user@host",
        "mail a@b.c and ProcessProductInfo : 12 ms",
        "the file /x/a:b@c.pkg has the extension pkg",
        "version=2&platform=mac&signer=Developer",
        "Comparison :0",
        "Package: \"/d/a:b@c.dmg\"",
        "Failed authorization: retrying later",
        "NoAuthorization: x y",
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

// A whole address loses the password of its user information, wherever it
// ends, and the values of its secret parameters; nothing else changes.
TEST(StlUtils, HideUrlCredentialsKnowsWhereTheAddressEnds)
{
    struct Case
    {
        const char* address;
        const char* expected;
    };
    const Case cases[] = {
        {"http://kim:pa ss\"s3cret@h/a", "http://kim@h/a"},
        {"http://joe:pa@s3cret@h/a?b=c@d", "http://joe@h/a?b=c@d"},
        {"kim:s3cret@host/Vyr.dmg", "kim@host/Vyr.dmg"},
        {"HTTP://kim:p%40ss%3As3cret@h", "HTTP://kim@h"},
        {"http://h/a?password=s e c&token=s3cret&v=1#f", "http://h/a?password=<hidden>&token=<hidden>&v=1#f"},
        {"http://h/v1:2@3", "http://h/v1:2@3"},
        {"http://[::1]:80/x", "http://[::1]:80/x"},
        {"http://joe@h/", "http://joe@h/"},
        {"/d/a:b@c.dmg", "/d/a:b@c.dmg"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Tembrix::stlutils::hide_url_credentials(c.address), c.expected);
    }
}

// Control characters become escapes, so a text never reaches past its line.
TEST(StlUtils, EscapeControlsKeepsEveryTextOnItsLine)
{
    const std::string text = std::string("a\nb\rc\td") + '\x01' + '\x7f' + "\xc3\xa9";
    EXPECT_EQ(Tembrix::stlutils::escape_controls(text), "a\\nb\\rc\\td\\x01\\x7F\xc3\xa9");
    EXPECT_EQ(Tembrix::stlutils::escape_controls(text, true), "a\nb\\rc\td\\x01\\x7F\xc3\xa9");
    EXPECT_EQ(Tembrix::stlutils::escape_controls(""), "");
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
