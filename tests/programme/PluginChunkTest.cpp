// The programme through the binary interface, as a host sees it: the
// command-line host's loader sets parameters, saves and restores chunks and
// reads names and texts with buffers of the sizes hosts use.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using vsthost::HostedPlugin;

namespace {
// Offsets of the chunk format (pinned independently of the record's header).
constexpr size_t kParamsOffset = 36;
// The path field runs from here to kNameOffset, which is 64 bytes.
constexpr size_t kPathOffset = 5156;
// The name field is 48 bytes, ending at the MIDI channel word.
constexpr size_t kNameOffset = 5220;
constexpr size_t kMidiChannelOffset = 5268;
// The MIDI channel float at 5268 plus one more 4-byte word ends the record at 5276 bytes.
constexpr size_t kChunkSize = 5276;

// Copies four bytes instead of casting, so offsets need no float alignment. The value is read in
// machine byte order.
float floatAt(const std::vector<uint8_t>& chunk, size_t offset)
{
    float v;
    std::memcpy(&v, chunk.data() + offset, 4);
    return v;
}

void putFloat(std::vector<uint8_t>& chunk, size_t offset, float v)
{
    std::memcpy(chunk.data() + offset, &v, 4);
}

// Byte offset of parameter word `word`. For example, word 66 is at 36 + 264 = 300, the length of
// the short chunk used below.
size_t wordOffset(int word)
{
    return kParamsOffset + 4 * static_cast<size_t>(word);
}

class PluginChunk : public ::testing::Test
{
protected:
    // Each test loads its own instance of the shared object and starts it at 44100 Hz with
    // 512-frame blocks before any parameter or chunk call.
    void SetUp() override
    {
        std::string error;
        plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->start(44100.0, 512);
    }

    std::vector<uint8_t> chunk() { return plugin->getChunk(); }

    std::unique_ptr<HostedPlugin> plugin;
};

// Parameter indices map to chunk words that differ from the index (118 is word 8, 116 is word 256,
// 254 is word 240). Index 264 is the MIDI channel, stored in its own field and checked separately
// at kMidiChannelOffset.
TEST_F(PluginChunk, SetParametersAppearAtTheirOffsets)
{
    // (index, value, word) including parameters outside module order.
    const struct
    {
        int index;
        float value;
        int word;
    } cases[] = {
        {0, 0.125f, 0}, {8, 0.25f, 15},   {36, 0.75f, 66},  {116, 0.3f, 256}, {117, 0.6f, 257},
        {118, 0.9f, 8}, {180, 12.0f, 12}, {255, 1.0f, 258}, {263, 1.0f, 259}, {254, 7.0f, 240},
    };
    for (const auto& c : cases)
        plugin->setParameter(c.index, c.value);
    plugin->setParameter(264, 5.0f);

    const std::vector<uint8_t> data = chunk();
    ASSERT_EQ(data.size(), kChunkSize);
    // The chunk starts with a float version of 1.0, followed at offset 4 by the terminated tag
    // text.
    EXPECT_EQ(floatAt(data, 0), 1.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(data.data() + 4), "Vyr7391v2 V2.0");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(floatAt(data, wordOffset(c.word)), c.value);
        EXPECT_EQ(plugin->getParameter(c.index), c.value);
    }
    EXPECT_EQ(floatAt(data, kMidiChannelOffset), 5.0f);
}

