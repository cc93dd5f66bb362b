// PNG pictures over libspng: every colour type, bit depth and interlacing,
// tRNS transparency, 16-bit samples rounded to 8 bits, no gamma or colour
// profile applied (pixels as stored).
#pragma once

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"

namespace mefa {

// Reads from the source's position: signature and header first (a bad one,
// its checksum included, fails with "Invalid image"), then the size is held
// against the limits (PictureTooLarge), then the image data and the chunks
// after it. Gives 32-bit straight alpha; a pixel with alpha 0 is 0, 0, 0, 0.
// Every failure is "Invalid image" (or "Out of memory").
Picture DecodePng(ByteSource& source, const PictureLimits& limits);

// The same, but the sink is offered the picture first; when it takes it, it
// gets the rows instead (kBgra32, alpha 0 cleared the same way, interlaced
// ones in pass order), and the Picture returned is empty.
Picture DecodePngToSink(ByteSource& source, const PictureLimits& limits, RowSink& sink);

}  // namespace mefa
