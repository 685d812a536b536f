// The installed-product scanner: definition files, rules and bundle versions
// read from Info.plist.
#include <gtest/gtest.h>

#include "FileVersionFinder.h"
#include "LogCapture.h"
#include "LogEngine.h"
#include "Scanner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
namespace um = Tembrix::UpdateManager;

namespace {
fs::path folder()
{
    const fs::path path = fs::path(std::getenv("VYR7391_ROOT"))
        / ("scan-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(path);
    return path;
}

// A bundle whose Info.plist gives `version` (no Info.plist when null).
fs::path bundle(const fs::path& where, const std::string& name, const char* version)
{
    const fs::path path = where / name;
    fs::create_directories(path / "Contents");
    if (version != nullptr)
        std::ofstream(path / "Contents" / "Info.plist") << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
                                                           "  <key>CFBundleName</key><string>X</string>\n"
                                                           "  <key>CFBundleVersion</key>\n  <string>"
                                                        << version << "</string>\n</dict></plist>\n";
    return path;
}

bool logged(const LogCapture& capture, const std::string& text)
{
    for (const auto& r : capture.records())
        if (r.message == text)
            return true;
    return false;
}
}  // namespace

TEST(BundleVersion, NormalisedFromInfoPlist)
{
    const fs::path where = folder();
    struct Case
    {
        const char* text;
        bool ok;
        const char* version;  // the text afterwards
    };
    const Case cases[] = {
        {"2.6.0.400", true, "2.6.0.400"},
        {"2.6", false, "before"},
        {"2.x.0", false, "before"},
        {"2.6b.0", true, "2.6.0"},
        {"1.02.3.beta", false, "1.2.3"},
        {"01.2.03", true, "1.2.3"},
        {"1..2.3", true, "1.2.3"},
        {"1.2.3.4.5", true, "1.2.3.4"},
        {"1.2.3.45678901234567890123456", false, "1.2.3"},    // 29 bytes fit; the fourth part overflows
        {"1.2.3.456789012345678901234567", false, "before"},  // 30 bytes do not fit
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const fs::path b = bundle(where, "B" + std::to_string(n++) + ".app", c.text);
        std::string version = "before";
        EXPECT_EQ(Tembrix::SharedObject::GetBundleVersionMac(b.string(), version), c.ok);
        EXPECT_EQ(version, c.version);
    }
    std::string version = "before";
    EXPECT_FALSE(Tembrix::SharedObject::GetBundleVersionMac((where / "none.app").string(), version));
    EXPECT_FALSE(Tembrix::SharedObject::GetBundleVersionMac(bundle(where, "empty.app", nullptr).string(), version));
}

TEST(Scanner, DefinitionFilesAndRules)
{
    const fs::path where = folder();
    bundle(where, "Good.app", "1.0.0");
    bundle(where, "NoVersion.app", nullptr);
    const fs::path definition = where / "scanner.json";
    std::ofstream(definition) << R"({"scanner": [
        {"name": "Both", "sku": "both", "rules": [{"file": ")"
                              << (where / "NoVersion.app").string() << R"("},
                                                 {"file": ")"
                              << (where / "Good.app").string() << R"("}]},
        {"name": "Registry", "sku": "reg", "rules": [{"regkey": ["HKLM/Software/T", "Version", "x", "y"]}]},
        {"name": "Absent", "sku": "absent", "rules": [{"file": ")"
                              << (where / "Missing.app").string() << R"("}]},
        {"name": "Versionless", "sku": "bare", "rules": [{}, {"file": ")"
                              << (where / "NoVersion.app").string() << R"(", "regkey": ["a", "b"]}, {"other": 1}]},
        {"name": "NoSku", "rules": []}
    ]})";
    LogCapture capture;
    um::Scanner scanner(definition.string());
    EXPECT_TRUE(scanner.IsInitialized());
    EXPECT_TRUE(scanner.HasDefinition("reg"));
    EXPECT_FALSE(scanner.HasDefinition("NoSku"));
    EXPECT_EQ(scanner.Scan("both"), std::make_pair(std::string("both"), std::string("1.0.0")));
    EXPECT_EQ(scanner.Scan("reg"), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(scanner.Scan("absent"), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(scanner.Scan("bare"), std::make_pair(std::string("bare"), std::string("unknown")));
    EXPECT_EQ(scanner.Scan("other"), std::make_pair(std::string(), std::string()));
    const auto all = scanner.Scan();
    CSingleton<Tembrix::CLog>::releaseInstance();  // the full scan's timer started the engine
    EXPECT_EQ(all, (std::map<std::string, std::string>{{"both", "1.0.0"}, {"bare", "unknown"}}));
    EXPECT_TRUE(logged(capture, "Missing a string in  RegkeyVersionFinder definition in json'regkey'"));
    EXPECT_TRUE(logged(capture, "Could not add Unknown Rule 'other'"));
    EXPECT_TRUE(logged(capture, "Product bare has 1 rules to find the product"));
    EXPECT_TRUE(logged(capture, "VersionFinderSet: Didn't find any version number."));
    EXPECT_TRUE(logged(capture, "Found /"));
    bool badProduct = false;
    for (const auto& r : capture.records())
        badProduct = badProduct || r.message.rfind("Bad scanner definition for product 'NoSku': ", 0) == 0;
    EXPECT_TRUE(badProduct);
}

TEST(Scanner, MissingOrBrokenDefinitions)
{
    const fs::path where = folder();
    std::ofstream(where / "bad.json") << "{";
    std::ofstream(where / "text.json") << R"({"scanner": "plain"})";
    std::ofstream(where / "none.json") << R"({"other": []})";
    struct Case
    {
        std::string path;
        bool initialized;
    };
    const Case cases[] = {{"", false},
                          {(where / "missing.json").string(), false},
                          {(where / "bad.json").string(), false},
                          {(where / "text.json").string(), true},
                          {(where / "none.json").string(), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        um::Scanner scanner(c.path);
        EXPECT_EQ(scanner.IsInitialized(), c.initialized);
        EXPECT_TRUE(scanner.Scan().empty());
        EXPECT_EQ(scanner.Scan("x"), std::make_pair(std::string(), std::string()));
    }
}
