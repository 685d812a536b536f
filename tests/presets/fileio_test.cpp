/*
 * Tests the CCPFileIO given by newFileIO on files placed under the data folder. Table-driven cases
 * pin the result code of each operation, and scanner tests feed byte fixtures to ScanString,
 * ScanFloat, ScanInt and Gets. Writes go to a temporary that replaces the target only at Close,
 * which the write, fault and sweep tests observe on disk. A fault hook and a dialog object are
 * installed in SetUp and removed in TearDown, and removal tests put symbolic links to a folder
 * outside the data folder in the way. The number and UTF-8 helpers are tested directly.
 */
#include "CommaLocale.h"
#include "CJuceFileIO.h"
#include "FileDialogs.h"
#include "FileFaults.h"
#include "FixedPaths.h"
#include "NumberText.h"
#include "UntrustedText.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace presettest;

namespace {
// ---------------------------------------------------------------------------
// Result codes

struct CodeCase
{
    // Becomes the test name suffix, so each must be a distinct identifier.
    const char* name;
    // Runs on a fresh, unopened object and returns the code under test.
    std::function<int(CCPFileIO&)> operation;
    int expected;
};

class FileIOCodes : public ::testing::TestWithParam<CodeCase>
{
protected:
    void SetUp() override
    {
        writeBytes("codes/six.bin", "abcdef");
        // A four-byte length of 256, most significant first, followed by all 256 bytes; ReadString
        // still refuses it with -16, so 256 is above its limit.
        writeBytes("codes/len.bin", std::string("\0\0\x01\x00", 4) + std::string(256, 'a'));
        // The length says 5 but only two bytes follow, so ReadString reaches the end and gives
        // -27.
        writeBytes("codes/cut.bin", std::string("\0\0\0\x05", 4) + "ab");
    }
};

TEST_P(FileIOCodes, OperationGivesItsCode)
{
    // A new object for each case, so no open file carries over between cases.
    auto io = newFileIO();
    EXPECT_EQ(GetParam().operation(*io), GetParam().expected);
}

int openSix(CCPFileIO& io)
{
    return io.Open("codes/six.bin", "rb");
}

// Codes below: -1 for any failed Open, -20 for Close without an open file, -14 for reading without
// input or into a null buffer, -27 at end of file and -21 for most other refusals. Read returns
// the number of whole items read, as fread does.
const CodeCase kCodeCases[] = {
    {"OpenExisting", [](CCPFileIO& io) { return openSix(io); }, 0},
    {"OpenMissing", [](CCPFileIO& io) { return io.Open("codes/missing.bin", "r"); }, -1},
    {"OpenFolderForReading", [](CCPFileIO& io) { return io.Open("codes", "r"); }, -1},
    {"OpenFolderForWriting", [](CCPFileIO& io) { return io.Open("codes", "wb"); }, -1},
    {"OpenForWritingInMissingFolder", [](CCPFileIO& io) { return io.Open("nowhere/x.bin", "wb"); }, -1},
    {"OpenNullPath", [](CCPFileIO& io) { return io.Open(nullptr, "r"); }, -1},
    {"CloseNeverOpened", [](CCPFileIO& io) { return io.Close(); }, -20},
    {"CloseTwice",
     [](CCPFileIO& io) {
         openSix(io);
         io.Close();
         // A second Close gives the same -20 as one on an object never opened.
         return io.Close();
     },
     -20},
    {"CloseAfterRead",
     [](CCPFileIO& io) {
         openSix(io);
         return io.Close();
     },
     0},
    {"StatusBeforeOpen", [](CCPFileIO& io) { return io.GetStatus() != 0 ? 1 : 0; }, 1},
    {"StatusAfterOpen",
     [](CCPFileIO& io) {
         openSix(io);
         // Status is nonzero before Open, 0 while the file is open and 2 after Close.
         return io.GetStatus();
     },
     0},
    {"StatusAfterClose",
     [](CCPFileIO& io) {
         openSix(io);
         io.Close();
         return io.GetStatus();
     },
     2},
    {"WriteWithoutOutput",
     [](CCPFileIO& io) {
         openSix(io);
         // The file was opened with rb, so writing is refused.
         return io.Write("x", 1, 1);
     },
     -21},
    {"ReadWithoutInput",
     [](CCPFileIO& io) {
         char b[4];
         return io.Read(b, 1, 4);
     },
     -14},
    {"ReadNullBuffer",
     [](CCPFileIO& io) {
         openSix(io);
         return io.Read(nullptr, 1, 1);
     },
     -14},
    {"ReadAll",
     [](CCPFileIO& io) {
         openSix(io);
         char b[6];
         // Three items of two bytes take all six bytes, and the count 3 is returned.
         return io.Read(b, 2, 3);
     },
     3},
    {"ReadPastEnd",
     [](CCPFileIO& io) {
         openSix(io);
         char b[8];
         io.Read(b, 4, 1);
         // The first read took four of the six bytes; with two left a whole item cannot be read,
         // and the call reports -27 rather than a count of 0.
         return io.Read(b, 4, 1);
     },
     -27},
    {"ReadZeroBytes",
     [](CCPFileIO& io) {
         openSix(io);
         char b[1];
         // A zero-sized item counts as one item read.
         return io.Read(b, 0, 1);
     },
     1},
    {"ReadNegativeSize",
     [](CCPFileIO& io) {
         openSix(io);
         char b[1];
         // A negative item size is refused with -21.
         return io.Read(b, -1, 1);
     },
     -21},
    {"GetsWithoutInput",
     [](CCPFileIO& io) {
         char b[4];
         return io.Gets(4, b);
     },
     -14},
    {"GetsNullBuffer",
     [](CCPFileIO& io) {
         openSix(io);
         return io.Gets(4, nullptr);
     },
     -14},
    {"ScanStringNotOpen",
     [](CCPFileIO& io) {
         char b[8];
         // Scanning without an open file returns -21, whereas Read and Gets give -14.
         return io.ScanString(b);
     },
     -21},
    {"ScanIntNull",
     [](CCPFileIO& io) {
         openSix(io);
         return io.ScanInt(nullptr);
     },
     -21},
    {"ScanFloatOnWriter",
     [](CCPFileIO& io) {
         io.Open("codes/w.bin", "wb");
         float f;
         // Scanners need a file opened for reading.
         return io.ScanFloat(&f);
     },
     -21},
    {"GetPosWithoutInput",
     [](CCPFileIO& io) {
         long p;
         return io.GetPos(&p);
     },
     -21},
    {"SetPosInside",
     [](CCPFileIO& io) {
         openSix(io);
         return io.SetPos(3);
     },
     0},
    {"ReadStringTooLong",
     [](CCPFileIO& io) {
         io.Open("codes/len.bin", "r");
         std::string s;
         // ReadString behaves the same on a file opened with r.
         return io.ReadString(s);
     },
     -16},
    {"ReadStringCut",
     [](CCPFileIO& io) {
         io.Open("codes/cut.bin", "r");
         std::string s;
         return io.ReadString(s);
     },
     -27},
    {"DeleteMissing", [](CCPFileIO& io) { return io.Delete("codes/missing.bin"); }, 0},
    {"DeleteNonEmptyFolder", [](CCPFileIO& io) { return io.Delete("codes"); }, -21},
    {"RenameMissing", [](CCPFileIO& io) { return io.Rename("codes", "missing", "other"); }, -21},
    {"MkdirNull", [](CCPFileIO& io) { return io.Mkdir("codes", nullptr); }, -21},
    {"RmdirMissing", [](CCPFileIO& io) { return io.Rmdir("codes/missing"); }, 0},
    {"ListNullArray", [](CCPFileIO& io) { return io.GetFileList("codes", 4, nullptr); }, -14},
    {"CountMissingFolder", [](CCPFileIO& io) { return io.GetNbFiles("missing"); }, 0},
    {"CopyDoesNothing", [](CCPFileIO& io) { return io.Copy("a", "b") + io.CopyDir("a", "b"); }, 0},
};

// The case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Table, FileIOCodes, ::testing::ValuesIn(kCodeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------
// Scanners on byte fixtures

TEST(FileIOScan, StringTokensAreSplitBySeparatorBytes)
{
    // Besides space, tab, CR and LF, the bytes ~, {, 0xC8 and 0x7F also split tokens; the leading
    // spaces are skipped.
    auto io = openOver("  abc~def\xc8gh{ij\x7f"
                       "k\tl\r\nm");
    ASSERT_NE(io, nullptr);
    const char* expected[] = {"abc", "def", "gh", "ij", "k", "l", "m"};
    char text[CCPFileIO::kNameSize];
    for (const char* e : expected)
    {
        ASSERT_EQ(io->ScanString(text), 0);
        EXPECT_STREQ(text, e);
    }
    // Past the last token ScanString returns -27 and leaves an empty string.
    EXPECT_EQ(io->ScanString(text), -27);
    EXPECT_STREQ(text, "");
}

TEST(FileIOScan, NulByteEndsATokenAndIsPassedOnce)
{
    // ab, NUL, cd: the NUL ends ab and is then read once as an empty token before cd.
    auto io = openOver(std::string("ab\0cd", 5));
    ASSERT_NE(io, nullptr);
    char text[CCPFileIO::kNameSize];
    ASSERT_EQ(io->ScanString(text), 0);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(io->ScanString(text), 0);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(io->ScanString(text), 0);
    EXPECT_STREQ(text, "cd");
    EXPECT_EQ(io->ScanString(text), -27);
}

TEST(FileIOScan, LongTokenIsCutToTheBufferAndSkipped)
{
    std::string bytes(300, 'a');
    bytes += " next";
    auto io = openOver(bytes + " xyzw");
    ASSERT_NE(io, nullptr);
    // Guard bytes after the caller's area must stay untouched.
    char area[CCPFileIO::kNameSize + 8];
    std::memset(area, '#', sizeof(area));
    ASSERT_EQ(io->ScanString(area), 0);
    // The 300-byte token is cut to 255 characters plus the NUL, filling exactly the 256 bytes
    // before the guard.
    EXPECT_EQ(std::strlen(area), 255u);
    EXPECT_EQ(std::string(area + 256, 8), std::string(8, '#'));
    // The rest of the long token was skipped, so the next call returns next.
    ASSERT_EQ(io->ScanString(area), 0);
    EXPECT_STREQ(area, "next");
    char small[4];
    // An explicit size of 4 gives three characters and the NUL.
    ASSERT_EQ(io->ScanString(small, sizeof(small)), 0);
    EXPECT_STREQ(small, "xyz");
}

TEST(FileIOScan, FloatNeedsASeparatorAfterIt)
{
    float value = -7.0f;
    {
        auto io = openOver("1.5");
        // With no separator after 1.5 the number is not accepted: -27, and the value stays -7.
        EXPECT_EQ(io->ScanFloat(&value), -27);
        EXPECT_EQ(value, -7.0f);
    }
    {
        auto io = openOver("1.5\n  -2.25e1 abc ");
        ASSERT_EQ(io->ScanFloat(&value), 0);
        EXPECT_EQ(value, 1.5f);
        ASSERT_EQ(io->ScanFloat(&value), 0);
        // The exponent is honoured: -2.25e1 reads as -22.5.
        EXPECT_EQ(value, -22.5f);
        ASSERT_EQ(io->ScanFloat(&value), 0);
        EXPECT_EQ(value, 0.0f);  // a token without a number reads as 0
        // Only a space follows the last token, so the next call finds no token.
        EXPECT_EQ(io->ScanFloat(&value), -27);
    }
    {
        // A number token far longer than the scanner keeps.
        auto io = openOver("0." + std::string(400, '5') + " 3\n");
        ASSERT_EQ(io->ScanFloat(&value), 0);
        // Only a prefix of the 400 fives is parsed, giving about 0.5555556; the rest of the token
        // is skipped, so 3 comes next.
        EXPECT_FLOAT_EQ(value, 0.5555556f);
        ASSERT_EQ(io->ScanFloat(&value), 0);
        EXPECT_EQ(value, 3.0f);
    }
}

TEST(FileIOScan, IntReadsTheRestOfTheLine)
{
    auto io = openOver("word 12\nnext\n\n-7\r\n+5 tail\r"
                       "99999999999\nabc\n2147483647");
    ASSERT_NE(io, nullptr);
    char text[CCPFileIO::kNameSize];
    int value = 0;
    ASSERT_EQ(io->ScanString(text), 0);
    // ScanString took word; ScanInt takes the rest of that line, " 12".
    ASSERT_EQ(io->ScanInt(&value), 0);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(io->ScanString(text), 0);
    EXPECT_STREQ(text, "next");
    EXPECT_EQ(io->ScanInt(&value), -27);  // the rest of the "next" line is empty
    value = 99;
    EXPECT_EQ(io->ScanInt(&value), -27);  // the empty line
    EXPECT_EQ(value, 99);
    // The CR before LF belongs to the line end.
    ASSERT_EQ(io->ScanInt(&value), 0);
    EXPECT_EQ(value, -7);
    ASSERT_EQ(io->ScanInt(&value), 0);
    // +5 is accepted; the text after it is dropped and the lone CR ends that line, so the next
    // call starts at 99999999999.
    EXPECT_EQ(value, 5);
    EXPECT_EQ(io->ScanInt(&value), -21);  // does not fit: refused, nothing stored
    EXPECT_EQ(value, 5);
    ASSERT_EQ(io->ScanInt(&value), 0);
    EXPECT_EQ(value, 0);  // no digits reads as 0
    long wide = 0;
    // ScanLong reads the last line even though no newline ends it.
    ASSERT_EQ(io->ScanLong(&wide), 0);
    EXPECT_EQ(wide, 2147483647L);
    EXPECT_EQ(io->ScanLong(&wide), -27);
}

TEST(FileIOScan, GetsSkipsOneLine)
{
    auto io = openOver("# comment line\r\nname\n");
    ASSERT_NE(io, nullptr);
    char unused[4] = "xyz";
    // Gets consumes the whole line, CR LF included, and here leaves the caller's buffer untouched;
    // the line is kept, and GetLastLine returns it without the line end.
    ASSERT_EQ(io->Gets(4, unused), 0);
    EXPECT_STREQ(unused, "xyz");
    // The test relies on newFileIO returning a CJuceFileIO.
    EXPECT_EQ(static_cast<CJuceFileIO&>(*io).GetLastLine(), "# comment line");
    char text[CCPFileIO::kNameSize];
    ASSERT_EQ(io->ScanString(text), 0);
    EXPECT_STREQ(text, "name");
}

bool switchToCommaLocale()
{
    // Looks for a comma-decimal locale using a locales folder beside the data folder; false means
    // none could be set.
    return vyrtest::switchToCommaLocale(
        dataFolder().getParentDirectory().getChildFile("locales").getFullPathName().toStdString());
}

TEST(FileIOScan, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!switchToCommaLocale())
    {
        // Restored before skipping so later tests run under the original locale.
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no comma-decimal locale available";
    }
    auto io = openOver("1.5\n");
    float value = 0.0f;
    const int r = io->ScanFloat(&value);
    // Both helpers must write and read a point whatever the process locale is.
    const std::string text = vyr::formatFixed(2.5, 2);
    double parsed = 0.0;
    const bool ok = vyr::parseLeadingDouble("0.25", 4, parsed);
    // Every result is taken while the comma locale is active, and the locale is restored before
    // any check, so it is back whatever the checks find.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(r, 0);
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(text, "2.50");
    EXPECT_TRUE(ok);
    EXPECT_EQ(parsed, 0.25);
}

