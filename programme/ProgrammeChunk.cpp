#include "ProgrammeChunk.h"

#include "ParameterTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace vyr {
namespace {
bool plausible(float v)
{
    return v == 0.0f || (v >= 1e-30f && v <= 1.0f);
}

float reversed(float v)
{
    swapFloat(&v);
    return v;
}

template<size_t N> void terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

// Words whose plausible range decides the byte order: the master volume and
// tune, then the envelope times and sustain.
constexpr int kByteOrderProbes[] = {116, 117, 36, 37, 38, 39, 40, 41};

// The select mark, in the tag field after the tag's text (bytes that the
// defaults, and so every earlier build's own chunk, leave zero; the field's
// last byte stays the terminator): a signature, a state byte (a fixed high
// nibble and the levels), then a check of the state and of what the mark
// describes, the selection words and the path, least significant byte
// first. An earlier build keeps the tag's bytes as they came and writes the
// words and the path as it goes: a mark whose check fails no longer
// describes them.
constexpr int kSelectMarkAt = 20;
constexpr unsigned char kSelectMarkSignature[] = {0xA5, 'S', 'e', 'l'};
constexpr int kSelectMarkSignatureSize = sizeof kSelectMarkSignature;
constexpr int kSelectMarkCheckSize = 4;
constexpr int kSelectMarkSize = kSelectMarkSignatureSize + 1 + kSelectMarkCheckSize;
constexpr unsigned char kSelectMarkState = 0x50;
constexpr unsigned char kSelectMarkLevels = kSelectMarkBank | kSelectMarkSubBank;
static_assert(kSelectMarkAt + kSelectMarkSize < kProgrammeTagSize, "the tag's last byte stays its terminator");
static_assert(std::char_traits<char>::length(kProgrammeTag) < kSelectMarkAt, "the tag's own text ends before the mark");

// 32-bit FNV-1a.
constexpr uint32_t kCheckBasis = 2166136261u;
constexpr uint32_t kCheckPrime = 16777619u;
constexpr int kByteBits = 8;

uint32_t checkBytes(uint32_t check, const unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        check = (check ^ bytes[i]) * kCheckPrime;
    return check;
}

// The check of a mark's state byte over the selection words (by value, so
// the same in either byte order) and the path up to its terminator.
uint32_t selectMarkCheck(const ParamProgramme& chunk, unsigned char state)
{
    uint32_t check = checkBytes(kCheckBasis, &state, 1);
    for (int index : {kParamSelectBank, kParamSelectSubBank, kParamSelectPreset})
    {
        const float word = chunk.params[parameterWord(index)];
        uint32_t bits;
        std::memcpy(&bits, &word, sizeof bits);
        unsigned char bytes[sizeof bits];
        for (size_t i = 0; i < sizeof bits; ++i)
            bytes[i] = static_cast<unsigned char>(bits >> (kByteBits * i));
        check = checkBytes(check, bytes, sizeof bytes);
    }
    return checkBytes(check, reinterpret_cast<const unsigned char*>(chunk.path),
                      strnlen(chunk.path, sizeof chunk.path));
}

// Whether the tag carries a mark's signature and state byte, whatever its
// check says.
bool signedSelectMark(const ParamProgramme& chunk)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(chunk.tag) + kSelectMarkAt;
    return strnlen(chunk.tag, kSelectMarkAt) < kSelectMarkAt
        && std::memcmp(at, kSelectMarkSignature, kSelectMarkSignatureSize) == 0
        && (at[kSelectMarkSignatureSize] & ~kSelectMarkLevels) == kSelectMarkState;
}
}  // namespace

int shouldSwapChunk(float word)
{
    const bool asRead = plausible(word);
    const bool swapped = plausible(reversed(word));
    if (asRead == swapped)
        return -1;
    return swapped ? 1 : 0;
}

void swapFloat(float* word)
{
    unsigned char b[4];
    std::memcpy(b, word, 4);
    const unsigned char r[4] = {b[3], b[2], b[1], b[0]};
    std::memcpy(word, r, 4);
}

void swapChunk(ParamProgramme& programme)
{
    swapFloat(&programme.version);
    for (float& w : programme.params)
        swapFloat(&w);
    for (auto& curve : programme.curves)
    {
        for (float& point : curve)
            swapFloat(&point);
    }
    swapFloat(&programme.midiChannel);
}

