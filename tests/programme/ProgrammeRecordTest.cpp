// The programme record as a stored format: field offsets and defaults.
#include "ParamProgramme.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
struct FieldOffset
{
    const char* field;
    size_t offset;
    size_t size;
};

// Each field must start where the one before it ends: 0+4=4, 4+32=36, 36+1040=1076,
// 1076+4080=5156, 5156+64=5220, 5220+48=5268 and 5268+4=5272. So any reordering, resizing or
// padding of ParamProgramme changes where a stored chunk's bytes land, and the test fails.
TEST(ProgrammeRecord, FieldOffsetsAreTheChunkFormat)
{
    const FieldOffset expected[] = {
        {"version", 0, 4},  {"tag", 4, 32},     {"params", 36, 1040},     {"curves", 1076, 4080},
        {"path", 5156, 64}, {"name", 5220, 48}, {"midiChannel", 5268, 4}, {"controlMapId", 5272, 4},
    };
    // The rows must follow the same order as expected, because the loop pairs the two tables by
    // position, not by name.
    const FieldOffset actual[] = {
        {"version", offsetof(ParamProgramme, version), sizeof(ParamProgramme::version)},
        {"tag", offsetof(ParamProgramme, tag), sizeof(ParamProgramme::tag)},
        {"params", offsetof(ParamProgramme, params), sizeof(ParamProgramme::params)},
        {"curves", offsetof(ParamProgramme, curves), sizeof(ParamProgramme::curves)},
        {"path", offsetof(ParamProgramme, path), sizeof(ParamProgramme::path)},
        {"name", offsetof(ParamProgramme, name), sizeof(ParamProgramme::name)},
        {"midiChannel", offsetof(ParamProgramme, midiChannel), sizeof(ParamProgramme::midiChannel)},
        {"controlMapId", offsetof(ParamProgramme, controlMapId), sizeof(ParamProgramme::controlMapId)},
    };
    // 5276 is where controlMapId ends (5272+4), so the record has no trailing padding after its
    // last field.
    EXPECT_EQ(sizeof(ParamProgramme), 5276u);
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        // The field name is attached to each failure, so a mismatch reports which member moved.
        SCOPED_TRACE(expected[i].field);
        EXPECT_EQ(actual[i].offset, expected[i].offset);
        EXPECT_EQ(actual[i].size, expected[i].size);
    }
    // The four tracking curves follow each other.
    ParamProgramme p{};
    const auto* base = reinterpret_cast<const char*>(&p);
    // The 4080 curve bytes split into four curves of 1020 bytes each: 1076, 1076+1020=2096,
    // 2096+1020=3116 and 3116+1020=4136.
    const size_t curveOffsets[] = {1076, 2096, 3116, 4136};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(reinterpret_cast<const char*>(p.curves[c]) - base, static_cast<ptrdiff_t>(curveOffsets[c]));
}

// A fresh record filled with a pattern, so fields the defaults must keep
// are recognisable.
ParamProgramme patterned()
{
    // Every byte is set to 0x5A first, so any word that setToDefaultV1 leaves untouched still
    // reads as four 0x5A bytes.
    ParamProgramme p;
    std::memset(&p, 0x5A, sizeof(p));
    // path, midiChannel and controlMapId get values unlike both the pattern and the defaults, so
    // the next test can tell whether they survived.
    std::strcpy(p.path, "Bank/Sub/Preset");
    p.midiChannel = 7.0f;
    p.controlMapId = 42;
    return p;
}

