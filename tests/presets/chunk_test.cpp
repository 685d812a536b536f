/*
 * Checks CChunk, a record made of a four-byte tag, a two-byte length stored most significant byte
 * first, and at most 512 data bytes, as it is written to and read from a CCPFileIO. writeRecord
 * opens an output file, attaches it with SetFile, lets the caller set tag and data, then writes,
 * closes and returns the file's bytes. Reading goes record by record: Read loads the next record
 * whatever its tag, IsIdCorrect tells whether the tag matched, and the Get*Value calls interpret
 * the loaded data. SetFile must come first, and only with a file that is already open.
 */
#include "CChunk.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace presettest;

namespace {
// Writes one record set up by `fill` to a fresh file and returns its bytes.
template<typename Fill> std::string writeRecord(Fill fill)
{
    // The subfolder is made here because Open for writing in a missing folder fails.
    dataFolder().getChildFile("chunk").createDirectory();
    auto io = newFileIO();
    EXPECT_EQ(io->Open("chunk/out.dat", "wb"), 0);
    CChunk chunk;
    EXPECT_EQ(chunk.SetFile(io.get()), 0);
    fill(chunk);
    EXPECT_EQ(chunk.Write(), 0);
    EXPECT_EQ(io->Close(), 0);
    // The bytes are read only after Close, since written data reaches the target name only then.
    return readBytes("chunk/out.dat");
}

TEST(Chunk, RecordIsWrittenByteForByte)
{
    const std::string bytes = writeRecord([](CChunk& c) {
        c.SetID("NBSB");
        c.SetDatas("03", 2);
    });
    // Eight bytes: the tag, the length 2 as \0\x02, then the two data bytes; the explicit size
    // keeps the embedded NUL.
    EXPECT_EQ(bytes,
              std::string("NBSB\0\x02"
                          "03",
                          8));

    const std::string empty = writeRecord([](CChunk& c) {
        // A five-character id is cut to its first four characters, as the expected BANK record
        // shows.
        c.SetID("BANK ");
        c.SetDatas("", 0);
    });
    EXPECT_EQ(empty, std::string("BANK\0\0", 6));

    const std::string full(512, 'x');
    const std::string big = writeRecord([&](CChunk& c) {
        c.SetID("PARV");
        ASSERT_EQ(c.SetDatas(full.data(), 512), 0);
    });
    // 512 is the largest length accepted and is stored as 0x02 0x00.
    EXPECT_EQ(big, std::string("PARV\x02\x00", 6) + full);
}

TEST(Chunk, RecordsReadBackInOrder)
{
    using namespace std::string_literals;
    writeBytes("chunk/in.dat", "VYR7\0\x04"s + "2010" + "NBBK\0\x02"s + "05" + "BANK\0\0"s + "PRST\0\x05"s + "Lead1");
    auto io = newFileIO();
    ASSERT_EQ(io->Open("chunk/in.dat", "rb"), 0);
    CChunk chunk;
    ASSERT_EQ(chunk.SetFile(io.get()), 0);

    // The expected id may be longer than four characters; only the first four are compared with
    // the tag, so VYR7391 matches VYR7.
    ASSERT_EQ(chunk.Read("VYR7391"), 0);
    EXPECT_TRUE(chunk.IsIdCorrect());
    ASSERT_EQ(chunk.Read("NBBK"), 0);
    int count = -1;
    ASSERT_EQ(chunk.GetIntValue(&count), 0);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(chunk.Read("BANK"), 0);
    EXPECT_EQ(chunk.GetSize(), 0);
    ASSERT_EQ(chunk.Read("SBNK"), 0);  // a different tag is not an error
    EXPECT_FALSE(chunk.IsIdCorrect());
    // kMaxData + 1 leaves room for the terminating NUL after a full data area.
    char name[CChunk::kMaxData + 1];
    ASSERT_EQ(chunk.GetStringValue(name), 0);
    EXPECT_STREQ(name, "Lead1");
    // After the last record Read returns -2.
    EXPECT_EQ(chunk.Read("PRST"), -2);  // end of file
}

struct RefusalCase
{
    const char* name;
    std::string bytes;
};

class ChunkRefusal : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(ChunkRefusal, ReadFailsWithoutOverrun)
{
    writeBytes("chunk/bad.dat", GetParam().bytes);
    auto io = newFileIO();
    ASSERT_EQ(io->Open("chunk/bad.dat", "rb"), 0);
    CChunk chunk;
    ASSERT_EQ(chunk.SetFile(io.get()), 0);
    // Data set beforehand gives the failed Read an area to spoil; GetIntValue afterwards must
    // still stop inside it.
    ASSERT_EQ(chunk.SetDatas("12", 2), 0);
    // Every malformed record in kRefusals, whether cut short or declaring more than 512 bytes,
    // makes Read return -2.
    EXPECT_EQ(chunk.Read("PARV"), -2);
    // Reading the number terminates the data area inside its own bounds.
    int value = 0;
    EXPECT_EQ(chunk.GetIntValue(&value), 0);
}

// 0x0201 is 513, one above the limit; 0xFFFF is the largest value the length field can hold.
const RefusalCase kRefusals[] = {
    {"CutInTag", std::string("PA", 2)},
    {"CutInLength", std::string("PARV\x01", 5)},
    {"CutInData",
     std::string("PARV\0\x05"
                 "abc",
                 9)},
    {"LengthAbove512", std::string("PARV\x02\x01", 6) + std::string(513, '7')},
    {"LengthFFFF", std::string("PARV\xff\xff", 6) + std::string(1000, '7')},
};
INSTANTIATE_TEST_SUITE_P(Table, ChunkRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Chunk, ArgumentChecks)
{
    CChunk chunk;
    // Without an attached file Write and Read return -1, and null tag, data or file give -1 as
    // well.
    EXPECT_EQ(chunk.Write(), -1);
    EXPECT_EQ(chunk.Read("BANK"), -1);
    EXPECT_EQ(chunk.SetID(nullptr), -1);
    EXPECT_EQ(chunk.SetDatas(nullptr, 1), -1);
    EXPECT_EQ(chunk.SetFile(nullptr), -1);

    ASSERT_EQ(chunk.SetDatas("ab", 2), 0);
    const std::string big(513, 'z');
    // More than kMaxData bytes are refused with -6 and leave the earlier data in place.
    EXPECT_EQ(chunk.SetDatas(big.data(), 513), -6);
    char text[8];
    chunk.GetStringValue(text);
    EXPECT_STREQ(text, "ab");  // previous data kept

    auto closed = newFileIO();
    // A file object that was never opened is refused with -8.
    EXPECT_EQ(chunk.SetFile(closed.get()), -8);

    chunk.SetID("TYPE");
    // Four tag characters plus the NUL.
    char id[5];
    chunk.GetID(id);
    EXPECT_STREQ(id, "TYPE");
}

TEST(Chunk, NumbersInData)
{
    struct Case
    {
        const char* data;
        int result;
        int value;
    };
    // Text holding no number returns 0 and leaves the value at 42; a number too big for an int
    // returns -5, also leaving 42.
    const Case cases[] = {
        {"05", 0, 5}, {"-01", 0, -1}, {" 7", 0, 7}, {"123", 0, 123}, {"x", 0, 42}, {"", 0, 42}, {"99999999999", -5, 42},
    };
    CChunk chunk;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        ASSERT_EQ(chunk.SetDatas(c.data, static_cast<unsigned short>(std::strlen(c.data))), 0);
        int value = 42;
        EXPECT_EQ(chunk.GetIntValue(&value), c.result);
        EXPECT_EQ(value, c.value);
    }
    // Only the three given bytes count, so the trailing xyz is never parsed.
    ASSERT_EQ(chunk.SetDatas("2.5xyz", 3), 0);
    float f = 0.0f;
    EXPECT_EQ(chunk.GetFloatValue(&f), 0);
    EXPECT_EQ(f, 2.5f);
    ASSERT_EQ(chunk.SetDatas("\x01\x02", 2), 0);
    unsigned short s = 0;
    // The two data bytes combine most significant first: 0x01, 0x02 gives 0x0102.
    EXPECT_EQ(chunk.GetShortValue(&s), 0);
    EXPECT_EQ(s, 0x0102);
}
}  // namespace
