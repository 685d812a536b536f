// Paints every picture the editor names, in the panel look, into one pack
// (gui/editor/artwork/ArtworkPack.h) that the build puts into the plug-in:
//   artwork_bake PACK_FILE
// The pack is written beside the target and then renamed onto it, so an
// interrupted build never leaves half a pack.
#include "Artwork.h"
#include "ArtworkPack.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: artwork_bake PACK_FILE\n");
        return 2;
    }
    std::vector<int> numbers;
    for (const editor::artwork::BitmapShape& shape : editor::artwork::bitmapShapes())
        numbers.push_back(shape.number);
    const juce::MemoryBlock pack =
        editor::artwork::packPictures(numbers, [](int number) { return editor::artwork::paintBitmap(number); });
    const juce::File target(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File partial = target.getSiblingFile(target.getFileName() + ".partial");
    if (!partial.replaceWithData(pack.getData(), pack.getSize()) || !partial.moveFileTo(target))
    {
        std::fprintf(stderr, "artwork_bake: could not write %s\n", argv[1]);
        partial.deleteFile();
        return 1;
    }
    return 0;
}
