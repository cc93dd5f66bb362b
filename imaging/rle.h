// Run-length BMP pixel data (BI_RLE8, BI_RLE4) expanded into a device
// bitmap: the display's 32-bit format, rows bottom-up as the data gives them.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/bitmap.h"

namespace mefa {

// Expands `data` (exactly the bytes handed in, never more) into a new
// width × height device bitmap. Pixels the data never reaches (delta moves,
// ends of line, the end of the bitmap, data running out) take colour-table
// entry 0; an index the table does not hold gives black. Pixels past a
// row's end are dropped. Null when the bitmap's size cannot be held; may
// throw std::bad_alloc.
HBITMAP ExpandRle(std::span<const std::uint8_t> data, std::uint32_t compression, int width, int height,
                  std::span<const RgbQuad> colour_table);

}  // namespace mefa
