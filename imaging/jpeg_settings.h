// The settings a JPEG picture decodes with, and the class-wide defaults that
// every new picture copies.
#pragma once

#include <cstdint>

namespace mefa {

enum class TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum class TJPEGPixelFormat { jf24Bit, jf8Bit };
// Each step halves the output once more: 1, 1/2, 1/4, 1/8.
enum class TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

inline constexpr int kMinCompressionQuality = 1;
inline constexpr int kMaxCompressionQuality = 100;

struct JpegSettings {
  // Used only when compressing, which nothing here does.
  std::uint8_t CompressionQuality = 90;
  bool Grayscale = false;
  TJPEGPerformance Performance = TJPEGPerformance::jpBestQuality;
  TJPEGPixelFormat PixelFormat = TJPEGPixelFormat::jf24Bit;
  bool ProgressiveDisplay = false;
  // Set by loading; no effect on decoding.
  bool ProgressiveEncoding = false;
  TJPEGScale Scale = TJPEGScale::jsFullSize;
  bool Smoothing = true;
};

// Fixed once, on first use: 8-bit output only on a display of 256 colours
// or fewer, which ours never is.
const JpegSettings& JPEGDefaults();

// 1, 2, 4 or 8.
int ScaleDenominator(TJPEGScale scale);

}  // namespace mefa
