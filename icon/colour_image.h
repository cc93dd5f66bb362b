// The bit depth and pixels an icon keeps for a given picture.
#pragma once

#include <cstdint>

#include "imaging/bitmap.h"

namespace mefa {

// The icon's colour image for a picture: 1-, 4- and 8-bit DIBs keep their
// depth and a colour table filled up to 2^B entries; 24-bit DIBs stay
// 24-bit; everything else becomes 32 bits with straight alpha. Rows are
// bottom-up.
HBITMAP MakeIconColourImage(const PixelStore& picture);

// A premultiplied colour made straight again: min(255, MulDiv(p, 255, A)),
// 0 where A is 0.
std::uint8_t StraightColour(std::uint8_t premultiplied, std::uint8_t alpha);

}  // namespace mefa
