/*
 * Checks the preset cache's text file and its helpers. saveCache writes one line per entry:
 * identifier, type, x, y, the two flags as 0 or 1, name and author, with positions in six-decimal
 * exponent form. loadCache replaces the entries from such a file and skips lines it cannot read,
 * rather than failing on them. The PresetCacheFile fixture makes sure the save folder exists and
 * removes the file after each test. Lookup by identifier and the instrument part of a vector are
 * tested on their own, without a file.
 */
#include "PresetCache.h"
#include "SoundMapTestData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace soundmaptest;
using namespace std::string_literals;

namespace {
// This relative path is resolved inside the test data folder, as dataFile(kCachePath) in TearDown
// shows.
const char* const kCachePath = "save/presetCache.dat";

// Name and author pass through the setters, so texts longer than 23 bytes are cut here just as
// they are when read back.
CPresetCacheEntry entry(int id, int type, float x, float y, const char* name, const char* author, bool first = false,
                        bool second = false)
{
    CPresetCacheEntry e;
    e.identifier = id;
    e.type = type;
    e.x = x;
    e.y = y;
    e.firstFlag = first;
    e.secondFlag = second;
    e.setName(name);
    e.setAuthor(author);
    return e;
}

// Positions are compared with float tolerance and texts as C strings, so bytes after the
// terminator do not matter.
void expectSameEntry(const CPresetCacheEntry& a, const CPresetCacheEntry& b)
{
    EXPECT_EQ(a.identifier, b.identifier);
    EXPECT_EQ(a.type, b.type);
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_EQ(a.firstFlag, b.firstFlag);
    EXPECT_EQ(a.secondFlag, b.secondFlag);
    EXPECT_STREQ(a.name, b.name);
    EXPECT_STREQ(a.author, b.author);
}

class PresetCacheFile : public ::testing::Test
{
protected:
    void SetUp() override { dataFolder().getChildFile("save").createDirectory(); }
    void TearDown() override { dataFile(kCachePath).deleteFile(); }

