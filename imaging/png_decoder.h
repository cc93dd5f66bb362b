// PNG pictures over libspng: every colour type, bit depth and interlacing,
// tRNS transparency, 16-bit samples rounded to 8 bits, no gamma or colour
// profile applied (pixels as stored).
#pragma once

#include <cstdint>
#include <span>

#include "imaging/picture_size.h"
#include "imaging/wic_picture.h"

namespace mefa {

class TStream;

// Width and height from the signature and IHDR alone (33 bytes read);
// a bad signature or header fails with "Invalid image" as loading would.
DeclaredSize ProbePng(TStream& stream);

// The whole picture; every failure is "Invalid image" (or "Out of memory").
WicPicture DecodePng(std::span<const std::uint8_t> file);

}  // namespace mefa