// The foreign copy reverses the version word, every word from offset 36 up to the path, and the
// MIDI channel. The text fields and the last word stay as bytes. Both copies must restore to
// exactly the saved chunk and report automation only for the host indices 0 to 117.
TEST_F(PluginChunk, RestoreInBothByteOrdersReportsAutomation)
{
    for (int index = 0; index < 118; ++index)
        plugin->setParameter(index, static_cast<float>(index % 7) / 8.0f + 0.0625f);
    plugin->setParameter(180, 12.0f);
    plugin->setParameter(264, 3.0f);
    const std::vector<uint8_t> saved = chunk();

    std::vector<uint8_t> foreign = saved;
    auto reverse = [&foreign](size_t off) {
        std::swap(foreign[off], foreign[off + 3]);
        std::swap(foreign[off + 1], foreign[off + 2]);
    };
    reverse(0);
    for (size_t off = 36; off < kPathOffset; off += 4)
        reverse(off);
    reverse(kMidiChannelOffset);

    for (const std::vector<uint8_t>* data : std::initializer_list<const std::vector<uint8_t>*>{&saved, &foreign})
    {
        SCOPED_TRACE(data == &saved ? "machine order" : "other order");
        // Start from a different sound so the restore has to change it.
        std::string error;
        // A new instance is used for each byte order, so its recorded automations come only from
        // this restore.
        auto other = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        ASSERT_NE(other, nullptr) << error;
        other->start(44100.0, 512);
        EXPECT_EQ(other->setChunk(*data), 0);
        EXPECT_EQ(other->getChunk(), saved);
        // Parameters 0..117 were reported to the host, the others were not.
        std::vector<bool> reported(300, false);
        for (const auto& a : other->host().automations)
        {
            ASSERT_LT(a.index, 118);
            reported[static_cast<size_t>(a.index)] = true;
        }
        for (int index = 0; index < 118; ++index)
            EXPECT_TRUE(reported[static_cast<size_t>(index)]) << index;
    }
}

// This harness's setChunk returns 1 when a chunk is refused and 0 when it is taken. A refused
// chunk must leave the saved bytes identical.
TEST_F(PluginChunk, RejectedChunksLeaveTheProgrammeUntouched)
{
    plugin->setParameter(5, 0.7f);
    const std::vector<uint8_t> before = chunk();

    std::vector<uint8_t> wrongVersion = before;
    putFloat(wrongVersion, 0, 2.0f);
    // 255 bytes is refused, while the 300-byte chunk in the next test is accepted.
    std::vector<uint8_t> tooShort(before.begin(), before.begin() + 255);

    for (const std::vector<uint8_t>* data :
         std::initializer_list<const std::vector<uint8_t>*>{&wrongVersion, &tooShort})
    {
        EXPECT_EQ(plugin->setChunk(*data), 1);
        EXPECT_EQ(chunk(), before);
    }
    // A null chunk is refused before it reaches the plug-in's code paths.
    EXPECT_EQ(plugin->dispatch(effSetChunk, 0, 5276, nullptr), 0);
    EXPECT_EQ(chunk(), before);
}

