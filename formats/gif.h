// GIF pictures over giflib: the first frame only, drawn at its offset on
// the logical screen (grown to hold it), every other pixel 0, 0, 0, 0. The
// transparent index of the first frame's graphic control block becomes
// alpha 0, and so does an index past the end of the frame's colour table.
// A frame with no colour table at all (neither local nor global) fails.
#pragma once

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"

namespace mefa {

// Reads the records up to the first frame's descriptor, holds the screen
// grown to hold that frame against the limits (PictureTooLarge), then
// draws the frame; later records are never read. Every failure is
// "Invalid image" (or "Out of memory").
Picture DecodeGif(ByteSource& source, const PictureLimits& limits);

// The same, but the sink is offered the screen first; when it takes it, it
// gets the rows instead (kBgra32; an interlaced frame's in pass order) and
// the Picture returned is empty.
Picture DecodeGifToSink(ByteSource& source, const PictureLimits& limits, RowSink& sink);

}  // namespace mefa
