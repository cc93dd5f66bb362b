// Builds JPEG files in memory with libjpeg's compression side, for tests,
// benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace mefa::test {

// How the samples are coded in the file.
enum class JpegCoding {
  kYCbCr,      // samples: red, green, blue
  kRgb,        // samples: red, green, blue; coded as RGB (Adobe marker, transform 0, ids 'R' 'G' 'B')
  kGrey,       // samples: one grey each
  kCmyk,       // samples: cyan, magenta, yellow, black ink; no Adobe marker
  kAdobeCmyk,  // samples as kCmyk; stored inverted behind an Adobe marker, as Adobe writes
  kYcck,       // samples as kCmyk; inverted and coded as YCCK (Adobe marker, transform 2)
};

struct JpegOptions {
  JpegCoding coding = JpegCoding::kYCbCr;
  int quality = 95;
  bool progressive = false;
  bool arithmetic = false;
  bool subsample = true;  // 2 × 2 chroma sampling for YCbCr and YCCK; off: 1 × 1
  unsigned restart_rows = 0;  // a restart marker every so many MCU rows; 0: none
};

// samples: width × height pixels, top row first, as many samples per pixel
// as the coding takes (see JpegCoding).
std::vector<std::uint8_t> MakeJpeg(int width, int height, const std::vector<std::uint8_t>& samples,
                                   const JpegOptions& options = {});

// Every pixel the same samples (1, 3 or 4 of them, to suit the coding).
std::vector<std::uint8_t> SolidSamples(int width, int height, const std::vector<std::uint8_t>& pixel);

// A smooth colour picture (red across, green down, blue diagonal).
std::vector<std::uint8_t> GradientRgb(int width, int height);

// Offset of the first marker FF `code` in a JPEG file, or -1.
long FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code);

// Offsets of the scan headers, found by walking the segments and skipping
// each scan's entropy-coded data.
std::vector<std::size_t> ScanOffsets(const std::vector<std::uint8_t>& jpeg);

// The file with its last scan (in libjpeg's progression, a full refinement
// pass of the first component) repeated `extra` more times before its end.
std::vector<std::uint8_t> WithLastScanRepeated(const std::vector<std::uint8_t>& jpeg, std::size_t extra);

}  // namespace mefa::test
