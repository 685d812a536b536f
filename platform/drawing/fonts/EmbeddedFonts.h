// The faces every window of the system draws its text with: DejaVu Sans,
// regular and bold (from Debian's fonts-dejavu-core, licence in
// LICENSE-DejaVu), embedded in the binary. Text looks the same on every
// machine, and no window lists the fonts installed on it: the framework's
// own font lookup opens every font file of the system's font folders the
// first time a process draws text, which made a window's first open slower
// the more fonts a machine has.
//
// The editor's drawing layer draws with typeface(); the framework's windows
// (dialogs, boxes, the sound map, the updater) get the faces through their
// default look-and-feel (WithEmbeddedFaces.h).
//
// Threads: any.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace fonts {
/// The embedded font file (regular or bold) as bytes.
const void* embeddedFontData(bool bold, std::size_t& size);
/// The process's typeface of the embedded regular or bold face, made the
/// first time it is asked for (EmbeddedTypeface.h).
juce::Typeface::Ptr typeface(bool bold);
/// The embedded face for a font of any name: bold for a bold font, regular
/// for any other.
juce::Typeface::Ptr typefaceFor(const juce::Font& font);
}  // namespace fonts
