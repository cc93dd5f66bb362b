// Run-length BMP pixel data (RLE8, RLE4) expanded into 32-bit rows.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/byte_source.h"
#include "core/picture.h"

namespace mefa {

// Takes each expanded row once: y counted from the top, the row kBgrx32.
using RleRowTaker = std::function<void(int y, std::span<const std::uint8_t> row)>;

// Expands at most `budget` bytes of the source into a width × height
// picture, drawing from the bottom row up as the data runs and handing
// over each row, bottom row first, as soon as the pen has left it, so only
// one row is held. Every pixel first takes palette entry 0; pixels past a
// row's end are dropped; a delta past the top ends the expansion, as does
// the data running out; every row is handed over all the same. The source
// is left just past the last byte used.
void ExpandRle(ByteSource& source, std::uint64_t budget, bool four_bit, std::span<const PaletteEntry> palette,
               int width, int height, const RleRowTaker& take_row);

}  // namespace mefa
