// Run-length BMP pixel data (RLE8, RLE4) expanded into 32-bit pixels.
#pragma once

#include <cstdint>
#include <span>

#include "core/byte_source.h"
#include "core/picture.h"

namespace mefa {

// Expands at most `budget` bytes of the source into `picture` (kBgrx32),
// drawing from the bottom row up as the data runs. Every pixel first takes
// palette entry 0; pixels past a row's end are dropped; a delta past the
// top ends the expansion, as does the data running out. The source is left
// just past the last byte used.
void ExpandRle(ByteSource& source, std::uint64_t budget, bool four_bit, std::span<const PaletteEntry> palette,
               Picture& picture);

}  // namespace mefa
