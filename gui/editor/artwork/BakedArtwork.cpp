#include "BakedArtwork.h"

#include "Artwork.h"
#include "EmbeddedFile.h"

// The pack is pulled into the binary by the assembler, from the file the
// build wrote (its path given by the build).
VYR_EMBED_FILE(vyr_artwork_pack, VYR_ARTWORK_PACK);

namespace editor::artwork {

const void* bakedPack(std::size_t& size)
{
    size = static_cast<std::size_t>(vyr_artwork_pack_end - vyr_artwork_pack_start);
    return vyr_artwork_pack_start;
}

void registerBakedArtwork()
{
    std::size_t size = 0;
    const void* data = bakedPack(size);
    usePack(data, size);
    registerArtwork(Mode::Panel);
}

}  // namespace editor::artwork
