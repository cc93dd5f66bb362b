// JPEG pictures over libjpeg. Loading takes the file's bytes whole and
// checks the header; decoding runs once, when a bitmap is first asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/jpeg_header.h"
#include "imaging/jpeg_settings.h"
#include "imaging/picture_size.h"

namespace mefa {

class TStream;

// The frame's declared width and height, from the markers before the first
// scan, read from the stream's position a chunk at a time; fails as loading
// the same stream would. An empty stream gives 0 × 0, as it loads.
DeclaredSize ProbeJpeg(TStream& stream);

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  int CompressionQuality() const { return settings_.CompressionQuality; }
  // Kept within 1 to 100; stored only.
  void SetCompressionQuality(int quality);

  // Changing a setting that shapes the output drops the decoded bitmap.
  bool Grayscale() const { return settings_.Grayscale; }
  void SetGrayscale(bool grayscale);
  TJPEGPerformance Performance() const { return settings_.Performance; }
  void SetPerformance(TJPEGPerformance performance);
  TJPEGPixelFormat PixelFormat() const { return settings_.PixelFormat; }
  void SetPixelFormat(TJPEGPixelFormat pixel_format);
  TJPEGScale Scale() const { return settings_.Scale; }
  void SetScale(TJPEGScale scale);
  bool Smoothing() const { return settings_.Smoothing; }
  void SetSmoothing(bool smoothing);
  bool ProgressiveDisplay() const { return settings_.ProgressiveDisplay; }
  void SetProgressiveDisplay(bool progressive_display);
  // Whether the loaded file has several scans.
  bool ProgressiveEncoding() const { return settings_.ProgressiveEncoding; }

  void LoadFromFile(const std::string& path_utf8) override;
  void LoadFromStream(TStream& stream) override;

  // The decoded bitmap's size once decoded; before that, the header's, at
  // the chosen scale.
  int Width() const override;
  int Height() const override;
  // What the header check found in the loaded bytes.
  const JpegHeaderFacts& Header() const { return header_; }

  void DIBNeeded();
  // Hands the decoded pixel store to the bitmap, decoding first if needed.
  void AssignTo(TBitmap& dest) override;

 private:
  void ChangeSetting();

  JpegSettings settings_;
  std::vector<std::uint8_t> bytes_;
  JpegHeaderFacts header_;
  HBITMAP decoded_;
};

}  // namespace mefa
