// JPEG pictures over libjpeg. (Interface; the JPEG work fills it in.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/picture_size.h"

namespace mefa {

class TStream;

// The frame's declared width and height, from the markers before the first
// scan; fails as loading would.
DeclaredSize ProbeJpeg(TStream& stream);

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  int CompressionQuality() const { return compression_quality_; }
  void SetCompressionQuality(int quality) { compression_quality_ = quality; }

  void LoadFromFile(const std::string& path_utf8) override;
  void LoadFromStream(TStream& stream) override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void DIBNeeded();
  void AssignTo(TBitmap& dest) override;

 private:
  int compression_quality_ = 90;
  std::vector<std::uint8_t> bytes_;
  int width_ = 0;
  int height_ = 0;
  TBitmap decoded_;
  bool has_decoded_ = false;
};

}  // namespace mefa
