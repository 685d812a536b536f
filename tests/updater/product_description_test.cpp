/*
 * Tests for the updater's product-description layer: status texts, turning version strings into
 * one packed 64-bit number, the OS-support check against a swappable system-version provider,
 * parsing the server's resources answer with the log record it emits, and the factory that fills a
 * ProductDescription from one resource. JSON text goes through parseJson into a ptree, then
 * through ProductResources, which checks the answer and hands out a resource, and finally into
 * ProductDescriptionFactory::Create. SupportedSystem tests install a FixedSystem through a global
 * setter and must set it back to null before that object is destroyed. Factory failures print
 * their reason to standard output, so the create helper captures stdout around each call.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ProductDescription.h"
#include "ProductResources.h"
#include "SystemVersion.h"
#include "UpdateStatus.h"

#include <boost/property_tree/json_parser.hpp>

#include <cstdint>
#include <sstream>
#include <string>

namespace um = Tembrix::UpdateManager;
namespace trivial = boost::log::trivial;
using boost::property_tree::ptree;
using um::ProductDescription;

namespace {
// read_json throws on malformed text, so every literal handed to this helper must be valid JSON;
// malformed cases here are malformed in content, not in syntax.
ptree parseJson(const std::string& text)
{
    std::istringstream in(text);
    ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

constexpr std::uint64_t version(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0, std::uint64_t d = 0)
{
    return (a << 48) | (b << 32) | (c << 16) | d;
}
}  // namespace

TEST(UpdateStatus, Texts)
{
    // The array index is the numeric enum value; entries 5, 10, 12 and 13 expect "<error>" rather
    // than a status name.
    const char* expected[] = {"unknown",
                              "up-to-date",
                              "update needed",
                              "download in progress",
                              "download paused",
                              "<error>",
                              "installer available",
                              "installer start",
                              "install in progress",
                              "install complete",
                              "<error>",
                              "error",
                              "<error>",
                              "<error>"};
    for (int value = 0; value < 14; ++value)
    {
        SCOPED_TRACE(value);
        EXPECT_STREQ(um::ToString(static_cast<um::UpdateStatus>(value)), expected[value]);
    }
}

TEST(StringVersionToInt, VersionTable)
{
    struct Case
    {
        const char* text;
        std::uint64_t expected;
    };
    // The table pins these rules: at least two parts are needed, parts after the fourth are
    // dropped whatever they hold, each part must fit 0..65535, and a leading '+' or leading zeros
    // are accepted. A '-' sign, a space, an empty part, a non-numeric part or trailing letters
    // within the first four parts give 0. "65535.65535.65535.65535" fills every bit, hence
    // UINT64_MAX.
    const Case cases[] = {
        {"10.9", version(10, 9)},
        {"1.2", version(1, 2)},
        {"1.2.0.0", version(1, 2)},
        {"3.1.0.1", version(3, 1, 0, 1)},
        {"1.2.3.4", version(1, 2, 3, 4)},
        {"1.2.3.4.5", version(1, 2, 3, 4)},
        {"1.2.3.4.x", version(1, 2, 3, 4)},
        {"65535.65535.65535.65535", UINT64_MAX},
        {"+1.+2", version(1, 2)},
        {"01.002", version(1, 2)},
        {"10", 0},
        {"", 0},
        {"10.x", 0},
        {"10..1", 0},
        {"1.2.", 0},
        {".1", 0},
        {"1.70000", 0},
        {"1.65536", 0},
        {"99999999999999999999.1", 0},
        {"1.-1", 0},
        {"-1.2", 0},
        {"-0.1", 0},
        {"1 .2", 0},
        {"1.2a", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProductDescription::StringVersionToInt(c.text), c.expected);
    }
    // Since parts are packed high to low, plain integer order is version order: 2.0 is 2 << 48,
    // above 1.65535.65535, whose top part is only 1.
    EXPECT_GT(ProductDescription::StringVersionToInt("3.1.0.1"), ProductDescription::StringVersionToInt("3.1"));
    EXPECT_GT(ProductDescription::StringVersionToInt("2.0"), ProductDescription::StringVersionToInt("1.65535.65535"));
}

namespace {
// A negative part is not written, so the caller's variable keeps its prior value; the all -1 case
// uses this to check a provider that reports nothing.
class FixedSystem : public um::ISystemVersionProvider
{
public:
    FixedSystem(int major, int minor, int fix)
        : mMajor(major)
        , mMinor(minor)
        , mFix(fix)
    {}
    void GetSystemVersion(int& major, int& minor, int& fix) const override
    {
        if (mMajor >= 0)
            major = mMajor;
        if (mMinor >= 0)
            minor = mMinor;
        if (mFix >= 0)
            fix = mFix;
    }

private:
    int mMajor, mMinor, mFix;
};

class SupportedSystem : public ::testing::Test
{
protected:
    // Clears the global provider so a failed assertion cannot leave a pointer to a destroyed
    // FixedSystem installed for later tests.
    void TearDown() override { um::SetSystemVersionProvider(nullptr); }
};
}  // namespace

TEST_F(SupportedSystem, BoundsTable)
{
    struct Case
    {
        int major, minor, fix;
        const char* min;
        const char* max;
        bool expected;
    };
    // Bounds are inclusive and compared on the parts given: 10.10.5 passes a max of "10.10" but
    // 10.10.2 fails "10.10.1". An empty bound means no limit; an unreadable min is ignored while
    // an unreadable max rejects. A system version of 0.0.0, or one the provider never writes,
    // passes even bounds that exclude everything.
    const Case cases[] = {
        {10, 8, 0, "10.8", "10.10", true},
        {10, 7, 9, "10.8", "10.10", false},
        {10, 10, 0, "10.8", "10.10", true},
        {10, 10, 5, "10.8", "10.10", true},
        {10, 11, 0, "10.8", "10.10", false},
        {10, 11, 0, "", "", true},
        {1, 0, 0, "", "", true},
        {10, 9, 0, "", "10.8", false},
        {10, 9, 0, "10.8", "", true},
        {10, 9, 0, "junk", "", true},
        {10, 9, 0, "", "junk", false},
        {10, 10, 1, "", "10.10.1", true},
        {10, 10, 2, "", "10.10.1", false},
        {0, 0, 0, "99.0", "1.0", true},  // unreadable system passes
        {-1, -1, -1, "99.0", "1.0", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.fix) + " in ["
                     + c.min + ", " + c.max + "]");
        const FixedSystem system(c.major, c.minor, c.fix);
        // The provider points at a loop-local object, so it is reset at the end of each iteration,
        // before the object is destroyed.
        um::SetSystemVersionProvider(&system);
        ProductDescription description;
        description.mPlatformMinVersion = c.min;
        description.mPlatformMaxVersion = c.max;
        EXPECT_EQ(description.IsOsSupported(), c.expected);
        um::SetSystemVersionProvider(nullptr);
    }
}

TEST_F(SupportedSystem, KernelReleaseReadsThreeLeadingNumbers)
{
    struct Case
    {
        const char* release;
        int major, minor, fix;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.90.1-microsoft-standard-WSL2", 5, 15, 90},
        {"4.19", 4, 19, 0},
        {"6.8.0rc3", 6, 8, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.release);
        int major = 0, minor = 0, fix = 0;
        um::KernelReleaseVersionProvider::ParseRelease(c.release, major, minor, fix);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(fix, c.fix);
    }
    // The running kernel gives a usable version, so the test is a real one.
    int major = 0, minor = 0, fix = 0;
    // Nothing is installed here, so this reads the running kernel; a major of 0 would mean its
    // release string could not be parsed.
    um::GetSystemVersionProvider().GetSystemVersion(major, minor, fix);
    EXPECT_GT(major, 0);
}

TEST(ProductResources, RequestPath)
{
    EXPECT_EQ(um::ProductResources::CreatePath("VYR-7391", "mac", "latest"), "/api/resources/soft/VYR-7391/mac/latest");
}

// Answers and the one log line each gives on the resources channel.
TEST(ProductResources, AnswerCountTest)
{
    struct Case
    {
        const char* json;
        bool valid;
        trivial::severity_level severity;
        const char* line;  // prefix of the only record
    };
    // Each answer yields exactly one record: debug with the count when "total", a number or
    // numeric string, matches the array length; a warning when resources is empty, an empty object
    // included; an error for a count mismatch, a missing key, or a non-numeric total. A total of
    // -1 is a mismatch, not an empty answer.
    const Case cases[] = {
        {R"({"total": 1, "resources": [{"product_sku": "A"}]})", true, trivial::debug, "Parsing 1 resources"},
        {R"({"total": "2", "resources": [{"product_sku": "A"}, {"product_sku": "B"}]})", true, trivial::debug,
         "Parsing 2 resources"},
        {R"({"total": 2, "resources": [{"product_sku": "A"}]})", false, trivial::error,
         "Invalid resources: got 1 while total indicates 2"},
        {R"({"total": 0, "resources": []})", false, trivial::warning, "Resource is empty"},
        {R"({"total": 3, "resources": {}})", false, trivial::warning, "Resource is empty"},
        {R"({"resources": [{"product_sku": "A"}]})", false, trivial::error, "Ptree bad path exception: "},
        {R"({"total": 1})", false, trivial::error, "Ptree bad path exception: "},
        {R"({"total": "one", "resources": [{"product_sku": "A"}]})", false, trivial::error,
         "Ptree bad data exception: "},
        {R"({"total": -1, "resources": [{"product_sku": "A"}]})", false, trivial::error,
         "Invalid resources: got 1 while total indicates -1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        ptree answer = parseJson(c.json);
        LogCapture capture;
        const um::ProductResources resources(answer);
        EXPECT_EQ(resources.IsValidResources(), c.valid);
        if (c.valid)
        {
            // A valid answer hands out the first resource, so "A" is expected even when "B"
            // follows.
            EXPECT_EQ(resources.GetProductProperties().get<std::string>("product_sku"), "A");
        }
        else
        {
            // Every rejected answer gives an empty tree rather than a partial one.
            EXPECT_TRUE(resources.GetProductProperties().empty());
        }
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].channel, "| resource | ");
        EXPECT_EQ(records[0].severity, c.severity);
        // rfind with position 0 checks that the message starts with the prefix, since exception
        // text follows it.
        EXPECT_EQ(records[0].message.rfind(c.line, 0), 0u) << records[0].message;
    }
}

TEST(ProductResources, ShowPrintsTheFirstResourceAsATree)
{
    ptree answer = parseJson(R"({"total": 1, "resources": [{"name": "N", "links": {"href": "h"}}]})");
    const um::ProductResources resources(answer);
    ::testing::internal::CaptureStdout();
    // Show prints each node as "+key : value {", its children one space further in, then "}"; the
    // root has empty key and value.
    resources.Show();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "+ :  {\n +name : N {\n }\n +links :  {\n  +href : h {\n  }\n }\n}\n");
}

namespace {
// Every key the factory reads, plus "extra", which must be ignored.
const char* const kFullResource = R"({
    "product_sku": "VYR-7391", "name": "VYR 7391 V2", "permalink": "http://h.example/pkg.dmg",
    "version": "2.1.0", "links": {"product_page": {"href": "http://h.example/page"}},
    "resources_site_link": "http://h.example/site", "platform_min_version": "10.8",
    "platform_max_version": "10.10", "platform_display_version": "10.8 - 10.10",
    "size": 1048576, "checksum": "0123456789abcdef0123456789abcdef", "extra": "ignored"})";

// Runs the factory with installed version "2.0.0" and captures stdout, where a failed Create
// prints its reason; printed is optional.
bool create(const std::string& json, ProductDescription& out, std::string* printed = nullptr)
{
    const ptree resource = parseJson(json);
    um::ProductDescriptionFactory factory;
    ::testing::internal::CaptureStdout();
    const bool ok = factory.Create("VYR-7391", "2.0.0", resource, out);
    const std::string text = ::testing::internal::GetCapturedStdout();
    if (printed != nullptr)
        *printed = text;
    return ok;
}

// All required keys plus one extra member; field must be a JSON member with no trailing comma.
std::string withField(const std::string& field)
{
    return R"({"product_sku": "VYR-7391", "name": "N", "permalink": "P", "version": "1.0",
              "resources_site_link": "S", )"
        + field + "}";
}
}  // namespace

TEST(ProductDescriptionFactory, FullResourceFillsEveryField)
{
    ProductDescription d;
    ASSERT_TRUE(create(kFullResource, d));
    EXPECT_EQ(d.mLocalVersion, "2.0.0");
    EXPECT_EQ(d.mName, "VYR 7391 V2");
    EXPECT_EQ(d.mSku, "VYR-7391");
    EXPECT_EQ(d.mVersion, "2.1.0");
    EXPECT_EQ(d.mPermalink, "http://h.example/pkg.dmg");
    EXPECT_EQ(d.mProductPage, "http://h.example/page");
    EXPECT_EQ(d.mPlatformMinVersion, "10.8");
    EXPECT_EQ(d.mPlatformMaxVersion, "10.10");
    EXPECT_EQ(d.mPlatformDisplayVersion, "10.8 - 10.10");
    EXPECT_EQ(d.mSize, 1048576u);
    EXPECT_EQ(d.mChecksum, "0123456789abcdef0123456789abcdef");
}

TEST(ProductDescriptionFactory, PartialResources)
{
    struct Case
    {
        std::string json;
        bool ok;
        std::string productPage;
        std::uint64_t size;
    };
    // Size is read as an unsigned 64-bit number; a non-numeric, negative, fractional, object or
    // overflowing value gives 0 instead of failure. A missing product page falls back to the site
    // link. Missing both links, the permalink or the sku makes Create fail.
    const Case cases[] = {
        // Optional keys absent: empty texts and size 0.
        {R"({"product_sku": "VYR-7391", "name": "N", "permalink": "P", "version": "1.0",
             "resources_site_link": "S"})",
         true, "S", 0},
        // An empty product page link falls back to the site link.
        {withField(R"("links": {"product_page": {"href": ""}})"), true, "S", 0},
        {withField(R"("size": "1024")"), true, "S", 1024},
        {withField(R"("size": "1k")"), true, "S", 0},
        {withField(R"("size": "-5")"), true, "S", 0},
        {withField(R"("size": 1.5)"), true, "S", 0},
        {withField(R"("size": "18446744073709551615")"), true, "S", UINT64_MAX},
        {withField(R"("size": "18446744073709551616")"), true, "S", 0},
        {withField(R"("size": {"a": 1})"), true, "S", 0},
        // Neither product page nor site link.
        {R"({"product_sku": "VYR-7391", "name": "N", "permalink": "P", "version": "1.0"})", false, "", 0},
        {R"({"product_sku": "VYR-7391", "name": "N", "version": "1.0", "resources_site_link": "S"})", false, "", 0},
        {R"({"name": "N", "permalink": "P", "version": "1.0", "resources_site_link": "S"})", false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        ProductDescription d;
        std::string printed;
        EXPECT_EQ(create(c.json, d, &printed), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(d.mProductPage, c.productPage);
            EXPECT_EQ(d.mSize, c.size);
            EXPECT_TRUE(printed.empty()) << printed;
        }
        else
        {
            // The reason goes to standard output, one line.
            EXPECT_FALSE(printed.empty());
            EXPECT_EQ(printed.back(), '\n');
        }
    }
}

TEST(ProductDescriptionFactory, OtherSkuIsRejectedSilentlyAndLeavesTheRecord)
{
    for (const char* sku : {"vyr-7391", "VYR-7391 ", "OTHER"})
    {
        SCOPED_TRACE(sku);
        std::string json = kFullResource;
        // Replaces the 10-character quoted sku, quotes included; the match is exact and
        // case-sensitive, so lower case or a trailing space is another sku. Rejection prints
        // nothing and writes nothing into d.
        json.replace(json.find("\"VYR-7391\""), 10, std::string("\"") + sku + "\"");
        ProductDescription d;
        d.mName = "untouched";
        std::string printed;
        EXPECT_FALSE(create(json, d, &printed));
        EXPECT_EQ(d.mName, "untouched");
        EXPECT_TRUE(d.mSku.empty());
        EXPECT_TRUE(printed.empty());
    }
}

TEST(ProductDescriptionFactory, ObjectValuesOfRequiredKeysGiveEmptyTexts)
{
    ProductDescription d;
    // Objects and arrays have empty data in a ptree, so required keys holding them read as empty
    // text and Create still succeeds.
    ASSERT_TRUE(create(R"({"product_sku": "VYR-7391", "name": {"x": 1}, "permalink": ["a"], "version": "1.0",
                          "resources_site_link": "S"})",
                       d));
    EXPECT_EQ(d.mName, "");
    EXPECT_EQ(d.mPermalink, "");
}

// From the server's whole answer to a description, as the manager does it.
TEST(ProductDescriptionFactory, AnswerToDescription)
{
    ptree answer = parseJson(std::string(R"({"total": 1, "resources": [)") + kFullResource + "]}");
    const um::ProductResources resources(answer);
    ASSERT_TRUE(resources.IsValidResources());
    ProductDescription d;
    um::ProductDescriptionFactory factory;
    // The factory takes the single resource ProductResources hands out; the local version is
    // stored as given even when it is not a version.
    ASSERT_TRUE(factory.Create("VYR-7391", "not_installed", resources.GetProductProperties(), d));
    EXPECT_EQ(d.mLocalVersion, "not_installed");
    EXPECT_EQ(ProductDescription::StringVersionToInt(d.mVersion), version(2, 1, 0));
}

TEST(ProductDescription, DefaultRecordIsEmpty)
{
    const ProductDescription d;
    EXPECT_TRUE(d.mName.empty() && d.mSku.empty() && d.mVersion.empty() && d.mChecksum.empty());
    EXPECT_EQ(d.mSize, 0u);
}
