/*
 * Copies a pixel store into a picture, top row first, one pixel at a time through a PixelReader.
 */
#include "imaging/wic_store_convert.h"

#include "imaging/pixel_reader.h"
#include "imaging/errors.h"

namespace mefa {

WicPicture PictureFromStore(const PixelStore& store) {
  // Must come before the reader is built and any row is read.
  if (!StoreIsReadable(store)) ThrowInvalidImage();
  WicPicture picture = MakeTransparentPicture(store.Width(), store.Height());
  const PixelReader reader(store);
  std::uint8_t* out = picture.bgra.data();
  for (int y = 0; y < picture.height; ++y) {
    const auto row = store.RowFromTop(y);
    for (int x = 0; x < picture.width; ++x) {
      const Bgra pixel = reader.At(row, x);
      out[0] = pixel.blue;
      out[1] = pixel.green;
      out[2] = pixel.red;
      // With alpha 255, premultiplying later leaves the colours unchanged.
      out[3] = 255;
      out += 4;
    }
  }
  return picture;
}

}  // namespace mefa
