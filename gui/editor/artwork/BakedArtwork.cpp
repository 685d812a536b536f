#include "BakedArtwork.h"

#include "Artwork.h"

// The pack is pulled into the binary by the assembler, from the file the
// build wrote (its path given by the build).
#define VYR_STR2(x) #x
#define VYR_STR(x) VYR_STR2(x)
// clang-format off
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl vyr_artwork_pack_start\n.hidden vyr_artwork_pack_start\n"
    "vyr_artwork_pack_start:\n"
    ".incbin \"" VYR_STR(VYR_ARTWORK_PACK) "\"\n"
    ".globl vyr_artwork_pack_end\n.hidden vyr_artwork_pack_end\n"
    "vyr_artwork_pack_end:\n"
    ".previous\n");
// clang-format on

extern "C" {
extern const unsigned char vyr_artwork_pack_start[];
extern const unsigned char vyr_artwork_pack_end[];
}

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
