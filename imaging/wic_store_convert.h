// BMP or JPEG content loaded behind a GIF/PNG name: its pixel store read
// into the same straight 32-bit form as the GIF and PNG decoders give.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/wic_picture.h"

namespace mefa {

// The store's colours, alpha 255 everywhere. A store that cannot be read
// whole fails with "Invalid image".
WicPicture PictureFromStore(const PixelStore& store);

}  // namespace mefa
