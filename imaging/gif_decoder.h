// GIF pictures over giflib: the first frame only, drawn at its offset on
// the logical screen (grown to hold it), every other pixel 0, 0, 0, 0. The
// transparent index of the first frame's graphic control block becomes
// alpha 0, and so does an index past the end of the frame's colour table.
// A frame with no colour table at all (neither local nor global) fails.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/picture_size.h"
#include "imaging/wic_picture.h"

namespace mefa {

class TStream;

// The logical screen grown to hold the first frame, reading the records
// only up to that frame's descriptor.
DeclaredSize ProbeGif(TStream& stream);

// The first frame on its screen; later records are never read. Every
// failure is "Invalid image" (or "Out of memory").
WicPicture DecodeGif(std::span<const std::uint8_t> file);

}  // namespace mefa
