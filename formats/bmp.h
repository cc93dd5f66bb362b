// BMP files: core and info headers (V3 to V5 too), 1 to 32 bits per pixel,
// bit fields, and run-length data (RLE8, RLE4).
#pragma once

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"

namespace mefa {

// Reads the picture from the source's position. Every header check comes
// first, in the order the user sees their messages, then the size is held
// against the limits (PictureTooLarge), then the pixels are read. An empty
// source gives an empty picture. Header faults fail with "Bitmap image is
// not valid" or, where the file ends inside them, "Stream read error".
//
// Layouts: 1-, 4- and 8-bit files stay indexed, 24-bit ones stay 24-bit,
// 32-bit ones keep their bytes (the fourth byte is alpha when any pixel
// sets it). 16-bit and bit-field pixels are scaled to 8-bit channels
// (alpha from an alpha mask, when any pixel has some). Run-length pixels
// come out 32-bit: skipped pixels take palette entry 0, a position the
// palette lacks gives black.
Picture DecodeBmp(ByteSource& source, const PictureLimits& limits);

// The same, but the sink is offered the picture first; when it takes it, it
// gets the rows instead and the Picture returned is empty. Stored rows go
// top-down in the layouts above (a 32-bit file is read ahead for alpha, so
// its layout is known before the first row); run-length rows go bottom
// row first, 32-bit, as they are expanded.
Picture DecodeBmpToSink(ByteSource& source, const PictureLimits& limits, RowSink& sink);

}  // namespace mefa
