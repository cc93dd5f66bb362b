// JPEG pictures over libjpeg: baseline, progressive and arithmetic-coded;
// grey, YCbCr, RGB, CMYK and YCCK.
#pragma once

#include <cstdint>

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"

namespace mefa {

// More scans than any encoder writes (progressive files use about ten, and
// a scan per component and coefficient band stays far below this): more
// are a file built to make decoding slow.
inline constexpr int kMaxJpegScans = 1000;

// The work the scans of a file may ask for together, in units: a block
// that a scan visits is one, and so is a byte of scan data read by a file
// of several scans (refinement data is decoded bit by bit, so a byte costs
// about what a visit does). Per 8 × 8 pixels of the picture, plus a floor
// for small pictures. Encoders' progressions visit 6 (grey) to 20 (CMYK)
// blocks per 8 × 8 pixels, and photos take 1 to 4 bits a pixel (8 to 32
// bytes per 8 × 8); a few hundred passes or a stream of dense refinements
// ask for far more. Near 5 bits a pixel, full-chroma colour is refused.
inline constexpr std::uint64_t kJpegScanWorkPerArea = 48;
inline constexpr std::uint64_t kJpegScanWorkFloor = std::uint64_t{1} << 18;

// A file of several scans is held as coefficients, two bytes for each
// sample of every component, until the last scan is in. This is allowed
// 4 bytes per pixel plus this much; more is refused before it is allocated.
inline constexpr std::uint64_t kJpegCoefficientSlackBytes = std::uint64_t{32} << 20;

// Reads the header once, holds the size against the limits
// (PictureTooLarge), then decodes with the same decompressor. Colour files
// come out 24-bit; four-component ones (CMYK, YCCK, Adobe's inverted CMYK)
// as red, green and blue. Grey files come out indexed through a 236-entry
// grey palette. Library errors fail with "JPEG error #n" (two or five to
// ten components with error 27), more than kMaxJpegScans scans with
// "JPEG error: more than 1000 scans", scans beyond the work budget above
// with "JPEG error: too much scan work for a picture of its size" (each
// scan's blocks charged as it starts, its data as it is read), a file of several scans whose coefficients would
// take more than allowed with "JPEG error: a progressive picture this
// large would need <n> MiB", a picture that cannot be had with
// "Out of memory". An empty source fails as the library's empty input.
//
// With `at_least` above 0, a large picture is decoded at the smallest of
// the library's scales 1/2, 1/4 and 1/8 whose longer side is still at
// least that many pixels (the limits hold for the full size). `scale`,
// when given, is set to the picture's own size and the scale chosen.
//
// With a sink, the picture (at that scale) is offered to it first; when it
// takes it, it gets the rows top-down, one at a time, and the Picture
// returned is empty.
Picture DecodeJpeg(ByteSource& source, const PictureLimits& limits, int at_least = 0, RowSink* sink = nullptr,
                   DecodedScale* scale = nullptr);

}  // namespace mefa
