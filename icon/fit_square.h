// Pictures fitted into the square entries of an icon set: scaled well, in
// linear light, with colours weighted by alpha.
#pragma once

#include <memory>

#include "core/picture.h"

namespace mefa {

// Prepares a picture of any layout once, then fits it into squares of any
// size: the picture keeps its aspect ratio and sits centred; what is left
// over is transparent (0, 0, 0, 0). Scaling decodes sRGB to linear light,
// weights colours by alpha, filters with a separable Catmull-Rom kernel
// and encodes back; large reductions are first made in 2 × 2 box steps.
// A square of the picture's own size (square pictures) gives its pixels
// back unchanged.
class SquareFitter {
 public:
  explicit SquareFitter(const Picture& picture);
  ~SquareFitter();
  SquareFitter(const SquareFitter&) = delete;
  SquareFitter& operator=(const SquareFitter&) = delete;

  int Width() const;
  int Height() const;
  // A kBgra32 picture of size × size (size 1 to 1024).
  Picture Fit(int size) const;

 private:
  struct Levels;
  std::unique_ptr<Levels> levels_;
};

// Any picture as straight blue, green, red, alpha: indexed pixels through
// their palette (a position past its end is black), 24-bit and kBgrx32
// pixels with alpha 255, kBgra32 as it is.
Picture ToStraightBgra(const Picture& picture);

}  // namespace mefa
