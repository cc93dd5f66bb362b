// Pictures fitted into the square entries of an icon set: scaled well, in
// linear light, with colours weighted by alpha.
#pragma once

#include <memory>

#include "core/picture.h"
#include "core/straight_bgra.h"

namespace mefa {

// Fits a picture of any layout into squares of any size: the picture keeps
// its aspect ratio (the longer side becomes the size, the shorter one is
// rounded, at least 1) and sits centred; what is left over is transparent
// (0, 0, 0, 0), and so is every pixel whose alpha comes out 0. Scaling
// decodes sRGB to linear light, weights colours by alpha, filters with a
// separable Catmull-Rom kernel and encodes back; large reductions are
// first made in 2 × 2 box steps. A square of the picture's own size
// (square pictures) gives its pixels back unchanged.
//
// The fitter reads the picture it was given, which must outlive it. It
// keeps the box-reduced level it last filtered from and starts the next
// reduction there, so asking for the larger sizes first reads the full
// picture once; asking for a larger size after a smaller one reads it
// again. One thread at a time.
class SquareFitter {
 public:
  // Fails with "Invalid image" for an empty picture.
  explicit SquareFitter(const Picture& picture);
  ~SquareFitter();
  SquareFitter(const SquareFitter&) = delete;
  SquareFitter& operator=(const SquareFitter&) = delete;

  int Width() const;
  int Height() const;
  // A kBgra32 picture of size × size (size 1 to 1024; otherwise fails with
  // "Icon image is not valid").
  Picture Fit(int size);

 private:
  struct Levels;
  std::unique_ptr<Levels> levels_;
};


}  // namespace mefa
