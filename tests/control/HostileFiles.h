// Texts of "configurations.props" that JUCE's own XML parser cannot take:
// one overflows its stack, one makes it loop for ever. The guarded reader
// refuses them all. Shared by the repository and binary tests and the
// control-files fuzz target's seed corpus.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace controltest {
struct HostileText
{
    const char* label;
    std::string bytes;
};

inline void PrintTo(const HostileText& text, std::ostream* os)
{
    *os << text.label;
}

/// 40,000 nested elements: 120 KB.
constexpr int kHostileDepth = 40000;
/// Just past the size the reader takes.
constexpr std::size_t kOversizedBytes = (1u << 20) + 1;

inline std::string deeplyNested()
{
    std::string text = "<PROPERTIES>";
    for (int n = 0; n < kHostileDepth; ++n)
        text += "<a>";
    return text;
}

inline std::vector<HostileText> hostileProperties()
{
    return {
        {"deepNesting", deeplyNested()},
        {"instructionInsideElement",
         "<PROPERTIES n=\"\"d=\"\"><?"
         "?>\""},
        {"notUtf8", "<PROPERTIES><VALUE name=\"default\" val=\"\xff\"/></PROPERTIES>"},
        {"oversized", "<PROPERTIES>" + std::string(kOversizedBytes, ' ') + "</PROPERTIES>"},
    };
}
}  // namespace controltest
