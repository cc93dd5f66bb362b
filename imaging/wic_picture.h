// A decoded frame as the GIF/PNG layer hands it on: straight (not
// premultiplied) blue, green, red, alpha, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mefa {

struct WicPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;  // width × 4 × height bytes
};

// The byte count width × 4 × height of a picture, refused with "Invalid
// image" when either side is not positive or the count does not fit a
// signed 32-bit number, as the platform's bitmaps would need.
std::size_t CheckedPictureBytes(long long width, long long height);

// A picture of the given size, every pixel 0, 0, 0, 0 ("Out of memory"
// when it cannot be had).
WicPicture MakeTransparentPicture(int width, int height);

}  // namespace mefa
