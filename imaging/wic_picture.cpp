/*
 * Sizes and allocates the zero-filled pixel buffer of a picture, turning an impossible size or a
 * failed allocation into the program's own errors.
 */
#include "imaging/wic_picture.h"

#include <limits>
#include <new>

#include "imaging/errors.h"

namespace mefa {

std::size_t CheckedPictureBytes(long long width, long long height) {
  constexpr long long kMaxBytes = std::numeric_limits<std::int32_t>::max();
  if (width <= 0 || height <= 0) ThrowInvalidImage();
  // Division keeps the test itself from overflowing: a width of 30000 gives 120000 bytes a row, so
  // 17895 is the greatest height accepted.
  if (width > kMaxBytes / 4 || width * 4 > kMaxBytes / height) ThrowInvalidImage();
  return static_cast<std::size_t>(width * 4 * height);
}

WicPicture MakeTransparentPicture(int width, int height) {
  const std::size_t bytes = CheckedPictureBytes(width, height);
  WicPicture picture;
  picture.width = width;
  picture.height = height;
  try {
    picture.bgra.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  return picture;
}

}  // namespace mefa
