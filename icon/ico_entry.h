// One image of an .ico or .cur file: a bitmap of any depth with its AND
// mask decoded to a picture; a PNG is only recognised, for the decoders.
#pragma once

#include <cstdint>
#include <span>

#include "core/limits.h"
#include "core/picture.h"

namespace mefa {

// Directories say at most 256, but images larger than that are met; a
// cap keeps a hostile header cheap.
inline constexpr PictureLimits kIcoEntryLimits{1024, 1024 * 1024};

// Whether the entry's data starts with PNG's signature.
bool IsPngData(std::span<const std::uint8_t> data);

// `data` is the entry's data exactly as the directory places it. A bitmap
// is an info header of
// at least 40 bytes whose height counts the mask's rows too, uncompressed,
// of 1, 4 or 8 bits (with its palette, of the header's colour count or
// 2^bits entries), 16 (5-5-5), 24 or 32 bits; its colour rows bottom-up,
// then the AND mask. A missing mask shows every pixel. A 32-bit image
// with any alpha keeps it; every other (a 32-bit one whose alpha is all 0
// included) is transparent exactly where the mask is 1.
//
// Gives kBgra32 with straight alpha, alpha 0 as 0, 0, 0, 0. The size is
// held against `limits` (PictureTooLarge) before anything is made; a bitmap
// that breaks these rules or is cut short fails with InvalidPicture "Icon
// image is not valid".
Picture DecodeIcoBitmap(std::span<const std::uint8_t> data, const PictureLimits& limits = kIcoEntryLimits);

}  // namespace mefa
