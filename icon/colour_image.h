// The bit depth and pixels an icon keeps for a given picture.
#pragma once

#include "imaging/bitmap.h"

namespace mefa {

// The icon's colour image for a picture: 1-, 4- and 8-bit DIBs keep their
// depth and a colour table filled up to 2^B entries; 24-bit DIBs stay
// 24-bit; everything else becomes 32 bits with straight alpha. Rows are
// bottom-up.
HBITMAP MakeIconColourImage(const PixelStore& picture);

}  // namespace mefa
