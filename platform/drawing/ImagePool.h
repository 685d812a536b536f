// The images an editor makes anew at every open (the frame's back buffer,
// the offscreen layers of its content), kept from one open to the next.
//
// A new image of that size takes its memory from the system, page by page
// (a page fault each, tens of microseconds apiece on a busy machine); one
// freed at a close goes back to the allocator, which may or may not hand the
// same memory to the next open depending on what the host allocated and
// freed in between. So while an editor object lives (from its plug-in's
// creation to its deletion, open or closed), an image it lets go stays here,
// and the next open that asks for an image of the same size gets it again.
// What an open did not ask for by its first picture (the sizes of an
// earlier height) goes then; everything goes with the last editor object.
//
// Threads: any (one lock); the images themselves belong to the toolkit's
// thread, as every drawing object.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace drawing::imagepool {
/// An ARGB image of width x height for pixels the caller writes: a kept one
/// of that size that nothing else holds (cleared to transparent black when
/// cleared is set), else a new one (newImage), kept once the caller lets it
/// go while a keeper lives.
juce::Image take(int width, int height, bool cleared);

/// Lets the kept images go that no take asked for since the last call (an
/// open's first picture calls it: what that open did not take is of no
/// use to the next one).
void dropUnused();

/// How many images are kept (in use or not); for the tests.
int keptCount();

/// Held by each editor object: while one lives, images are kept.
class Keeper
{
public:
    Keeper();
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;
};
}  // namespace drawing::imagepool
