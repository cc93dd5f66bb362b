// The .ico file of a one-image icon, built in memory from a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "core/picture.h"

namespace mefa {

// Header, one directory entry, the colour image and an AND mask that lets
// every pixel show. The colour image keeps the picture's depth: indexed
// pictures their 1, 4 or 8 bits with the palette filled up to 2^bits
// entries, 24-bit ones 24 bits; 32-bit ones keep their alpha, or get 255
// where the fourth byte means nothing. Rows bottom-up, padded to 4 bytes
// with zeros. An empty picture fails with "Icon image is not valid".
std::vector<std::uint8_t> WriteIco(const Picture& picture);

}  // namespace mefa