    bool save(const CPresetCache& cache) { return cache.saveCache(kCachePath, &productRecord()); }
    bool load(CPresetCache& cache) { return cache.loadCache(kCachePath, &productRecord()); }
};

// The file holds exactly the writer's lines, and reading it gives the same entries.
TEST_F(PresetCacheFile, WritesAndReadsBackByteForByte)
{
    CPresetCache cache;
    cache.entries = {entry(1001001, 1, 512.0f, 256.0f, "Warm_Pad", "Factory"),
                     entry(3006018, 11, 0.0f, 1023.0f, "Organ-1", "User", true, true),
                     entry(1002003, 0, 0.123456789f, 1.5f, "", "")};
    ASSERT_TRUE(save(cache));
    EXPECT_EQ(readBytes(kCachePath),
              "1001001,1,5.120000e+02,2.560000e+02,0,0,Warm_Pad,Factory\n"
              "3006018,11,0.000000e+00,1.023000e+03,1,1,Organ-1,User\n"
              "1002003,0,1.234568e-01,1.500000e+00,0,0,,\n");

    CPresetCache read;
    ASSERT_TRUE(load(read));
    ASSERT_EQ(read.entries.size(), cache.entries.size());
    for (size_t i = 0; i < read.entries.size(); ++i)
    {
        SCOPED_TRACE(i);
        CPresetCacheEntry expected = cache.entries[i];
        if (i == 2)
            expected.x = 0.1234568f;  // six decimals survive the file
        expectSameEntry(read.entries[i], expected);
    }
}

TEST_F(PresetCacheFile, EmptyCacheWritesAnEmptyFile)
{
    ASSERT_TRUE(save(CPresetCache()));
    EXPECT_EQ(readBytes(kCachePath), "");
}

// Names and authors with blanks, commas (in names), control and non-ASCII
// bytes are written with '_' so that every line stays one token.
TEST_F(PresetCacheFile, BytesThatWouldBreakTheLineAreWrittenAsUnderscore)
{
    CPresetCache cache;
    cache.entries = {entry(1001001, 2, 1.0f, 2.0f, "Big Bass, dark", "My Bank\t{x}"),
                     entry(1001002, 3, 3.0f, 4.0f, "Caf\xc3\xa9", "a,b")};
    ASSERT_TRUE(save(cache));
    // The blank and the comma in "Big Bass, dark" each become one '_'. The tab and braces in the
    // author do too, and so does each of the two non-ASCII bytes of "Caf\xc3\xa9". The author's
    // comma in "a,b" is kept, and it still reads back as "a,b", because the author takes the rest
    // of the token.
    EXPECT_EQ(readBytes(kCachePath),
              "1001001,2,1.000000e+00,2.000000e+00,0,0,Big_Bass__dark,My_Bank__x_\n"
              "1001002,3,3.000000e+00,4.000000e+00,0,0,Caf__,a,b\n");
    CPresetCache read;
    ASSERT_TRUE(load(read));
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_STREQ(read.entries[0].name, "Big_Bass__dark");
    EXPECT_STREQ(read.entries[0].author, "My_Bank__x_");
    EXPECT_STREQ(read.entries[1].name, "Caf__");
    EXPECT_STREQ(read.entries[1].author, "a,b");
}

TEST(PresetCacheEntry, TextsKeepTheirFirst23Bytes)
{
    CPresetCacheEntry e;
    // Only the first 23 of these 30 characters are kept.
    e.setName("abcdefghijklmnopqrstuvwxyz0123");  // 30 characters
    e.setAuthor("short");
    EXPECT_STREQ(e.name, "abcdefghijklmnopqrstuvw");
    EXPECT_STREQ(e.author, "short");
    e.setAuthor("");
    EXPECT_STREQ(e.author, "");
}

// What the reader makes of a file: each case lists the entries it expects
// as (identifier, type, x, y, name, author).
struct ReadCase
{
    const char* name;
    std::string file;
    std::vector<CPresetCacheEntry> expected;
};

// This reuses the file fixture, so each case writes its bytes to the real cache path.
class PresetCacheReader : public PresetCacheFile, public ::testing::WithParamInterface<ReadCase>
{};

TEST_P(PresetCacheReader, ReadsWhatItCanAndSkipsTheRest)
{
    writeBytes(kCachePath, GetParam().file);
    CPresetCache cache;
    // The stale entry must not survive a successful load, which shows that loading replaces the
    // entries instead of appending to them.
    cache.entries = {entry(1, 1, 1, 1, "stale", "stale")};
    ASSERT_TRUE(load(cache));
    ASSERT_EQ(cache.entries.size(), GetParam().expected.size());
    for (size_t i = 0; i < cache.entries.size(); ++i)
    {
        SCOPED_TRACE(i);
        expectSameEntry(cache.entries[i], GetParam().expected[i]);
    }
}

// The author here is 400 bytes, far past the reader's token buffer. The case below expects the
// author cut to 23 'A's while the rest of the line is still read.
const std::string kLongToken = "1001001,1,1.0e+00,2.0e+00,0,0,Name," + std::string(400, 'A');

// In these cases a blank ends a token. "Big Bass,Bank" therefore yields the name "Big" with no
// author, and the leftover token is skipped. Types 12 and -1 become 0 while 11 is kept. NaN,
// infinity and the float-overflowing 1e+99 drop the line. Positions -5 and 5000 are clamped to 0
// and 1023. An identifier that overflows an int drops its line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetCacheReader,
    ::testing::Values(
        ReadCase{"Empty", "", {}},
        ReadCase{"OneLine", "1001001,1,5.12e+02,2.56e+02,0,0,Pad,Bank\n", {entry(1001001, 1, 512, 256, "Pad", "Bank")}},
        ReadCase{
            "NoAuthorSeparator", "1001001,1,5.12e+02,2.56e+02,0,0,Pad\n", {entry(1001001, 1, 512, 256, "Pad", "")}},
        ReadCase{"SpaceInNameCutsTheLine",
                 "1001001,4,1e+00,2e+00,0,0,Big Bass,Bank\n1001002,5,3e+00,4e+00,0,0,Next,B\n",
                 {entry(1001001, 4, 1, 2, "Big", ""), entry(1001002, 5, 3, 4, "Next", "B")}},
        ReadCase{"FlagsAreNonZeroNumbers", "7,1,1e+00,1e+00,2,0,N,A\n", {entry(7, 1, 1, 1, "N", "A", true, false)}},
        ReadCase{"LongNameAndAuthorAreCut",
                 "7,1,1e+00,1e+00,0,0,abcdefghijklmnopqrstuvwxyz,ABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
                 {entry(7, 1, 1, 1, "abcdefghijklmnopqrstuvw", "ABCDEFGHIJKLMNOPQRSTUVW")}},
        ReadCase{"TooFewFieldsAreSkipped",
                 "1,2,3\n7,1,1e+00,1e+00,0,0,\n8,1,1e+00,1e+00,0,0,Kept,A\n",
                 {entry(8, 1, 1, 1, "Kept", "A")}},
        ReadCase{"GarbageBetweenLinesIsSkipped",
                 "hello\n\x01\x02\x00\xff\n7,1,1e+00,1e+00,0,0,A,B\nx,1,1e+00,1e+00,0,0,A,B\n"s,
                 {entry(7, 1, 1, 1, "A", "B")}},
        ReadCase{"TypesOutsideTheTableBecomeOther",
                 "1,12,1e+00,1e+00,0,0,A,B\n2,-1,1e+00,1e+00,0,0,A,B\n3,11,1e+00,1e+00,0,0,A,B\n",
                 {entry(1, 0, 1, 1, "A", "B"), entry(2, 0, 1, 1, "A", "B"), entry(3, 11, 1, 1, "A", "B")}},
        ReadCase{"NonFinitePositionsAreDropped",
                 "1,1,nan,1e+00,0,0,A,B\n2,1,1e+00,inf,0,0,A,B\n3,1,1e+99,1e+00,0,0,A,B\n"
                 "4,1,2e+00,2e+00,0,0,A,B\n",
                 {entry(4, 1, 2, 2, "A", "B")}},
        ReadCase{"PositionsAreClampedToTheMap", "1,1,-5e+00,5e+03,0,0,A,B\n", {entry(1, 1, 0, 1023, "A", "B")}},
        ReadCase{"OverflowingNumbersAreSkipped",
                 "99999999999,1,1e+00,1e+00,0,0,A,B\n2,1,1e+00,1e+00,0,0,A,B\n",
                 {entry(2, 1, 1, 1, "A", "B")}},
        ReadCase{"TokenLongerThanTheBufferIsCut",
                 kLongToken + "\n",
                 {entry(1001001, 1, 1, 2, "Name", "AAAAAAAAAAAAAAAAAAAAAAA")}},
        ReadCase{"CrLfLinesAndNoFinalLineFeed",
                 "1,1,1e+00,1e+00,0,0,A,B\r\n2,2,2e+00,2e+00,0,0,C,D",
                 {entry(1, 1, 1, 1, "A", "B"), entry(2, 2, 2, 2, "C", "D")}}),
    [](const auto& param) { return std::string(param.param.name); });

