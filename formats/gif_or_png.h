// Pictures named .gif or .png: the decoder is chosen by content, and BMP
// or JPEG content behind those names decodes too.
#pragma once

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"

namespace mefa {

// PNG or GIF content as their decoders give it; BMP or JPEG content as
// 32-bit pixels with alpha 255 everywhere, their failures read as any
// damaged picture's: "Invalid image". Unknown content fails the same way.
Picture DecodeGifOrPng(ByteSource& source, const PictureLimits& limits);
// The same, the sink offered the picture first (BMP and JPEG content as
// opaque rows); when it takes it, the Picture returned is empty. JPEG
// content is decoded at a reduced scale as DecodeJpeg's `at_least` says,
// and `scale` set as DecodeJpeg sets it (other content leaves it alone).
Picture DecodeGifOrPngToSink(ByteSource& source, const PictureLimits& limits, RowSink* sink, int jpeg_at_least = 0,
                             DecodedScale* scale = nullptr);

}  // namespace mefa
