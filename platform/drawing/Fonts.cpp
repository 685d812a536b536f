#include "Fonts.h"

namespace {
CFontDesc normalFont("Default", 12, kNormalFace);
CFontDesc normalFontSmall("Default", 11, kNormalFace);
}  // namespace

CFontDesc* const kNormalFont = &normalFont;
CFontDesc* const kNormalFontSmall = &normalFontSmall;
