/*
 * Decodes the bytes one UTF-8 sequence at a time: sequenceLength reads the length and payload bits
 * from the lead byte, the loop appends six bits per continuation byte, and smallestFor with the
 * range and surrogate tests decides whether the sequence is kept. A rejected sequence yields one
 * U+FFFD and moves on by one byte only, so the byte after a bad lead is tried as a lead itself.
 */
#include "UntrustedText.h"

#include <vector>

namespace vyr {
namespace {
constexpr juce::juce_wchar kReplacement = 0xFFFD;
constexpr juce::juce_wchar kLargestCodePoint = 0x10FFFF;
constexpr juce::juce_wchar kSurrogateFirst = 0xD800;
constexpr juce::juce_wchar kSurrogateLast = 0xDFFF;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Length of the sequence a lead byte announces and the bits it carries;
/// 0 for a byte that cannot start a sequence.
int sequenceLength(unsigned char lead, juce::juce_wchar& bits)
{
    if (lead < 0x80)
    {
        bits = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form of an
    // ASCII character.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        bits = lead & 0x1F;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        bits = lead & 0x0F;
        return 3;
    }
    // Leads above 0xF4 could only start code points beyond 0x10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        bits = lead & 0x07;
        return 4;
    }
    return 0;
}

/// The smallest code point each length may encode (overlong forms refused).
juce::juce_wchar smallestFor(int length)
{
    switch (length)
    {
    case 2:
        return 0x80;
    case 3:
        return 0x800;
    case 4:
        return 0x10000;
    default:
        return 0;
    }
}
}  // namespace

juce::String stringFromUntrustedUtf8(const char* data, std::size_t size)
{
    std::vector<juce::juce_wchar> chars;
    chars.reserve(size + 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size && bytes[i] != 0)
    {
        juce::juce_wchar code = 0;
        const int length = sequenceLength(bytes[i], code);
        // All the announced bytes must lie inside the buffer before any is read; a lead 0xE2 with
        // two bytes left (length 3) is replaced at once.
        bool wellFormed = length > 0 && size - i >= static_cast<std::size_t>(length);
        for (int k = 1; wellFormed && k < length; ++k)
        {
            wellFormed = isContinuation(bytes[i + static_cast<std::size_t>(k)]);
            // Example: E2 82 AC gives 0x02, then 0x82, then 0x20AC, which is at least 0x800 and so
            // kept; E0 80 80 gives 0 and is refused as overlong.
            code = (code << 6) | (bytes[i + static_cast<std::size_t>(k)] & 0x3F);
        }
        wellFormed = wellFormed && code >= smallestFor(length) && code <= kLargestCodePoint
            && (code < kSurrogateFirst || code > kSurrogateLast);
        if (wellFormed)
        {
            chars.push_back(code);
            i += static_cast<std::size_t>(length);
        }
        else
        {
            chars.push_back(kReplacement);
            ++i;
        }
    }
    // The terminating zero is what ends the text for CharPointer_UTF32.
    chars.push_back(0);
    return juce::String(juce::CharPointer_UTF32(chars.data()));
}
}  // namespace vyr
