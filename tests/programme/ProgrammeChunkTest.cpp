// Chunks from the host: byte order, short, long, foreign and damaged ones.
#include "ParamProgramme.h"
#include "ParameterTable.h"
#include "ProgrammeChunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vyr;

namespace {
ParamProgramme defaults()
{
    ParamProgramme p{};
    p.setToDefaultV1();
    return p;
}

// A record with a value in every kind of field.
ParamProgramme sample()
{
    ParamProgramme p = defaults();
    for (int index = 0; index < 118; ++index)
        storeParameter(p, index, static_cast<float>(index % 10) / 10.0f + 0.05f);
    storeParameter(p, 116, 0.8f);
    storeParameter(p, 180, 12.0f);
    storeParameter(p, 230, -2.0f);
    storeParameter(p, 254, 5.0f);
    storeParameter(p, 263, 1.0f);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < kTrackingCurvePoints; ++i)
            p.curves[c][i] = static_cast<float>(c * 1000 + i) / 4096.0f;
    std::strcpy(p.path, "Bank/Sub/Preset");
    std::strcpy(p.name, "My Sound");
    p.midiChannel = 9.0f;
    p.controlMapId = 0x01020304;
    return p;
}

std::vector<unsigned char> bytesOf(const ParamProgramme& p)
{
    std::vector<unsigned char> b(sizeof(p));
    std::memcpy(b.data(), &p, sizeof(p));
    return b;
}

void reverseWord(std::vector<unsigned char>& b, size_t offset)
{
    std::swap(b[offset], b[offset + 3]);
    std::swap(b[offset + 1], b[offset + 2]);
}

// The same record as written on a machine of the other byte order.
std::vector<unsigned char> foreignBytesOf(const ParamProgramme& p)
{
    std::vector<unsigned char> b = bytesOf(p);
    reverseWord(b, 0);
    for (size_t off = 36; off < 5156; off += 4)
        reverseWord(b, off);
    reverseWord(b, 5268);
    return b;
}

TEST(ProgrammeChunk, RestoresInBothByteOrders)
{
    const ParamProgramme original = sample();
    for (bool foreign : {false, true})
    {
        SCOPED_TRACE(foreign ? "other byte order" : "machine byte order");
        const std::vector<unsigned char> chunk = foreign ? foreignBytesOf(original) : bytesOf(original);
        ParamProgramme scratch = defaults();
        ASSERT_TRUE(restoreChunk(chunk.data(), static_cast<int>(chunk.size()), scratch));
        for (int index = 0; index <= 264; ++index)
            ASSERT_EQ(readParameter(scratch, index), readParameter(original, index)) << index;
        EXPECT_EQ(std::memcmp(scratch.curves, original.curves, sizeof(original.curves)), 0);
        EXPECT_STREQ(scratch.path, "Bank/Sub/Preset");
        EXPECT_STREQ(scratch.name, "My Sound");
        EXPECT_STREQ(scratch.tag, "Vyr7391v2 V2.0");
        // The controller-map id is taken as stored, never converted.
        EXPECT_EQ(scratch.controlMapId, 0x01020304);
    }
}

TEST(ProgrammeChunk, ByteOrderVotes)
{
    float one = 1.0f;
    EXPECT_EQ(shouldSwapChunk(one), 0);
    swapFloat(&one);
    EXPECT_EQ(shouldSwapChunk(one), 1);
    EXPECT_EQ(shouldSwapChunk(0.0f), -1);  // zero reads the same both ways
    EXPECT_EQ(shouldSwapChunk(5.0f), -1);  // implausible either way

    // The first deciding probe wins: 116 and 117 at zero do not decide, 36 does.
    ParamProgramme p = defaults();
    storeParameter(p, 116, 0.0f);
    storeParameter(p, 117, 0.0f);
    storeParameter(p, 36, 0.25f);
    EXPECT_FALSE(chunkNeedsSwap(p));
    swapChunk(p);
    EXPECT_TRUE(chunkNeedsSwap(p));
}

