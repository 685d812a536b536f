#include "EmbeddedFonts.h"

#include "EmbeddedFile.h"
#include "EmbeddedTypeface.h"

#include "patterns/ModuleStatics.h"

// The font files are pulled into the binary by the assembler, straight from
// the Debian package's files (paths given by the build).
VYR_EMBED_FILE(vyr_font_regular, VYR_FONT_REGULAR);
VYR_EMBED_FILE(vyr_font_bold, VYR_FONT_BOLD);

const void* fonts::embeddedFontData(bool bold, std::size_t& size)
{
    const unsigned char* b = bold ? vyr_font_bold_start : vyr_font_regular_start;
    const unsigned char* e = bold ? vyr_font_bold_end : vyr_font_regular_end;
    size = static_cast<std::size_t>(e - b);
    return b;
}

juce::Typeface::Ptr fonts::typeface(bool bold)
{
    auto make = [](bool b) {
        std::size_t size = 0;
        const void* data = embeddedFontData(b, size);
        juce::Typeface::Ptr face = makeEmbeddedTypeface(data, size);
        return face != nullptr ? face : juce::Typeface::createSystemTypefaceFor(data, size);
    };
    // Kept until the module's end: made at the first draw, after the
    // plug-in's exit handler was registered, they would go before it ran.
    static const auto& regular = vyr::ModuleStatics::adopt(new juce::Typeface::Ptr(make(false)));
    static const auto& boldFace = vyr::ModuleStatics::adopt(new juce::Typeface::Ptr(make(true)));
    return bold ? boldFace : regular;
}

juce::Typeface::Ptr fonts::typefaceFor(const juce::Font& font)
{
    return typeface(font.isBold());
}
