/*
 * Converts row by row into a new picture, choosing the per-pixel work from the source's layout;
 * indexed pixels go through a table built once before the rows.
 */
#include "core/straight_bgra.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace mefa {

Picture ToStraightBgra(const Picture& picture) {
  Picture out(picture.Width(), picture.Height(), PixelLayout::kBgra32, false);
  const int width = picture.Width();
  // All 256 slots are filled, so any index of up to 8 bits can be looked up without a range check.
  // With a two-entry palette, slots 2 to 255 take the default entry.
  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const PaletteEntry entry = i < picture.Palette().size() ? picture.Palette()[i] : PaletteEntry{};
    palette[i] = {entry.blue, entry.green, entry.red, 255};
  }
  const auto put_index = [&](std::uint8_t* to, int x, int index) {
    std::memcpy(to + static_cast<std::size_t>(x) * 4, palette[static_cast<std::size_t>(index)].data(), 4);
  };
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* in = picture.Row(y).data();
    std::uint8_t* to = out.Row(y).data();
    switch (picture.Layout()) {
      case PixelLayout::kIndexed1:
      case PixelLayout::kIndexed4:
      case PixelLayout::kIndexed8: {
        const int bits = BitsPerPixel(picture.Layout());
        for (int x = 0; x < width; ++x) put_index(to, x, static_cast<int>(PaletteIndexAt(in, bits, x)));
        break;
      }
      case PixelLayout::kBgr24:
      case PixelLayout::kBgrx32: {
        // Only the source step differs: pixel 2 starts at byte 6 or 8 and lands at byte 8. The
        // fourth byte of kBgrx32 is stepped over, never copied.
        const int step = picture.Layout() == PixelLayout::kBgr24 ? 3 : 4;
        for (int x = 0; x < width; ++x, in += step, to += 4) {
          to[0] = in[0];
          to[1] = in[1];
          to[2] = in[2];
          to[3] = 255;
        }
        break;
      }
      case PixelLayout::kBgra32:
        std::memcpy(to, in, static_cast<std::size_t>(width) * 4);
        break;
    }
  }
  return out;
}

}  // namespace mefa
