// Decoding one entry of an icon file, whatever holds it: the icon rooms
// hand back the entry's bytes, and this command picks the decoder.
#pragma once

#include <cstdint>
#include <span>

#include "core/picture.h"
#include "icon/ico_entry.h"

namespace mefa {

// An .ico or .cur entry: a PNG (by its signature) decoded as any PNG, with
// that decoder's failures; else a bitmap as DecodeIcoBitmap has it. Gives
// kBgra32 with straight alpha, alpha 0 as 0, 0, 0, 0.
Picture DecodeIconEntry(std::span<const std::uint8_t> data, const PictureLimits& limits = kIcoEntryLimits);

}  // namespace mefa
