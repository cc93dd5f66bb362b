// Decoding of a JPEG file held in memory into a DIB pixel store: 24-bit
// blue-green-red, or 8-bit with the library's colour map, bottom-up.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/jpeg_settings.h"

namespace mefa {

// Runs the whole decompression; every library error fails with EJPEG
// "JPEG error #n", a picture whose store cannot be had with EOutOfMemory.
// Four-component files (CMYK, YCCK, Adobe's inverted CMYK) come out as
// red, green and blue; two or five to ten components fail with error 27.
HBITMAP DecodeJpeg(std::span<const std::uint8_t> bytes, const JpegSettings& settings);

}  // namespace mefa