TEST(ProgrammeChunk, ShortChunkLeavesTheRestAtTheBase)
{
    const ParamProgramme original = sample();
    ParamProgramme scratch = defaults();
    scratch.controlMapId = 77;  // the default configuration's id
    const std::vector<unsigned char> chunk = bytesOf(original);
    ASSERT_TRUE(restoreChunk(chunk.data(), 300, scratch));
    // 300 bytes carry version, tag and the first 66 words.
    for (int word = 0; word < kProgrammeWordCount; ++word)
    {
        const int index = parameterOfWord(word);
        const float expected = word < 66 ? original.params[word] : parameterDefault(index);
        ASSERT_EQ(scratch.params[word], expected) << "word " << word;
    }
    EXPECT_EQ(scratch.controlMapId, 77);
    EXPECT_STREQ(scratch.name, "defaut");
}

TEST(ProgrammeChunk, RejectedChunks)
{
    std::vector<unsigned char> wrongVersion = bytesOf(sample());
    const float two = 2.0f;
    std::memcpy(wrongVersion.data(), &two, 4);
    std::vector<unsigned char> nanVersion = bytesOf(sample());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nanVersion.data(), &nan, 4);
    const std::vector<unsigned char> good = bytesOf(sample());

    struct Case
    {
        const char* what;
        const void* data;
        int size;
    };
    const Case cases[] = {
        {"null pointer", nullptr, 5276},
        {"null pointer, no size", nullptr, 0},
        {"255 bytes", good.data(), 255},
        {"negative size", good.data(), -5},
        {"version 2.0", wrongVersion.data(), 5276},
        {"version not a number", nanVersion.data(), 5276},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParamProgramme scratch = defaults();
        EXPECT_FALSE(restoreChunk(c.data, c.size, scratch));
    }
}

TEST(ProgrammeChunk, OversizedChunkReadsOnlyTheRecord)
{
    // A chunk longer than the record: the extra bytes are never copied.
    std::vector<unsigned char> big = bytesOf(sample());
    big.resize(64 * 1024, 0xEE);
    ParamProgramme guard[3];
    for (auto& g : guard)
        g = defaults();
    std::memset(&guard[2], 0x11, sizeof(guard[2]));
    ASSERT_TRUE(restoreChunk(big.data(), static_cast<int>(big.size()), guard[1]));
    EXPECT_STREQ(guard[1].name, "My Sound");
    const std::vector<unsigned char> untouched(sizeof(ParamProgramme), 0x11);
    EXPECT_EQ(std::memcmp(&guard[2], untouched.data(), sizeof(ParamProgramme)), 0);
}

TEST(ProgrammeChunk, DamagedFieldsAreMended)
{
    ParamProgramme p = sample();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::memset(p.tag, 'T', sizeof(p.tag));
    std::memset(p.path, 'P', sizeof(p.path));
    std::memset(p.name, 'N', sizeof(p.name));
    p.params[parameterWord(5)] = nan;
    p.params[parameterWord(48)] = inf;
    p.params[parameterWord(180)] = 1000.0f;
    p.params[parameterWord(181)] = -7.0f;
    p.params[parameterWord(182)] = nan;
    p.params[parameterWord(254)] = 1e20f;
    p.curves[2][17] = nan;
    p.curves[3][254] = -inf;
    p.midiChannel = 1e30f;

    const std::vector<unsigned char> chunk = bytesOf(p);
    ParamProgramme scratch = defaults();
    ASSERT_TRUE(restoreChunk(chunk.data(), static_cast<int>(chunk.size()), scratch));
    EXPECT_EQ(std::strlen(scratch.tag), 31u);
    EXPECT_EQ(std::strlen(scratch.path), 63u);
    EXPECT_EQ(std::strlen(scratch.name), 47u);
    EXPECT_EQ(readParameter(scratch, 5), parameterDefault(5));
    EXPECT_EQ(readParameter(scratch, 48), 0.5f);
    EXPECT_EQ(readParameter(scratch, 180), -1.0f);
    EXPECT_EQ(readParameter(scratch, 181), -1.0f);
    EXPECT_EQ(readParameter(scratch, 182), -1.0f);
    EXPECT_EQ(readParameter(scratch, 254), 31.0f);
    EXPECT_EQ(scratch.curves[2][17], 0.0f);
    EXPECT_EQ(scratch.curves[3][254], 0.0f);
    EXPECT_EQ(scratch.midiChannel, 0.0f);
}

