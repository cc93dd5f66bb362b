// GIF and PNG pictures (and BMP or JPEG content behind those names), the
// decoder chosen by content. Handed to a TBitmap as a 32-bit DIB whose
// colours are premultiplied by alpha.
#pragma once

#include <optional>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/picture_size.h"
#include "imaging/wic_picture.h"

namespace mefa {

class TStream;

// Declared size from the content's header (PNG header; GIF logical screen
// grown to hold the first frame; BMP and JPEG through their own probes),
// reading no more than that. Fails as loading would.
DeclaredSize ProbeWic(TStream& stream);

class TWICImage : public TGraphic {
 public:
  TWICImage();
  ~TWICImage() override;

  void LoadFromFile(const std::string& path_utf8) override;
  // From the stream's position to its end. A failed load keeps the
  // picture of an earlier one, and its converted bitmap if one was made.
  void LoadFromStream(TStream& stream) override;
  int Width() const override { return decoded_ ? decoded_->width : 0; }
  int Height() const override { return decoded_ ? decoded_->height : 0; }
  // The target shares the converted bitmap (pf32bit, afDefined), made on
  // the first assignment after a load; no picture gives an empty target.
  void AssignTo(TBitmap& dest) override;

 private:
  void Convert();

  // Its pixels move into the converted bitmap when that is made; the size
  // stays.
  std::optional<WicPicture> decoded_;
  std::optional<TBitmap> converted_;
};

}  // namespace mefa
