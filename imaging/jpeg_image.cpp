/*
 * Holds a JPEG's raw bytes beside the settings and decodes them on demand. Loading stores the
 * bytes and checks the header; AssignTo goes through DIBNeeded, which fills decoded_ once for
 * later calls to reuse. The setters that shape the output, and each load, clear decoded_, so the
 * next request decodes with the current settings.
 */
#include "imaging/jpeg_image.h"

#include <algorithm>
#include <limits>
#include <new>

#include "imaging/errors.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/streams.h"

namespace mefa {
namespace {

// The loaded bytes' length is a signed 32-bit count.
constexpr std::uint64_t kMaxJpegBytes = std::numeric_limits<std::int32_t>::max();

// Probing and loading share this limit, so both refuse an oversized stream before reading or
// allocating anything.
std::uint64_t BytesToLoad(const TStream& stream) {
  const std::uint64_t count = stream.Remaining();
  if (count > kMaxJpegBytes) ThrowOutOfMemory();
  return count;
}

// Rounds up, as libjpeg does for scaled output: 101 at jsEighth gives (101 + 7) / 8 = 13. A side
// of 0 stays 0.
int ScaledSide(int side, TJPEGScale scale) {
  const int denominator = ScaleDenominator(scale);
  return (side + denominator - 1) / denominator;
}

}  // namespace

DeclaredSize ProbeJpeg(TStream& stream) {
  const std::uint64_t count = BytesToLoad(stream);
  if (count == 0) return {};
  const JpegHeaderFacts facts = CheckJpegHeader(stream, count);
  return DeclaredSize{facts.width, facts.height};
}

TJPEGImage::TJPEGImage() : settings_(JPEGDefaults()) {}
TJPEGImage::~TJPEGImage() = default;

// Clamps before narrowing to a byte, so 300 becomes 100 rather than wrapping to 44. The decoded
// bitmap stays, as decoding does not use the quality.
void TJPEGImage::SetCompressionQuality(int quality) {
  settings_.CompressionQuality =
      static_cast<std::uint8_t>(std::clamp(quality, kMinCompressionQuality, kMaxCompressionQuality));
}

// The bytes and header stay, so the picture can be decoded again without reloading.
void TJPEGImage::ChangeSetting() { decoded_.reset(); }

// Setting the value already held returns early and so keeps the decoded bitmap; the setters below
// follow the same pattern.
void TJPEGImage::SetGrayscale(bool grayscale) {
  if (settings_.Grayscale == grayscale) return;
  settings_.Grayscale = grayscale;
  ChangeSetting();
}

void TJPEGImage::SetPerformance(TJPEGPerformance performance) {
  if (settings_.Performance == performance) return;
  settings_.Performance = performance;
  ChangeSetting();
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat pixel_format) {
  if (settings_.PixelFormat == pixel_format) return;
  settings_.PixelFormat = pixel_format;
  ChangeSetting();
}

void TJPEGImage::SetScale(TJPEGScale scale) {
  if (settings_.Scale == scale) return;
  settings_.Scale = scale;
  ChangeSetting();
}

void TJPEGImage::SetSmoothing(bool smoothing) {
  if (settings_.Smoothing == smoothing) return;
  settings_.Smoothing = smoothing;
  ChangeSetting();
}

void TJPEGImage::SetProgressiveDisplay(bool progressive_display) {
  if (settings_.ProgressiveDisplay == progressive_display) return;
  settings_.ProgressiveDisplay = progressive_display;
  ChangeSetting();
}

void TJPEGImage::LoadFromFile(const std::string& path_utf8) {
  TFileStream stream(path_utf8);
  LoadFromStream(stream);
}

// An oversized stream throws before anything is cleared, so the earlier picture survives. Any
// later failure has already lost it, and the size reads 0 × 0.
void TJPEGImage::LoadFromStream(TStream& stream) {
  const std::uint64_t count = BytesToLoad(stream);
  decoded_.reset();
  bytes_ = {};
  header_ = {};
  settings_.ProgressiveEncoding = false;
  // Bytes that did not all arrive are not kept.
  bytes_ = stream.ReadBytes(count);
  // An empty stream loads as an empty picture; the header check would reject it.
  if (count == 0) return;
  header_ = CheckJpegHeader(bytes_);
  settings_.ProgressiveEncoding = header_.progressive;
}

int TJPEGImage::Width() const {
  return decoded_ ? decoded_->Width() : ScaledSide(header_.width, settings_.Scale);
}

int TJPEGImage::Height() const {
  return decoded_ ? decoded_->Height() : ScaledSide(header_.height, settings_.Scale);
}

void TJPEGImage::DIBNeeded() {
  if (decoded_) return;
  // Held only once decoding has succeeded: a failed decoding is tried anew
  // rather than leaving an empty picture that looks decoded.
  decoded_ = DecodeJpeg(bytes_, settings_);
}

void TJPEGImage::AssignTo(TBitmap& dest) {
  DIBNeeded();
  dest.SetHandle(decoded_);
}

}  // namespace mefa
