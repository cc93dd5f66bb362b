// GIF and PNG pictures (and BMP or JPEG content behind those names), the
// decoder chosen by content. (Interface; the GIF/PNG work fills it in.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/picture_size.h"

namespace mefa {

class TStream;

// Declared size from the content's header (PNG header; GIF logical screen
// grown to hold the first frame; BMP and JPEG through their own probes).
DeclaredSize ProbeWic(TStream& stream);

class TWICImage : public TGraphic {
 public:
  TWICImage();
  ~TWICImage() override;

  void LoadFromFile(const std::string& path_utf8) override;
  void LoadFromStream(TStream& stream) override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void AssignTo(TBitmap& dest) override;

 private:
  int width_ = 0;
  int height_ = 0;
};

}  // namespace mefa
