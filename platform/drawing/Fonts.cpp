#include "Fonts.h"

namespace {
/// A standard font that is never destroyed: an editor may still draw with it
/// on another thread while the process's static objects are destroyed. Its
/// name fits in the text's own room, so nothing of it is on the heap: it
/// goes with the module.
union KeptFont
{
    explicit KeptFont(int size)
        : font("Default", size, kNormalFace)
    {}
    ~KeptFont() {}
    CFontDesc font;
};
KeptFont normalFont(12);
KeptFont normalFontSmall(11);
}  // namespace

CFontDesc* const kNormalFont = &normalFont.font;
CFontDesc* const kNormalFontSmall = &normalFontSmall.font;