bool chunkNeedsSwap(const ParamProgramme& programme)
{
    for (int index : kByteOrderProbes)
    {
        const int vote = shouldSwapChunk(programme.params[parameterWord(index)]);
        if (vote >= 0)
            return vote == 1;
    }
    return false;
}

void sanitiseProgramme(ParamProgramme& programme)
{
    terminate(programme.tag);
    terminate(programme.path);
    terminate(programme.name);
    for (int word = 0; word < kProgrammeWordCount; ++word)
    {
        const int index = parameterOfWord(word);
        programme.params[word] = sanitiseParameter(index, programme.params[word]);
    }
    for (auto& curve : programme.curves)
    {
        for (float& point : curve)
        {
            if (!std::isfinite(point))
                point = 0.0f;
        }
    }
    programme.midiChannel = sanitiseParameter(kParamMidiChannel, programme.midiChannel);
}

bool restoreChunk(const void* data, int byteSize, ParamProgramme& scratch)
{
    if (data == nullptr || byteSize < kMinimumChunkSize)
        return false;
    const size_t count =
        static_cast<size_t>(byteSize) < sizeof(ParamProgramme) ? static_cast<size_t>(byteSize) : sizeof(ParamProgramme);
    std::memcpy(&scratch, data, count);
    if (chunkNeedsSwap(scratch))
        swapChunk(scratch);
    if (scratch.version != kProgrammeVersion)
        return false;
    sanitiseProgramme(scratch);
    return true;
}

void writeSelectMark(ParamProgramme& chunk, int levels)
{
    if (strnlen(chunk.tag, kSelectMarkAt) >= kSelectMarkAt)
        return;  // a foreign tag's text: the mark would change it
    unsigned char* at = reinterpret_cast<unsigned char*>(chunk.tag) + kSelectMarkAt;
    const auto state = static_cast<unsigned char>(kSelectMarkState | (levels & kSelectMarkLevels));
    std::memcpy(at, kSelectMarkSignature, kSelectMarkSignatureSize);
    at[kSelectMarkSignatureSize] = state;
    const uint32_t check = selectMarkCheck(chunk, state);
    for (int i = 0; i < kSelectMarkCheckSize; ++i)
        at[kSelectMarkSignatureSize + 1 + i] = static_cast<unsigned char>(check >> (kByteBits * i));
}

SelectMark readSelectMark(const ParamProgramme& chunk)
{
    SelectMark mark;
    if (!signedSelectMark(chunk))
        return mark;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(chunk.tag) + kSelectMarkAt;
    const unsigned char state = at[kSelectMarkSignatureSize];
    uint32_t check = 0;
    for (int i = 0; i < kSelectMarkCheckSize; ++i)
        check |= static_cast<uint32_t>(at[kSelectMarkSignatureSize + 1 + i]) << (kByteBits * i);
    if (check != selectMarkCheck(chunk, state))
        return mark;
    mark.present = true;
    mark.levels = state & kSelectMarkLevels;
    return mark;
}

void clearSelectMark(ParamProgramme& record)
{
    if (signedSelectMark(record))
        std::memset(record.tag + kSelectMarkAt, 0, kSelectMarkSize);
}

void splitProgrammePath(const char (&path)[kProgrammePathSize], std::string& bank, std::string& subBank,
                        std::string& preset)
{
    const std::string text(path, strnlen(path, kProgrammePathSize));
    bank.clear();
    subBank.clear();
    preset.clear();
    const size_t first = text.find('/');
    if (first == std::string::npos)
    {
        bank = text;
        return;
    }
    bank = text.substr(0, first);
    const size_t second = text.find('/', first + 1);
    if (second == std::string::npos)
    {
        subBank = text.substr(first + 1);
        return;
    }
    subBank = text.substr(first + 1, second - first - 1);
    preset = text.substr(second + 1);
}

void joinProgrammePath(char (&path)[kProgrammePathSize], const char* bank, const char* subBank, const char* preset)
{
    std::string joined;
    joined += bank != nullptr ? bank : "";
    joined += '/';
    joined += subBank != nullptr ? subBank : "";
    joined += '/';
    joined += preset != nullptr ? preset : "";
    copyBounded(path, sizeof(path), joined.c_str());
}

void copyBounded(char* out, size_t size, const char* text)
{
    if (out == nullptr || size == 0)
        return;
    const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    out[n] = '\0';
}
}  // namespace vyr
