// A typeface over font bytes held in memory for the whole process (the
// embedded fonts), read with FreeType as text first needs each glyph.
//
// The framework's own typeface from memory first lists every font installed
// on the machine (it opens each font file in the system's font folders), so
// its first use costs more the more fonts a machine has. This one reads only
// its own bytes, and it never hands a character to the framework's fallback
// font (which would list them too): a character the font cannot draw gets an
// empty glyph. Kerning pairs are looked up for the pairs of characters text
// brings, when it first brings them.
//
// Threads: any; each typeface guards its glyphs with its own lock.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace fonts {
/// A typeface over the font file in data..data+size, which must stay valid
/// for as long as the typeface lives; null when FreeType cannot read it.
juce::Typeface::Ptr makeEmbeddedTypeface(const void* data, std::size_t size);
}  // namespace fonts
