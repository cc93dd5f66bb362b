/*
 * Turns an icon's images into what a preview cell shows, working on plain numbers and pixel
 * buffers with no toolkit calls. ShownReduction picks the factor that the caption, the caller's
 * image extents and ShownPixels have to agree on. ShownPixels averages boxes of pixels and blends
 * them over a background, while LayOutBand places cells from extents the caller has already
 * reduced.
 */
#include "window/preview.h"

#include <algorithm>
#include <cstdint>

namespace mefa::window {
namespace {

struct Colour {
  std::uint8_t blue, green, red;
};

constexpr Colour kCheckerLight{255, 255, 255};
constexpr Colour kCheckerDark{204, 204, 204};
constexpr Colour kLightBackground{255, 255, 255};
constexpr Colour kDarkBackground{32, 32, 32};

Colour BackgroundAt(PreviewBackground background, int x, int y) {
  switch (background) {
    case PreviewBackground::kLight:
      return kLightBackground;
    case PreviewBackground::kDark:
      return kDarkBackground;
    case PreviewBackground::kCheckerboard:
      break;
  }
  // Coordinates are those of the shown picture, so squares keep their size whatever the reduction:
  // (3, 0) is light, (4, 0) dark, (4, 4) light again.
  return ((x / kCheckerSquare + y / kCheckerSquare) % 2 == 0) ? kCheckerLight : kCheckerDark;
}

std::uint8_t Over(unsigned colour, unsigned alpha, unsigned under) {
  // Adding 127 rounds to nearest: black at alpha 64 over 255 gives (48705 + 127) / 255 = 191.
  return static_cast<std::uint8_t>((colour * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

// The division rounds up: 96 gives 159 / 64 = 2, 256 gives 319 / 64 = 4.
int ShownReduction(int size) { return size <= kLargestShownSide ? 1 : (size + kLargestShownSide - 1) / kLargestShownSide; }

std::vector<std::string> CellCaption(int size) {
  const int reduction = ShownReduction(size);
  if (reduction == 1) return {std::to_string(size)};
  return {std::to_string(size), "at 1/" + std::to_string(reduction)};
}

std::string CellAccessibleName(int size, bool replaced) {
  const std::string side = std::to_string(size);
  return side + " by " + side + " pixels" + (replaced ? ", replaced by hand" : "");
}

Picture ShownPixels(const Picture& image, int reduction, PreviewBackground background) {
  reduction = std::max(reduction, 1);
  const int width = std::max(image.Width() / reduction, 1);
  const int height = std::max(image.Height() / reduction, 1);
  Picture shown(width, height, PixelLayout::kBgra32);
  const unsigned box = static_cast<unsigned>(reduction * reduction);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = shown.Row(y).data();
    for (int x = 0; x < width; ++x, out += 4) {
      // Alpha-weighted sums over the box; a 1 × 1 box is the pixel itself.
      unsigned sum[3] = {0, 0, 0};
      unsigned alpha = 0;
      for (int dy = 0; dy < reduction && y * reduction + dy < image.Height(); ++dy) {
        const std::uint8_t* in = image.Row(y * reduction + dy).data() + static_cast<std::size_t>(x * reduction) * 4;
        for (int dx = 0; dx < reduction && x * reduction + dx < image.Width(); ++dx, in += 4) {
          for (int c = 0; c < 3; ++c) sum[c] += in[c] * unsigned{in[3]};
          alpha += in[3];
        }
      }
      const Colour under = BackgroundAt(background, x, y);
      const unsigned mean_alpha = (alpha + box / 2) / box;
      const std::uint8_t under_channels[3] = {under.blue, under.green, under.red};
      for (int c = 0; c < 3; ++c) {
        // Dividing by the summed alpha keeps clear pixels from darkening the mean: one opaque red
        // pixel among four stays red at 255, with mean alpha 64. A wholly clear box has no sum to
        // divide by.
        const unsigned colour = alpha == 0 ? 0 : (sum[c] + alpha / 2) / alpha;
        out[c] = Over(colour, mean_alpha, under_channels[c]);
      }
      out[3] = 255;
    }
  }
  return shown;
}

BandLayout LayOutBand(std::span<const int> image_extents, int band_width, int top, int margin, int gap,
                      int min_cell_width, int caption_height) {
  BandLayout layout;
  int x = margin;
  int row_top = top;
  int row_tallest = 0;
  std::size_t row_start = 0;
  // A row's caption line is known once its tallest image is, so its cells get caption_top when the
  // row closes.
  const auto finish_row = [&](std::size_t end) {
    for (std::size_t i = row_start; i < end; ++i) layout.cells[i].caption_top = row_top + row_tallest;
  };
  for (const int extent : image_extents) {
    const int width = std::max(extent, min_cell_width);
    // The first cell of a row is placed even when too wide, so no row stays empty. With width 100,
    // margin 4, gap 6 and cells 40 wide, the third would start at 96 and wraps.
    if (x > margin && x + width > band_width - margin) {
      finish_row(layout.cells.size());
      row_top += row_tallest + caption_height + gap;
      row_tallest = 0;
      row_start = layout.cells.size();
      x = margin;
    }
    layout.cells.push_back({x, row_top, width, extent, 0});
    row_tallest = std::max(row_tallest, extent);
    x += width + gap;
  }
  finish_row(layout.cells.size());
  layout.height = layout.cells.empty() ? top : row_top + row_tallest + caption_height + margin;
  return layout;
}

}  // namespace mefa::window