TEST(ProgrammeRecord, DefaultsByIndex)
{
    ParamProgramme p = patterned();
    // The table brackets each run of equal defaults by its first and last index; for example, {4,
    // 0.0f} and {7, 0.0f} together cover indices 4 to 7.
    p.setToDefaultV1();

    // (index, default) at the edges of every run of the defaults.
    const std::pair<int, float> expected[] = {
        {0, 0.5f},    {2, 0.5f},   {3, 1.0f},       {4, 0.0f},    {7, 0.0f},    {8, 0.5f},   {10, 0.5f},  {11, 0.0f},
        {15, 0.0f},   {16, 0.5f},  {18, 0.5f},      {19, 0.0f},   {23, 0.0f},   {24, 0.5f},  {27, 0.5f},  {28, 0.0f},
        {29, 1.0f},   {30, 0.0f},  {37, 0.0f},      {38, 1.0f},   {39, 0.0f},   {41, 0.0f},  {42, 1.0f},  {43, 0.0f},
        {44, 0.0f},   {45, 1.0f},  {46, 0.0f},      {47, 1.0f},   {48, 0.5f},   {49, 0.0f},  {56, 0.0f},  {57, 0.5f},
        {58, 0.0f},   {59, 0.5f},  {60, 0.5f},      {61, 0.0f},   {65, 0.0f},   {66, 0.5f},  {87, 0.5f},  {88, 0.0f},
        {89, 0.5f},   {90, 0.5f},  {91, 0.0f},      {92, 0.5f},   {108, 0.5f},  {109, 0.0f}, {110, 1.0f}, {111, 0.5f},
        {112, 0.5f},  {113, 0.0f}, {114, 0.5f},     {115, 0.0f},  {116, 0.5f},  {118, 0.5f}, {119, 0.0f}, {120, 0.5f},
        {121, 0.0f},  {122, 0.5f}, {123, 0.0f},     {135, 0.0f},  {136, 0.5f},  {137, 0.5f}, {138, 0.0f}, {169, 0.0f},
        {170, 1.0f},  {171, 0.0f}, {177, 0.0f},     {178, -1.0f}, {206, -1.0f}, {207, 0.0f}, {208, 1.0f}, {209, -1.0f},
        {252, -1.0f}, {253, 1.0f}, {254, 0.09375f}, {255, 0.5f},  {263, 0.0f},
    };
    for (const auto& [index, value] : expected)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(vyr::readParameter(p, index), value);
    }
    // Every word except those of 256..258 is written by the defaults.
    for (int word = 0; word < kProgrammeWordCount; ++word)
    {
        // Words map to parameter indices through parameterOfWord, so the exemption below is
        // decided by index, not by the word's position.
        const int index = vyr::parameterOfWord(word);
        if (index >= 256 && index <= 258)
            continue;
        unsigned char bytes[4];
        std::memcpy(bytes, &p.params[word], 4);
        // A word counts as unwritten only when all four of its bytes still hold the pattern.
        EXPECT_FALSE(bytes[0] == 0x5A && bytes[1] == 0x5A && bytes[2] == 0x5A && bytes[3] == 0x5A)
            << "word " << word << " of index " << index << " has no default";
    }
    EXPECT_EQ(p.version, 1.0f);
    EXPECT_STREQ(p.tag, "Vyr7391v2 V2.0");
    EXPECT_STREQ(p.name, "defaut");
    for (const auto& curve : p.curves)
        for (float v : curve)
            ASSERT_EQ(v, 0.0f);
}

TEST(ProgrammeRecord, DefaultsKeepPositionChannelAndControllerMap)
{
    ParamProgramme p = patterned();
    // parameterWord gives the word that stores an index; 0.25 differs from the pattern, so a reset
    // by setToDefaultV1 would show.
    for (int index : {256, 257, 258})
        p.params[vyr::parameterWord(index)] = 0.25f;
    p.setToDefaultV1();
    EXPECT_STREQ(p.path, "Bank/Sub/Preset");
    EXPECT_EQ(p.midiChannel, 7.0f);
    EXPECT_EQ(p.controlMapId, 42);
    for (int index : {256, 257, 258})
        EXPECT_EQ(vyr::readParameter(p, index), 0.25f) << index;

    ParamProgramme copy = p;
    p.normalizeV1();
    // normalizeV1 applied to a freshly defaulted record must change no byte at all, which memcmp
    // checks across the whole record.
    EXPECT_EQ(std::memcmp(&copy, &p, sizeof(p)), 0);
}
}  // namespace
