// The preview band's shared rules: how far a size is reduced and what is
// written under it and read out for it, the pixels over each background,
// and where the cells go.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window/preview.h"

namespace mefa::window {
namespace {

Picture Filled(int width, int height, std::uint32_t bgra) {
  Picture picture(width, height, PixelLayout::kBgra32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = picture.Row(y).data() + 4 * x;
      for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(bgra >> (8 * c));
    }
  }
  return picture;
}

std::uint32_t PixelAt(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.Row(y).data() + 4 * x;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST(PreviewCells, ReductionCaptionAndName) {
  struct Row {
    int size;
    int reduction;
    std::vector<std::string> caption;
  };
  const Row rows[] = {
      {16, 1, {"16"}}, {64, 1, {"64"}}, {65, 2, {"65", "at 1/2"}}, {96, 2, {"96", "at 1/2"}},
      {128, 2, {"128", "at 1/2"}}, {129, 3, {"129", "at 1/3"}}, {256, 4, {"256", "at 1/4"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ShownReduction(row.size), row.reduction) << row.size;
    EXPECT_LE(row.size / row.reduction, kLargestShownSide) << row.size;
    EXPECT_EQ(CellCaption(row.size), row.caption) << row.size;
  }
  EXPECT_EQ(CellAccessibleName(16, false), "16 by 16 pixels");
  EXPECT_EQ(CellAccessibleName(256, true), "256 by 256 pixels, replaced by hand");
}

TEST(PreviewPixels, OpaquePixelsAsTheyAreAndTransparencyOverTheBackground) {
  Picture image = Filled(8, 8, 0x00000000);  // transparent
  std::uint8_t* opaque = image.Row(0).data();
  opaque[0] = 10, opaque[1] = 20, opaque[2] = 30, opaque[3] = 255;
  std::uint8_t* half = image.Row(1).data();
  half[0] = 0, half[1] = 0, half[2] = 255, half[3] = 128;

  const Picture checker = ShownPixels(image, 1, PreviewBackground::kCheckerboard);
  ASSERT_EQ(checker.Width(), 8);
  EXPECT_EQ(PixelAt(checker, 0, 0), 0xff1e140au);
  // Squares of kCheckerSquare, light at the top left, alternating.
  EXPECT_EQ(PixelAt(checker, 1, 0), 0xffffffffu);
  EXPECT_EQ(PixelAt(checker, kCheckerSquare, 0), 0xffccccccu);
  EXPECT_EQ(PixelAt(checker, kCheckerSquare, kCheckerSquare), 0xffffffffu);
  EXPECT_EQ(PixelAt(checker, 0, 1), 0xffff7f7fu);  // half red over white

  EXPECT_EQ(PixelAt(ShownPixels(image, 1, PreviewBackground::kLight), 3, 3), 0xffffffffu);
  EXPECT_EQ(PixelAt(ShownPixels(image, 1, PreviewBackground::kDark), 3, 3), 0xff202020u);
  EXPECT_EQ(PixelAt(ShownPixels(image, 1, PreviewBackground::kDark), 0, 0), 0xff1e140au);
}

TEST(PreviewPixels, ReducedByWholeBoxesWithColoursWeightedByAlpha) {
  // One opaque red pixel per 2 x 2 box, the others transparent but green:
  // the green must not show.
  Picture image = Filled(4, 4, 0x0000ff00);
  for (int y = 0; y < 4; y += 2) {
    for (int x = 0; x < 4; x += 2) {
      std::uint8_t* p = image.Row(y).data() + 4 * x;
      p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
    }
  }
  const Picture shown = ShownPixels(image, 2, PreviewBackground::kLight);
  ASSERT_EQ(shown.Width(), 2);
  ASSERT_EQ(shown.Height(), 2);
  // Red at a quarter's cover over white: (255, 191, 191).
  EXPECT_EQ(PixelAt(shown, 1, 1), 0xffffbfbfu);
}

TEST(PreviewLayout, RowsWrapInsideTheBandWithoutOverlap) {
  std::vector<int> extents;
  for (const int size : {16, 20, 24, 32, 40, 48, 64, 96, 256}) extents.push_back(size / ShownReduction(size));
  const int width = 289;
  const BandLayout layout = LayOutBand(extents, width, 25, kBandMargin, kCellGap, kCellMinWidth, 2 * kCaptionLineHeight);
  ASSERT_EQ(layout.cells.size(), extents.size());
  EXPECT_EQ(layout.cells[0].left, kBandMargin);
  EXPECT_EQ(layout.cells[0].top, 25);
  int rows = 1;
  for (std::size_t i = 0; i < layout.cells.size(); ++i) {
    const CellPlace& cell = layout.cells[i];
    EXPECT_LE(cell.left + cell.width, width - kBandMargin) << i;
    EXPECT_GE(cell.width, std::max(kCellMinWidth, extents[i]));
    EXPECT_GE(cell.caption_top, cell.top + cell.image_extent);
    EXPECT_LE(cell.caption_top + 2 * kCaptionLineHeight + kBandMargin, layout.height);
    if (i == 0) continue;
    const CellPlace& before = layout.cells[i - 1];
    if (cell.top == before.top) {
      EXPECT_EQ(cell.left, before.left + before.width + kCellGap);
    } else {
      ++rows;
      EXPECT_EQ(cell.left, kBandMargin);
      EXPECT_GE(cell.top, before.caption_top + 2 * kCaptionLineHeight);
    }
  }
  EXPECT_EQ(rows, 2);
  // Nothing to show: no band below the top.
  EXPECT_EQ(LayOutBand({}, width, 25, kBandMargin, kCellGap, kCellMinWidth, 26).height, 25);
  // A cell wider than the band still gets a row of its own.
  const int wide[] = {10, 500, 10};
  EXPECT_EQ(LayOutBand(wide, width, 0, 4, 6, 40, 26).cells[2].left, 4);
}

}  // namespace
}  // namespace mefa::window
