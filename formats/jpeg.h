// JPEG pictures over libjpeg: baseline, progressive and arithmetic-coded;
// grey, YCbCr, RGB, CMYK and YCCK.
#pragma once

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"

namespace mefa {

// More scans than any encoder writes (progressive files use about ten, and
// a scan per component and coefficient band stays far below this): more
// are a file built to make decoding slow.
inline constexpr int kMaxJpegScans = 1000;

// Reads the header once, holds the size against the limits
// (PictureTooLarge), then decodes with the same decompressor. Colour files
// come out 24-bit; four-component ones (CMYK, YCCK, Adobe's inverted CMYK)
// as red, green and blue. Grey files come out indexed through a 236-entry
// grey palette. Library errors fail with "JPEG error #n" (two or five to
// ten components with error 27), more than kMaxJpegScans scans with
// "JPEG error: more than 1000 scans", a picture that cannot be had with
// "Out of memory". An empty source fails as the library's empty input.
//
// With `at_least` above 0, a large picture is decoded at the smallest of
// the library's scales 1/2, 1/4 and 1/8 whose longer side is still at
// least that many pixels (the limits hold for the full size).
Picture DecodeJpeg(ByteSource& source, const PictureLimits& limits, int at_least = 0);

}  // namespace mefa
