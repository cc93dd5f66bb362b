/*
 * Works out the default settings once and turns a scale into the number that picture sides are
 * divided by.
 */
#include "imaging/jpeg_settings.h"

#include "imaging/bitmap.h"

namespace mefa {
namespace {

constexpr int kDisplayColourPlanes = 1;

JpegSettings DecideDefaults() {
  JpegSettings defaults;
  // A 32-bit display gives 32 × 1, above 8, hence jf24Bit.
  defaults.PixelFormat = kDisplayBitsPerPixel * kDisplayColourPlanes <= 8 ? TJPEGPixelFormat::jf8Bit
                                                                          : TJPEGPixelFormat::jf24Bit;
  return defaults;
}

}  // namespace

const JpegSettings& JPEGDefaults() {
  static const JpegSettings defaults = DecideDefaults();
  return defaults;
}

int ScaleDenominator(TJPEGScale scale) {
  switch (scale) {
    case TJPEGScale::jsFullSize: return 1;
    case TJPEGScale::jsHalf: return 2;
    case TJPEGScale::jsQuarter: return 4;
    case TJPEGScale::jsEighth: return 8;
  }
  // Reached only by a value outside the enum, treated as full size.
  return 1;
}

}  // namespace mefa
