#include "Fonts.h"

// The font files are pulled into the binary by the assembler, straight from
// the Debian package's files (paths given by the build).
#define VYR_STR2(x) #x
#define VYR_STR(x) VYR_STR2(x)
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl vyr_font_regular_start\n.hidden vyr_font_regular_start\n"
    "vyr_font_regular_start:\n"
    ".incbin \"" VYR_STR(VYR_FONT_REGULAR) "\"\n"
                                           ".globl vyr_font_regular_end\n.hidden vyr_font_regular_end\n"
                                           "vyr_font_regular_end:\n"
                                           ".balign 16\n"
                                           ".globl vyr_font_bold_start\n.hidden vyr_font_bold_start\n"
                                           "vyr_font_bold_start:\n"
                                           ".incbin \"" VYR_STR(
                                               VYR_FONT_BOLD) "\"\n"
                                                              ".globl vyr_font_bold_end\n.hidden vyr_font_bold_end\n"
                                                              "vyr_font_bold_end:\n"
                                                              ".previous\n");

extern "C" {
extern const unsigned char vyr_font_regular_start[];
extern const unsigned char vyr_font_regular_end[];
extern const unsigned char vyr_font_bold_start[];
extern const unsigned char vyr_font_bold_end[];
}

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
