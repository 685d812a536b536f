// The pack of the editor's panel pictures that the build painted
// (artwork_bake.cpp) and put into the binary.
#pragma once

#include <cstddef>

namespace editor::artwork {

/// The pack's bytes, which live as long as the process.
const void* bakedPack(std::size_t& size);

/// Registers every picture with the drawing layer, the panel's served from
/// the baked pack (each unpacked when first asked for).
void registerBakedArtwork();

}  // namespace editor::artwork