// The source chunk has index 0 set to 0.25, word 200 (index 163) set to 0.75, and the name
// "Loaded", so each case shows which of these arrived.
TEST_F(PluginChunk, ShortOversizedAndDamagedChunks)
{
    std::vector<uint8_t> original = chunk();
    putFloat(original, wordOffset(0), 0.25f);    // index 0
    putFloat(original, wordOffset(200), 0.75f);  // index 163
    std::strcpy(reinterpret_cast<char*>(original.data() + kNameOffset), "Loaded");

    // 300 bytes: the first 66 words arrive, the rest keeps its default.
    std::vector<uint8_t> shortChunk(original.begin(), original.begin() + 300);
    // 300 bytes end at word 66. Index 163 at word 200 keeps its 0.0 default, and the name at 5220
    // keeps "defaut".
    ASSERT_EQ(plugin->setChunk(shortChunk), 0);
    EXPECT_EQ(plugin->getParameter(0), 0.25f);
    EXPECT_EQ(plugin->getParameter(163), 0.0f);
    EXPECT_EQ(plugin->text(effGetProgramName), "defaut");

    // A chunk longer than the record: only the record's bytes are read.
    std::vector<uint8_t> oversized = original;
    // Padded to 1 MiB with 0xFF. Index 163 and the name are still read from the record's bytes,
    // which shows the padding is ignored.
    oversized.resize(1 << 20, 0xFF);
    ASSERT_EQ(plugin->setChunk(oversized), 0);
    EXPECT_EQ(plugin->getParameter(163), 0.75f);
    EXPECT_EQ(plugin->text(effGetProgramName), "Loaded");

    // Damaged fields are mended on the way in.
    std::vector<uint8_t> damaged = original;
    putFloat(damaged, wordOffset(1), std::numeric_limits<float>::quiet_NaN());  // index 1
    putFloat(damaged, wordOffset(10), 999.0f);                                  // jack 178
    putFloat(damaged, wordOffset(240), 1e30f);                                  // voice count
    putFloat(damaged, kMidiChannelOffset, 17.0f);
    std::memset(damaged.data() + kNameOffset, 'N', 48);
    std::memset(damaged.data() + kPathOffset, 'P', 64);
    // Each field falls back to a fixed value. NaN at index 1 becomes 0.5, 999 at jack 178 becomes
    // -1, 1e30 voices become 31, and channel 17 becomes 0. The unterminated name and path get a 0
    // in their last byte.
    ASSERT_EQ(plugin->setChunk(damaged), 0);
    EXPECT_EQ(plugin->getParameter(1), 0.5f);
    EXPECT_EQ(plugin->getParameter(178), -1.0f);
    EXPECT_EQ(plugin->getParameter(254), 31.0f);
    EXPECT_EQ(plugin->getParameter(264), 0.0f);
    const std::vector<uint8_t> now = chunk();
    EXPECT_EQ(now[kNameOffset + 47], 0);
    EXPECT_EQ(now[kPathOffset + 63], 0);
}

// A 100-character name is set. Reads must stay within the host's 24 bytes, while the record keeps
// the 47 characters its 48-byte field allows.
TEST_F(PluginChunk, ProgramNamesAndNumbers)
{
    std::string longName(100, 'x');
    plugin->dispatch(effSetProgramName, 0, 0, longName.data());
    // The host's buffer holds 24 bytes: 23 characters and the terminator.
    char buffer[40];
    // '#' fill makes any write at byte 24 or beyond visible in the loop that follows.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(plugin->dispatch(effGetProgramName, 0, 0, buffer), 1);
    EXPECT_EQ(std::strlen(buffer), 23u);
    for (size_t i = 24; i < sizeof(buffer); ++i)
        EXPECT_EQ(buffer[i], '#');
    // The record keeps 47 characters.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(chunk().data() + kNameOffset)), 47u);

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 0, 0, buffer), 1);
    EXPECT_EQ(std::strlen(buffer), 23u);
    // Any index other than 0 gives no name and a result of 0.
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 1, 0, buffer), 0);

    // Only programme 0 exists.
    plugin->dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(plugin->dispatch(effGetProgram), 0);
}

// Every text request, whether name, label or display, must stop at eight characters plus a
// terminator. The loop checks that bytes 9 onwards of the 32-byte buffer stay '#'.
TEST_F(PluginChunk, ParameterTextsStayInsideTheHostBuffer)
{
    plugin->setParameter(10, 0.25f);
    // Set out of range on purpose: the display for index 100 reads "1.0000", which shows the value
    // was clamped into 0..1 when stored.
    plugin->setParameter(100, 123456.0f);
    const struct
    {
        VstInt32 opcode;
        int index;
        const char* text;
    } cases[] = {
        {effGetParamName, 5, "AmnFM3O1"},   {effGetParamName, 67, "AM34P"},
        {effGetParamName, 117, "GenTune"},  {effGetParamLabel, 3, " %"},
        {effGetParamDisplay, 10, "0.2500"}, {effGetParamDisplay, 100, "1.0000"},  // stored clamped into 0..1
        {effGetParamName, 118, "Param 11"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        char buffer[32];
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index, 0, buffer), 1);
        EXPECT_STREQ(buffer, c.text);
        for (size_t i = 9; i < sizeof(buffer); ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " written";
    }
}
}  // namespace
