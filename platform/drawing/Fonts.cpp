#include "Fonts.h"

#include "EmbeddedFile.h"

// The font files are pulled into the binary by the assembler, straight from
// the Debian package's files (paths given by the build).
VYR_EMBED_FILE(vyr_font_regular, VYR_FONT_REGULAR);
VYR_EMBED_FILE(vyr_font_bold, VYR_FONT_BOLD);

namespace {
CFontDesc normalFont("Default", 12, kNormalFace);
CFontDesc normalFontSmall("Default", 11, kNormalFace);
}  // namespace

CFontDesc* const kNormalFont = &normalFont;
CFontDesc* const kNormalFontSmall = &normalFontSmall;

const void* drawing::embeddedFontData(bool bold, std::size_t& size)
{
    const unsigned char* b = bold ? vyr_font_bold_start : vyr_font_regular_start;
    const unsigned char* e = bold ? vyr_font_bold_end : vyr_font_regular_end;
    size = static_cast<std::size_t>(e - b);
    return b;
}