TEST(ProgrammeChunk, MidiChannelOnRestore)
{
    const std::pair<float, float> cases[] = {{17.0f, 0.0f}, {-3.0f, 0.0f}, {16.9f, 16.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& [stored, restored] : cases)
    {
        ParamProgramme p = sample();
        p.midiChannel = stored;
        const std::vector<unsigned char> chunk = bytesOf(p);
        ParamProgramme scratch = defaults();
        ASSERT_TRUE(restoreChunk(chunk.data(), static_cast<int>(chunk.size()), scratch));
        EXPECT_EQ(scratch.midiChannel, restored) << stored;
    }
}

TEST(ProgrammeChunk, PathSplitAndJoin)
{
    struct Case
    {
        const char* path;
        const char* bank;
        const char* subBank;
        const char* preset;
    };
    const Case cases[] = {
        {"A/B/C", "A", "B", "C"}, {"A/B/C/D", "A", "B", "C/D"}, {"Bank", "Bank", "", ""}, {"A/B", "A", "B", ""},
        {"", "", "", ""},         {"//", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        char path[kProgrammePathSize] = {};
        std::strcpy(path, c.path);
        std::string bank = "x", subBank = "x", preset = "x";
        splitProgrammePath(path, bank, subBank, preset);
        EXPECT_EQ(bank, c.bank);
        EXPECT_EQ(subBank, c.subBank);
        EXPECT_EQ(preset, c.preset);
    }
    // A path field without a terminator is read only inside its field.
    char full[kProgrammePathSize];
    std::memset(full, 'Z', sizeof(full));
    std::string bank, subBank, preset;
    splitProgrammePath(full, bank, subBank, preset);
    EXPECT_EQ(bank.size(), 64u);

    char joined[kProgrammePathSize];
    joinProgrammePath(joined, "Bank", "Sub", "Preset");
    EXPECT_STREQ(joined, "Bank/Sub/Preset");
    const std::string longName(100, 'L');
    joinProgrammePath(joined, "Bank", "Sub", longName.c_str());
    EXPECT_EQ(std::strlen(joined), 63u);
}

// The select mark lies in the tag field after its text: a marked chunk
// differs from the record only there, keeps its tag's text, and restores in
// both byte orders with its mark; records without it (the defaults, an
// earlier build's chunk) and damaged or foreign tags read as unmarked.
TEST(ProgrammeChunk, SelectMark)
{
    const ParamProgramme record = sample();
    EXPECT_FALSE(readSelectMark(record).present);
    for (const int levels : {0, kSelectMarkBank, kSelectMarkSubBank, kSelectMarkBank | kSelectMarkSubBank})
    {
        SCOPED_TRACE(levels);
        ParamProgramme marked = record;
        writeSelectMark(marked, levels);
        EXPECT_STREQ(marked.tag, record.tag);
        const SelectMark mark = readSelectMark(marked);
        EXPECT_TRUE(mark.present);
        EXPECT_EQ(mark.levels, levels);
        for (const std::vector<unsigned char>& bytes : {bytesOf(marked), foreignBytesOf(marked)})
        {
            ParamProgramme restored = defaults();
            ASSERT_TRUE(restoreChunk(bytes.data(), static_cast<int>(bytes.size()), restored));
            EXPECT_EQ(readSelectMark(restored).levels, levels);
            EXPECT_TRUE(readSelectMark(restored).present);
            clearSelectMark(restored);
            EXPECT_EQ(bytesOf(restored), bytesOf(record));
        }
    }

    // A tag whose text reaches the mark's bytes keeps its text, unmarked.
    ParamProgramme foreign = record;
    std::memset(foreign.tag, 'T', kProgrammeTagSize - 1);
    const std::vector<unsigned char> before = bytesOf(foreign);
    writeSelectMark(foreign, kSelectMarkBank);
    EXPECT_EQ(bytesOf(foreign), before);
    EXPECT_FALSE(readSelectMark(foreign).present);

    // Any byte of the mark changed (a signature off by a bit, a state byte
    // outside its pattern): no mark.
    ParamProgramme damaged = record;
    writeSelectMark(damaged, 0);
    const std::vector<unsigned char> marked = bytesOf(damaged), plain = bytesOf(record);
    int markBytes = 0;
    for (std::size_t at = 0; at < marked.size(); ++at)
    {
        if (marked[at] == plain[at])
            continue;
        SCOPED_TRACE(at);
        ++markBytes;
        std::vector<unsigned char> bytes = marked;
        bytes[at] ^= 0x80;
        ParamProgramme restored = defaults();
        ASSERT_TRUE(restoreChunk(bytes.data(), static_cast<int>(bytes.size()), restored));
        EXPECT_FALSE(readSelectMark(restored).present);
    }
    EXPECT_GT(markBytes, 0);
}

// An earlier build hands a restored chunk's tag back as it came, whatever it
// did meanwhile: a mark whose selection words or path were changed after it
// was written (a select made, another preset loaded) reads as absent, in
// both byte orders; with them unchanged it reads as written.
TEST(ProgrammeChunk, SelectMarkOfChangedWordsIsAbsent)
{
    ParamProgramme record = sample();
    storeParameter(record, kParamSelectBank, 0.25f);
    storeParameter(record, kParamSelectSubBank, 0.5f);
    storeParameter(record, kParamSelectPreset, 0.75f);
    struct Change
    {
        const char* label;
        int index;         ///< a selection word given `value`, or -1
        float value;       ///< ignored without a word
        const char* path;  ///< the path written instead, or null
    };
    const Change changes[] = {
        {"nothing changed", -1, 0.0f, nullptr},
        {"bank word", kParamSelectBank, 0.5f, nullptr},
        {"sub-bank word", kParamSelectSubBank, 0.0f, nullptr},
        {"preset word", kParamSelectPreset, 0.5f, nullptr},
        {"path", -1, 0.0f, "Bank/Sub/Other"},
        {"path lengthened", -1, 0.0f, "Bank/Sub/Preset2"},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.label);
        ParamProgramme marked = record;
        writeSelectMark(marked, kSelectMarkBank);
        if (change.index >= 0)
            storeParameter(marked, change.index, change.value);
        if (change.path != nullptr)
            std::strcpy(marked.path, change.path);
        const bool unchanged = change.index < 0 && change.path == nullptr;
        for (const std::vector<unsigned char>& bytes : {bytesOf(marked), foreignBytesOf(marked)})
        {
            ParamProgramme restored = defaults();
            ASSERT_TRUE(restoreChunk(bytes.data(), static_cast<int>(bytes.size()), restored));
            const SelectMark mark = readSelectMark(restored);
            EXPECT_EQ(mark.present, unchanged);
            EXPECT_EQ(mark.levels, unchanged ? kSelectMarkBank : 0);
            // Cleared all the same: the record is the chunk's without it.
            clearSelectMark(restored);
            ParamProgramme expected = marked;
            std::memcpy(expected.tag, record.tag, sizeof expected.tag);
            EXPECT_EQ(bytesOf(restored), bytesOf(expected));
        }
    }
}

TEST(ProgrammeChunk, BoundedCopy)
{
    char out[9];
    std::memset(out, 'Q', sizeof(out));
    copyBounded(out, sizeof(out), "Param 118 and more");
    EXPECT_STREQ(out, "Param 11");
    copyBounded(out, sizeof(out), nullptr);
    EXPECT_STREQ(out, "");
    copyBounded(out, 0, "nothing");  // writes nothing, must not crash
}
}  // namespace
