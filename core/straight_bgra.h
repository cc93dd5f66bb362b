// Any picture's pixels as straight blue, green, red, alpha.
#pragma once

#include "core/picture.h"

namespace mefa {

// Any picture as straight blue, green, red, alpha: indexed pixels through
// their palette (a position past its end is black), 24-bit and kBgrx32
// pixels with alpha 255, kBgra32 as it is.
Picture ToStraightBgra(const Picture& picture);

}  // namespace mefa
