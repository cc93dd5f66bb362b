#include "support/square_pictures.h"

#include <cstdint>

namespace mefa::test {

Picture PatternedSquare(int side) {
  Picture picture(side, side, PixelLayout::kBgra32);
  for (int y = 0; y < side; ++y) {
    std::uint8_t* pixel = picture.Row(y).data();
    for (int x = 0; x < side; ++x, pixel += 4) {
      pixel[0] = static_cast<std::uint8_t>(x * 3 + y + 1);
      pixel[1] = static_cast<std::uint8_t>(y * 5 + side);
      pixel[2] = static_cast<std::uint8_t>((x ^ y) | 0x40);
      pixel[3] = (x + 2 * y) % 3 == 0 ? 0 : static_cast<std::uint8_t>(1 + (x * 37 + y * 11) % 255);
    }
  }
  return picture;
}

std::vector<Picture> PatternedSquares(std::span<const int> sides) {
  std::vector<Picture> pictures;
  pictures.reserve(sides.size());
  for (const int side : sides) pictures.push_back(PatternedSquare(side));
  return pictures;
}

}  // namespace mefa::test
