// The preview band under the window's controls, whichever toolkit draws
// it: where each image of the last icon goes, what is written under it,
// its name for screen readers, and its pixels over the chosen background.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/picture.h"

namespace mefa::window {

enum class PreviewBackground { kCheckerboard, kLight, kDark };

inline constexpr char kBackgroundLabel[] = "Background:";
// In the order of PreviewBackground.
inline constexpr const char* kBackgroundChoices[] = {"Checkerboard", "Light", "Dark"};
inline constexpr char kReplaceMenuItem[] = "Replace with a picture\u2026";

// Larger images are shown reduced by a whole factor, to at most this side.
inline constexpr int kLargestShownSide = 64;
// Band measures at 96 pixels per inch, for a 13-pixel text height.
inline constexpr int kBandMargin = 4;
inline constexpr int kCellGap = 6;
inline constexpr int kCellMinWidth = 40;
inline constexpr int kCaptionLineHeight = 13;
inline constexpr int kBackgroundRowHeight = 21;
inline constexpr int kCheckerSquare = 4;

// 1 for sizes up to kLargestShownSide, else the smallest whole factor that
// brings the size to it or below.
int ShownReduction(int size);

// Under the cell: the size, and for a reduced image a second line saying so.
std::vector<std::string> CellCaption(int size);

// "16 by 16 pixels", with ", replaced by hand" when it was.
std::string CellAccessibleName(int size, bool replaced);

// The image as the cell shows it: reduced by `reduction` (whole boxes,
// colours weighted by alpha), then laid over the background; opaque
// kBgra32. The checkerboard starts with a light square at the top left.
Picture ShownPixels(const Picture& image, int reduction, PreviewBackground background);

struct CellPlace {
  int left = 0;
  int top = 0;
  int width = 0;         // the cell: at least the image, at least min_cell_width
  int image_extent = 0;  // the image's side, centred across the cell
  int caption_top = 0;
};

struct BandLayout {
  std::vector<CellPlace> cells;
  int height = 0;  // from the band's top to the last row's captions, plus the margin
};

// Cells left to right in rows that wrap at band_width, each row as tall as
// its tallest image plus the caption lines; the first row starts at
// `top`. Any unit, as long as all of them share it.
BandLayout LayOutBand(std::span<const int> image_extents, int band_width, int top, int margin, int gap,
                      int min_cell_width, int caption_height);

}  // namespace mefa::window