// A file that does not exist makes load return false, and the entries already held stay untouched.
TEST_F(PresetCacheFile, MissingFileLeavesTheEntries)
{
    CPresetCache cache;
    cache.entries = {entry(5, 1, 1, 1, "Kept", "A")};
    EXPECT_FALSE(load(cache));
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_STREQ(cache.entries[0].name, "Kept");
}

// The reader keeps the first kCacheMaxEntries lines of this file and ignores the three extra ones.
TEST_F(PresetCacheFile, ReaderStopsAtItsEntryLimit)
{
    std::string file;
    const std::string line = "1,1,1e+00,1e+00,0,0,A,B\n";
    file.reserve(line.size() * (kCacheMaxEntries + 3));
    for (int i = 0; i < kCacheMaxEntries + 3; ++i)
        file += line;
    writeBytes(kCachePath, file);
    CPresetCache cache;
    ASSERT_TRUE(load(cache));
    EXPECT_EQ(cache.entries.size(), static_cast<size_t>(kCacheMaxEntries));
}

// A file that cannot be created is reported, not taken for written.
TEST_F(PresetCacheFile, SaveIntoAMissingFolderFails)
{
    CPresetCache cache;
    cache.entries = {entry(1, 1, 1, 1, "A", "B")};
    EXPECT_FALSE(cache.saveCache("missing-folder/presetCache.dat", &productRecord()));
    // The failed save must not create the missing folder either.
    EXPECT_FALSE(dataFile("missing-folder").exists());
}

TEST(PresetCacheLookup, FindsTheFirstEntryWithTheIdentifier)
{
    CPresetCache cache;
    // Identifier 3 appears twice. Lookup returns the earlier entry, and an identifier with no
    // entry gives nullptr.
    cache.entries = {entry(3, 1, 1, 1, "first", ""), entry(4, 1, 1, 1, "other", ""), entry(3, 1, 1, 1, "second", "")};
    ASSERT_NE(cache.lookupEntry(3), nullptr);
    EXPECT_STREQ(cache.lookupEntry(3)->name, "first");
    EXPECT_EQ(cache.lookupEntry(9), nullptr);
}

TEST(PresetCacheVector, InstrumentPartHasTwelveValues)
{
    // The leading -1 checks that the call appends to the vector and leaves what was already there.
    std::vector<float> v{-1.0f};
    CPresetCache::buildInstContrib(3, 2.0f, v);
    // One old value plus twelve appended values. For the arguments (3, 2.0f), only the appended
    // value at position 3 is nonzero, and it is 14.
    ASSERT_EQ(v.size(), 13u);
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(v[static_cast<size_t>(t) + 1], t == 3 ? 14.0f : 0.0f) << t;
}
}  // namespace