TEST(NumberText, IntegerParsingChecksRange)
{
    struct Case
    {
        const char* text;
        vyr::NumberParse result;
        int value;
    };
    const Case cases[] = {
        {"05", vyr::NumberParse::ok, 5},
        {"-01", vyr::NumberParse::ok, -1},
        {"  \t42xyz", vyr::NumberParse::ok, 42},
        {"-2147483648", vyr::NumberParse::ok, -2147483647 - 1},
        {"2147483647", vyr::NumberParse::ok, 2147483647},
        {"2147483648", vyr::NumberParse::outOfRange, -3},
        {"-2147483649", vyr::NumberParse::outOfRange, -3},
        {"-", vyr::NumberParse::noNumber, -3},
        {"", vyr::NumberParse::noNumber, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        int value = -3;
        // Leading spaces and tabs are skipped and trailing text ignored; on noNumber or outOfRange
        // the value keeps its -3, and the accepted range is exactly INT_MIN to INT_MAX.
        EXPECT_EQ(vyr::parseLeadingInt(c.text, 64, value), c.result);
        EXPECT_EQ(value, c.value);
    }
    int value = -3;
    // The length bounds the read: only the 12 of 12345 is seen.
    EXPECT_EQ(vyr::parseLeadingInt("12345", 2, value), vyr::NumberParse::ok);
    EXPECT_EQ(value, 12);  // never reads past the given length
}

// ---------------------------------------------------------------------------
// Writing

TEST(FileIOWrite, WrittenBytesAppearOnlyAtClose)
{
    writeBytes("w/old.txt", "old contents");
    auto io = newFileIO();
    ASSERT_EQ(io->Open("w/old.txt", "wb"), 0);
    ASSERT_EQ(io->Write("new", 1, 3), 0);
    io->Flush();
    // Flush does not publish: the target keeps its old bytes until Close.
    EXPECT_EQ(readBytes("w/old.txt"), "old contents");
    ASSERT_EQ(io->Close(), 0);
    // Close replaced the old contents instead of adding to them.
    EXPECT_EQ(readBytes("w/old.txt"), "new");  // replaced, not appended
    // A single file in w means Close left no temporary behind.
    EXPECT_EQ(dataFolder().getChildFile("w").getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST(FileIOWrite, OpeningForWritingAndClosingLeavesAnEmptyFile)
{
    writeBytes("w/empty.txt", "something");
    auto io = newFileIO();
    // Mode w with nothing written leaves the file empty at Close.
    ASSERT_EQ(io->Open("w/empty.txt", "w"), 0);
    ASSERT_EQ(io->Close(), 0);
    EXPECT_EQ(readBytes("w/empty.txt"), "");
}

TEST(FileIOWrite, InterruptedWriteKeepsTheOldFile)
{
    writeBytes("w/kept.txt", "precious");
    {
        auto io = newFileIO();
        ASSERT_EQ(io->Open("w/kept.txt", "wb"), 0);
        ASSERT_EQ(io->Write("half", 1, 4), 0);
        // Deleted without Close: the save never finished.
    }
    // Destroying the object without Close keeps the old bytes and leaves no dot-named temporary in
    // w.
    EXPECT_EQ(readBytes("w/kept.txt"), "precious");
    EXPECT_EQ(dataFolder().getChildFile("w").findChildFiles(juce::File::findFiles, false, ".*").size(), 0);
}

TEST(FileIOWrite, FailedCloseIsReportedAndKeepsWhatIsThere)
{
    dataFolder().getChildFile("w").createDirectory();
    auto io = newFileIO();
    // Open for writing succeeds although nothing named blocked exists yet; the target name is
    // taken only at Close.
    ASSERT_EQ(io->Open("w/blocked", "wb"), 0);
    ASSERT_EQ(io->Write("data", 1, 4), 0);
    // Something else takes the name meanwhile: the written file cannot be put in place.
    writeBytes("w/blocked/inner.txt", "other");
    // Close cannot move the temporary onto a folder and reports -21.
    EXPECT_EQ(io->Close(), -21);
    EXPECT_EQ(readBytes("w/blocked/inner.txt"), "other");
    // The temporary, named after the target with a leading dot, is gone even though publishing
    // failed.
    EXPECT_EQ(dataFolder().getChildFile("w").findChildFiles(juce::File::findFiles, false, ".blocked*").size(), 0);
}

TEST(FileIOWrite, DiscardKeepsTheOldFile)
{
    writeBytes("w/discarded.txt", "kept");
    auto io = newFileIO();
    ASSERT_EQ(io->Open("w/discarded.txt", "wb"), 0);
    ASSERT_EQ(io->Write("lost", 1, 4), 0);
    // Discard drops the written bytes and closes the file, so a following Close or Discard finds
    // nothing open and returns -20.
    EXPECT_EQ(io->Discard(), 0);
    EXPECT_EQ(io->Close(), -20);
    EXPECT_EQ(io->Discard(), -20);
    EXPECT_EQ(readBytes("w/discarded.txt"), "kept");
    EXPECT_EQ(dataFolder().getChildFile("w").findChildFiles(juce::File::findFiles, false, ".*").size(), 0);
}

// A sweep (of another process, say) while a file is written leaves its
// temporary alone, and the write completes; a leftover of a cut write goes.
TEST(FileIOWrite, ASweepLeavesTheTemporaryOfAWriteInProgress)
{
    // Cleared so that the final listing holds only this test's files.
    dataFolder().getChildFile("sweep").deleteRecursively();
    writeBytes("sweep/file.txt", "old");
    // A leftover in the .name.part form that temporaries take.
    writeBytes("sweep/.other.txt.part", "left by a cut write");
    auto writer = newFileIO();
    ASSERT_EQ(writer->Open("sweep/file.txt", "wb"), 0);
    ASSERT_EQ(writer->Write("new", 1, 3), 0);
    auto sweeper = newFileIO();
    // Another object may not remove the temporary of a write still open: -21.
    EXPECT_EQ(sweeper->DeleteTemporary("sweep/.file.txt.part"), -21);
    EXPECT_EQ(sweeper->DeleteTemporary("sweep/.other.txt.part"), 0);
    // A missing temporary counts as removed.
    EXPECT_EQ(sweeper->DeleteTemporary("sweep/.missing.txt.part"), 0);
    EXPECT_EQ(writer->Close(), 0);
    EXPECT_EQ(readBytes("sweep/file.txt"), "new");
    const auto left = dataFolder().getChildFile("sweep").findChildFiles(juce::File::findFiles, false, "*");
    // Only the target remains: the writer's temporary became file.txt and the leftover is gone.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].getFileName(), "file.txt");
}

TEST(FileIORead, OnlyRegularFilesOpen)
{
    const juce::File folder = dataFolder().getChildFile("special");
    folder.createDirectory();
    // mkfifo makes a named pipe, which is not a regular file.
    ASSERT_EQ(::mkfifo(folder.getChildFile("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    auto io = newFileIO();
    EXPECT_EQ(io->Open("special/fifo", "rb"), -1);  // opening it would block
    // A folder is refused too, and the same object still opens a plain file after both refusals.
    EXPECT_EQ(io->Open("special", "rb"), -1);
    writeBytes("special/plain", "x");
    EXPECT_EQ(io->Open("special/plain", "rb"), 0);
}

// Each operation that changes the disk fails through the injection point
// with its usual code and changes nothing.
struct FaultCase
{
    // Test name and printed name.
    const char* label;
    // The operation the hook makes fail in this case.
    vyr::FileOp op;
    std::function<int(CCPFileIO&)> run;
    // The code the run must return.
    int code;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.label;
}

class FileIOFaults : public ::testing::TestWithParam<FaultCase>
{
protected:
    // SetUp passes the fixture itself as context, and the hook answers true only for the operation
    // of the current case.
    static bool Hook(vyr::FileOp op, const char*, void* context)
    {
        return op == static_cast<FileIOFaults*>(context)->GetParam().op;
    }
    void SetUp() override
    {
        // Each case starts from the same tree: file.txt holding old and folder/inner.txt.
        dataFolder().getChildFile("faults").deleteRecursively();
        writeBytes("faults/file.txt", "old");
        writeBytes("faults/folder/inner.txt", "inner");
        // TearDown removes the hook so tests after this suite run without it.
        vyr::SetFileFaultHook(&FileIOFaults::Hook, this);
    }
    void TearDown() override { vyr::SetFileFaultHook(nullptr, nullptr); }
};

TEST_P(FileIOFaults, FailedOperationChangesNothing)
{
    const juce::File folder = dataFolder().getChildFile("faults");
    // Snapshot of every file and folder under faults as relative path = contents, sorted, so any
    // entry created, removed or changed shows up.
    const auto before = [&folder] {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            names.add(f.getRelativePathFrom(folder) + "=" + (f.existsAsFile() ? f.loadFileAsString() : ""));
        names.sort(false);
        return names.joinIntoString(",");
    };
    const juce::String start = before();
    auto io = newFileIO();
    EXPECT_EQ(GetParam().run(*io), GetParam().code);
    // Destroying the object first lets its cleanup run before the second snapshot.
    io.reset();
    EXPECT_EQ(before(), start);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FileIOFaults,
    ::testing::Values(
        FaultCase{"openWrite", vyr::FileOp::openWrite, [](CCPFileIO& io) { return io.Open("faults/file.txt", "wb"); },
                  -1},
        FaultCase{"write", vyr::FileOp::write,
                  [](CCPFileIO& io) {
                      io.Open("faults/file.txt", "wb");
                      const int rc = io.Write("new", 1, 3);
                      // After a failed write the object stays failed: an empty Write and Close
                      // return -29 too.
                      EXPECT_EQ(io.Write(nullptr, 0, 0), -29);
                      EXPECT_EQ(io.Close(), -29);
                      return rc;
                  },
                  -29},
        FaultCase{"publish", vyr::FileOp::publish,
                  [](CCPFileIO& io) {
                      io.Open("faults/file.txt", "wb");
                      io.Write("new", 1, 3);
                      // Writing succeeds, but moving the temporary onto file.txt fails, so Close
                      // returns -21 and old stays.
                      return io.Close();
                  },
                  -21},
        FaultCase{"remove", vyr::FileOp::remove, [](CCPFileIO& io) { return io.Delete("faults/file.txt"); }, -21},
        FaultCase{"removeTemporary", vyr::FileOp::remove,
                  [](CCPFileIO& io) { return io.DeleteTemporary("faults/file.txt"); }, -21},
        FaultCase{"makeFolder", vyr::FileOp::makeFolder, [](CCPFileIO& io) { return io.Mkdir("faults", "new"); }, -21},
        FaultCase{"removeFolder", vyr::FileOp::removeFolder, [](CCPFileIO& io) { return io.Rmdir("faults/folder"); },
                  -21},
        FaultCase{"emptyFolder", vyr::FileOp::removeFolder,
                  [](CCPFileIO& io) { return io.EmptyFolder("faults/folder"); }, -21},
        FaultCase{"rename", vyr::FileOp::rename, [](CCPFileIO& io) { return io.Rename("faults", "folder", "moved"); },
                  -21}),
    [](const auto& param) { return std::string(param.param.label); });

// A removal acts on the entry itself: a symbolic link to a folder of the
// user's, as the entry removed, on the way to it or inside a folder removed
// or emptied, never costs the user a file. A link goes only when it is the
// entry or lies inside what is removed.
struct LinkCase
{
    const char* label;
    // The removal under test.
    std::function<int(CCPFileIO&)> run;
    int code;
    const char* linksAfter;  ///< the links left under "links/", joined by ','
    const char* ownAfter;    ///< our own files left under "links/real/", joined by ','
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.label;
}

// SetUp builds a user folder outside the data folder and five links to it under links/; each case
// runs one removal, then compares the user's files, the links left and our own files with the
// expected ones.
class FileIOLinks : public ::testing::TestWithParam<LinkCase>
{
protected:
    /// The user's folder, beside the data folder.
    static juce::File user() { return dataFolder().getParentDirectory().getChildFile("user-folder"); }
    static juce::File links() { return dataFolder().getChildFile("links"); }

    void SetUp() override
    {
        // Both trees are rebuilt for every case, since removals change them.
        links().deleteRecursively();
        user().deleteRecursively();
        // .d.txt.part has the temporary name form, so a DeleteTemporary through a link would reach
        // it.
        for (const char* name : {"a.txt", "b.txt", "sub/c.txt", ".d.txt.part"})
        {
            user().getChildFile(name).getParentDirectory().createDirectory();
            user().getChildFile(name).replaceWithText(name);
        }
        // "entry", ".entry.part": links as the entry; "via": a link on the
        // way; "real": a folder of ours with links inside, one level down too.
        writeBytes("links/real/own.txt", "own");
        writeBytes("links/real/deeper/mine.txt", "mine");
        // Each name in kLinks becomes a symbolic link to the whole user folder.
        for (const char* name : kLinks)
            ASSERT_EQ(::symlink(user().getFullPathName().toRawUTF8(),
                                links().getChildFile(name).getFullPathName().toRawUTF8()),
                      0)
                << name;
    }

    // This order fixes the order of names in linksLeft, which the expected strings follow.
    static constexpr const char* kLinks[] = {"entry", ".entry.part", "via", "real/inner", "real/deeper/inner"};

    /// The user's files, as "name=bytes".
    static std::string userFiles()
    {
        juce::StringArray files;
        // Searches subfolders, so sub/c.txt is included.
        for (const juce::File& f : user().findChildFiles(juce::File::findFiles, true, "*"))
            files.add(f.getRelativePathFrom(user()) + "=" + f.loadFileAsString());
        files.sort(false);
        return files.joinIntoString(",").toStdString();
    }

    static std::string linksLeft()
    {
        juce::StringArray left;
        // Only entries that are still symbolic links count.
        for (const char* name : kLinks)
            if (links().getChildFile(name).isSymbolicLink())
                left.add(name);
        return left.joinIntoString(",").toStdString();
    }

    static std::string ownLeft()
    {
        juce::StringArray left;
        for (const char* name : {"own.txt", "deeper/mine.txt"})
            if (links().getChildFile("real").getChildFile(name).existsAsFile())
                left.add(name);
        return left.joinIntoString(",").toStdString();
    }
};

TEST_P(FileIOLinks, NothingIsRemovedThroughALink)
{
    const std::string before = userFiles();
    // Sorted case-sensitively, the dotted name comes first.
    ASSERT_EQ(before, ".d.txt.part=.d.txt.part,a.txt=a.txt,b.txt=b.txt,sub/c.txt=sub/c.txt");
    auto io = newFileIO();
    EXPECT_EQ(GetParam().run(*io), GetParam().code);
    // The user's files must be untouched whatever the removal returned.
    EXPECT_EQ(userFiles(), before) << "a file of the user's folder was removed through a link";
    EXPECT_EQ(linksLeft(), GetParam().linksAfter);
    EXPECT_EQ(ownLeft(), GetParam().ownAfter);
}

// Every link left: the expected result when a removal takes nothing.
const char* const kAllLinks = "entry,.entry.part,via,real/inner,real/deeper/inner";
const char* const kAllOwn = "own.txt,deeper/mine.txt";

// Removing a link as the entry takes just the link; a path passing through a link is refused with
// -21; removing or emptying a folder of ours takes the links inside but not what they point to.
// EmptyFolder, unlike Rmdir, refuses a link as the entry.
INSTANTIATE_TEST_SUITE_P(
    Removals, FileIOLinks,
    ::testing::Values(
        LinkCase{"DeleteALink", [](CCPFileIO& io) { return io.Delete("links/entry"); }, 0,
                 ".entry.part,via,real/inner,real/deeper/inner", kAllOwn},
        LinkCase{"DeleteThroughALink", [](CCPFileIO& io) { return io.Delete("links/via/a.txt"); }, -21, kAllLinks,
                 kAllOwn},
        LinkCase{"DeleteATemporaryThatIsALink", [](CCPFileIO& io) { return io.DeleteTemporary("links/.entry.part"); },
                 0, "entry,via,real/inner,real/deeper/inner", kAllOwn},
        LinkCase{"DeleteATemporaryThroughALink",
                 [](CCPFileIO& io) { return io.DeleteTemporary("links/via/.d.txt.part"); }, -21, kAllLinks, kAllOwn},
        LinkCase{"RemoveAFolderThatIsALink", [](CCPFileIO& io) { return io.Rmdir("links/entry"); }, 0,
                 ".entry.part,via,real/inner,real/deeper/inner", kAllOwn},
        LinkCase{"RemoveAFolderThroughALink", [](CCPFileIO& io) { return io.Rmdir("links/via/sub"); }, -21, kAllLinks,
                 kAllOwn},
        LinkCase{"RemoveAFolderWithLinksInside", [](CCPFileIO& io) { return io.Rmdir("links/real"); }, 0,
                 "entry,.entry.part,via", ""},
        LinkCase{"EmptyAFolderThatIsALink", [](CCPFileIO& io) { return io.EmptyFolder("links/entry"); }, -21, kAllLinks,
                 kAllOwn},
        LinkCase{"EmptyAFolderThroughALink", [](CCPFileIO& io) { return io.EmptyFolder("links/via/sub"); }, -21,
                 kAllLinks, kAllOwn},
        LinkCase{"EmptyAFolderWithLinksInside", [](CCPFileIO& io) { return io.EmptyFolder("links/real"); }, 0,
                 "entry,.entry.part,via", ""}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(FileIOWrite, BinaryHelpersUseMostSignificantByteFirst)
{
    dataFolder().getChildFile("w").createDirectory();
    {
        auto io = newFileIO();
        ASSERT_EQ(io->Open("w/bin.dat", "wb"), 0);
        // Expected bytes: 0x12 0x34 for the short, ff ff ff fe for -2, then a four-byte length of
        // 2 and hi.
        ASSERT_EQ(io->WriteShort(static_cast<short>(0x1234)), 0);
        ASSERT_EQ(io->WriteInt(-2), 0);
        ASSERT_EQ(io->WriteString("hi"), 0);
        ASSERT_EQ(io->Close(), 0);
    }
    EXPECT_EQ(readBytes("w/bin.dat"), std::string("\x12\x34\xff\xff\xff\xfe\0\0\0\x02hi", 12));
    auto io = newFileIO();
    ASSERT_EQ(io->Open("w/bin.dat", "rb"), 0);
    short s = 0;
    int i = 0;
    std::string text;
    ASSERT_EQ(io->ReadShort(s), 0);
    ASSERT_EQ(io->ReadInt(i), 0);
    ASSERT_EQ(io->ReadString(text), 0);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(text, "hi");
    // All twelve bytes were consumed, so the next ReadShort gives -27.
    EXPECT_TRUE(io->IsEof());
    EXPECT_EQ(io->ReadShort(s), -27);
}

// ---------------------------------------------------------------------------
// Folders and listings

TEST(FileIOFolders, CreateListRenameDelete)
{
    auto io = newFileIO();
    // Mkdir takes a parent path and a single folder name.
    ASSERT_EQ(io->Mkdir("tree/save", "P0"), 0);
    ASSERT_EQ(io->Mkdir("tree/save", "P1"), 0);
    writeBytes("tree/save/P0/NomPreset", "Bank");
    writeBytes("tree/save/a.txt", "a");
    writeBytes("tree/save/.hidden", "h");
    writeBytes("tree/save/b.txt", "b");

    // Counts cover the top level only: two folders, and three files with .hidden included.
    EXPECT_EQ(io->GetNbDir("tree/save"), 2);
    EXPECT_EQ(io->GetNbFiles("tree/save"), 3);
    CCPFileIO::NameBuffer names[2];
    std::memset(names, '#', sizeof(names));
    // The array holds two names but the return is the total, three; it is filled with # first so
    // an entry left unwritten fails the check.
    EXPECT_EQ(io->GetFileList("tree/save", 2, names), 3);
    for (auto& n : names)
        EXPECT_TRUE(std::strcmp(n, "a.txt") == 0 || std::strcmp(n, "b.txt") == 0 || std::strcmp(n, ".hidden") == 0)
            << n;
    // With room for none, GetAllList still returns the count of files and folders, five.
    EXPECT_EQ(io->GetAllList("tree/save", 0, names), 5);
    EXPECT_TRUE(io->FolderExists("tree/save", "P1"));
    // Folder names are compared case-sensitively.
    EXPECT_FALSE(io->FolderExists("tree/save", "p1"));
    EXPECT_TRUE(io->FileExists("tree/save/P0/NomPreset"));
    // FileExists is false for a folder.
    EXPECT_FALSE(io->FileExists("tree/save/P0"));

    EXPECT_EQ(io->Rename("tree/save", "a.txt", "b.txt"), 0);  // a file over a file
    EXPECT_EQ(readBytes("tree/save/b.txt"), "a");
    EXPECT_EQ(io->Rename("tree/save", "P0", "P1"), 0);  // a folder over an empty folder
    EXPECT_EQ(readBytes("tree/save/P1/NomPreset"), "Bank");
    ASSERT_EQ(io->Mkdir("tree/save", "P2"), 0);
    EXPECT_EQ(io->Rename("tree/save", "P2", "P1"), -21);  // a non-empty target stays
    EXPECT_EQ(readBytes("tree/save/P1/NomPreset"), "Bank");

    EXPECT_EQ(io->Delete("tree/save/b.txt"), 0);
    // Rmdir removes P1 together with its NomPreset file.
    EXPECT_EQ(io->Rmdir("tree/save/P1"), 0);
    EXPECT_FALSE(dataFolder().getChildFile("tree/save/P1").exists());
    // Only P2 remains: P0 became P1, which was then removed.
    EXPECT_EQ(io->GetNbDir("tree/save"), 1);
}

TEST(FileIOFolders, DataFolderLiesUnderTheFixedRoot)
{
    auto io = newFileIO();
    std::string path;
    io->GetSavePath(path);
    // fixedPath places the absolute path under the fixed root.
    EXPECT_EQ(path, vyr::fixedPath("/Library/Tembrix/VYR 7391 V2"));
    // rfind from position 0 tests that path starts with the root.
    EXPECT_EQ(path.rfind(vyr::fixedRoot(), 0), 0u);
}

// ---------------------------------------------------------------------------
// Dialogs

class ScriptedDialogs : public IFileDialogs
{
public:
    // Records the title, patterns and start folder it was given and hands back the scripted file;
    // returns false when cancel is set.
    bool chooseFileToOpen(const juce::String& t, const juce::File& start, const juce::String& p,
                          juce::File& chosen) override
    {
        title = t;
        patterns = p;
        startFolder = start;
        chosen = answer;
        return !cancel;
    }
    bool chooseFileToSave(const juce::String& t, const juce::File& start, const juce::String& p,
                          juce::File& chosen) override
    {
        // Save dialogs follow the same script.
        return chooseFileToOpen(t, start, p, chosen);
    }
    bool askQuestion(const juce::String& t, const juce::String& m, const juce::String& yes,
                     const juce::String& no) override
    {
        // All four texts in one string, so a single comparison checks them.
        question = t + "|" + m + "|" + yes + "|" + no;
        return replace;
    }

    juce::File answer;
    bool cancel = false;
    bool replace = false;
    juce::String title, patterns, question;
    juce::File startFolder;
};

class FileIODialogs : public ::testing::Test
{
protected:
    // Removed in TearDown because dialogs is destroyed with the fixture.
    void SetUp() override { SetFileDialogs(&dialogs); }
    void TearDown() override { SetFileDialogs(nullptr); }
    ScriptedDialogs dialogs;
};

TEST(FileIOPatterns, ImportPatternList)
{
    // A leading dot becomes a * pattern, and an extension ending in 2 also brings the same
    // extension without the 2.
    EXPECT_EQ(ImportPatternList(".vyrbank2"), "*.vyrbank2;*.vyrbank");
    EXPECT_EQ(ImportPatternList(".txt"), "*.txt");
    EXPECT_EQ(ImportPatternList("bank2"), "bank2;bank");
}

TEST_F(FileIODialogs, ImportOpensTheChosenFile)
{
    writeBytes("import/in.vyrbank2", "VYR7");
    dialogs.answer = dataFolder().getChildFile("import/in.vyrbank2");
    auto io = newFileIO();
    // With every argument null the import title, the bank patterns and the home folder are used,
    // and the chosen file is left open for reading.
    ASSERT_EQ(io->OpenWithFileDialog(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dialogs.title, "Please select the file you want to import...");
    EXPECT_EQ(dialogs.patterns, "*.vyrbank2;*.vyrbank");
    EXPECT_EQ(dialogs.startFolder, juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    char tag[5] = {};
    EXPECT_EQ(io->Read(tag, 4, 1), 1);
    EXPECT_STREQ(tag, "VYR7");

    dialogs.cancel = true;
    auto cancelled = newFileIO();
    // Cancelling the dialog returns -21.
    EXPECT_EQ(cancelled->OpenWithFileDialog(nullptr, nullptr, nullptr, nullptr), -21);
    dialogs.cancel = false;
    dialogs.answer = dataFolder().getChildFile("import/missing.vyrbank2");
    auto missing = newFileIO();
    // A chosen file that does not exist fails like Open with -1; the given extension replaces the
    // default patterns.
    EXPECT_EQ(missing->OpenWithFileDialog(nullptr, ".other", nullptr, nullptr), -1);
    EXPECT_EQ(dialogs.patterns, "*.other");
}

TEST_F(FileIODialogs, ExportAddsTheExtensionAndAsksBeforeReplacing)
{
    dialogs.answer = dataFolder().getChildFile("export/out.txt");
    dataFolder().getChildFile("export").createDirectory();
    {
        auto io = newFileIO();
        // The chosen out.txt is saved as out.vyrbank2, and no question is asked while that name is
        // free.
        ASSERT_EQ(io->NewWithFileDialog("Bank", nullptr, nullptr), 0);
        EXPECT_EQ(dialogs.title, "Please select the file you want to export...");
        EXPECT_TRUE(dialogs.question.isEmpty());
        ASSERT_EQ(io->Write("one", 1, 3), 0);
        ASSERT_EQ(io->Close(), 0);
    }
    EXPECT_EQ(readBytes("export/out.vyrbank2"), "one");

    dialogs.replace = false;
    auto declined = newFileIO();
    // An existing target brings up the replace question; declining returns -21 and keeps the file
    // as it was.
    EXPECT_EQ(declined->NewWithFileDialog("Bank", nullptr, nullptr), -21);
    EXPECT_EQ(dialogs.question,
              "out.vyrbank2 already exists. Do you want to replace it ?|A file or folder with the "
              "same name already exists. Replacing it will overwrite its contents.|Replace|Cancel");
    EXPECT_EQ(readBytes("export/out.vyrbank2"), "one");

    dialogs.replace = true;
    auto replaced = newFileIO();
    // Accepting replaces the contents once Close runs.
    ASSERT_EQ(replaced->NewWithFileDialog("Bank", nullptr, nullptr), 0);
    ASSERT_EQ(replaced->Write("two", 1, 3), 0);
    ASSERT_EQ(replaced->Close(), 0);
    EXPECT_EQ(readBytes("export/out.vyrbank2"), "two");
}
}  // namespace

// Each well-formed sequence becomes its code point; each byte of a cut, overlong, surrogate or
// out-of-range sequence, and each byte that cannot start one, becomes one U+FFFD; a zero byte ends
// the text.
TEST(UntrustedText, DecodesOnlyWellFormedUtf8)
{
    // U+FFFD, the Unicode replacement character.
    const juce::String bad = juce::String::charToString(0xFFFD);
    struct Case
    {
        std::string bytes;
        juce::String expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", juce::String::charToString(0x63) + "af" + juce::String::charToString(0xE9)},
        {"\xf0\x9f\x8e\xb9", juce::String::charToString(0x1F3B9)},
        {"a\xc3", "a" + bad},                         // sequence cut by the end
        {"\xe2\x82", bad + bad},                      // three-byte lead, two bytes left
        {"\xff\xfe", bad + bad},                      // bytes that never start a sequence
        {"\xc0\xaf", bad + bad},                      // overlong slash
        {"\xed\xa0\x80", bad + bad + bad},            // surrogate
        {"\xf4\x90\x80\x80", bad + bad + bad + bad},  // above U+10FFFF
        {std::string("ab\0cd", 5), "ab"},             // a zero byte ends the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyr::stringFromUntrustedUtf8(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;
}
