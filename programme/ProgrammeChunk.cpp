#include "ProgrammeChunk.h"

#include "ParameterTable.h"

#include <cmath>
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

// The select mark: a signature, then a state byte (a fixed high nibble and
// the levels), near the end of the tag field, whose last byte stays the
// terminator.
constexpr int kSelectMarkAt = 24;
constexpr unsigned char kSelectMarkSignature[] = {0xA5, 'S', 'e', 'l'};
constexpr int kSelectMarkSignatureSize = sizeof kSelectMarkSignature;
constexpr int kSelectMarkSize = kSelectMarkSignatureSize + 1;
constexpr unsigned char kSelectMarkState = 0x50;
constexpr unsigned char kSelectMarkLevels = kSelectMarkBank | kSelectMarkSubBank;
static_assert(kSelectMarkAt + kSelectMarkSize < kProgrammeTagSize, "the tag's last byte stays its terminator");
static_assert(std::char_traits<char>::length(kProgrammeTag) < kSelectMarkAt, "the tag's own text ends before the mark");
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
    std::memcpy(at, kSelectMarkSignature, kSelectMarkSignatureSize);
    at[kSelectMarkSignatureSize] = static_cast<unsigned char>(kSelectMarkState | (levels & kSelectMarkLevels));
}

SelectMark readSelectMark(const ParamProgramme& chunk)
{
    SelectMark mark;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(chunk.tag) + kSelectMarkAt;
    const unsigned char state = at[kSelectMarkSignatureSize];
    if (strnlen(chunk.tag, kSelectMarkAt) >= kSelectMarkAt
        || std::memcmp(at, kSelectMarkSignature, kSelectMarkSignatureSize) != 0
        || (state & ~kSelectMarkLevels) != kSelectMarkState)
        return mark;
    mark.present = true;
    mark.levels = state & kSelectMarkLevels;
    return mark;
}

void clearSelectMark(ParamProgramme& record)
{
    if (readSelectMark(record).present)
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
