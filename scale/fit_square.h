// Pictures fitted into the square entries of an icon set: scaled well, in
// linear light, with colours weighted by alpha.
#pragma once

#include <memory>

#include "core/picture.h"
#include "core/row_sink.h"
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
class ReducingSink;

// A rectangle in a picture's pixels, or in a square's.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where a picture of width x height goes in a square of side `size`: the
// longer side fills it, the shorter is rounded (at least 1), centred.
PixelRect PlaceInSquare(int width, int height, int size);

class SquareFitter {
 public:
  // Fails with "Invalid image" for an empty picture.
  explicit SquareFitter(const Picture& picture);
  // Over the level a sink reduced its rows to, once every row is in
  // (else "Invalid image"). It holds no picture, so only sizes that the
  // box steps reach can be fitted: none above the sink's largest size,
  // and, after a smaller size, none larger than that.
  explicit SquareFitter(ReducingSink& finished);
  ~SquareFitter();
  SquareFitter(SquareFitter&&) noexcept;
  SquareFitter(const SquareFitter&) = delete;
  SquareFitter& operator=(const SquareFitter&) = delete;

  int Width() const;
  int Height() const;
  // Cuts the fully transparent border away: later fits take only the
  // rectangle that holds every pixel with any alpha (from a reduced level,
  // to the nearest of its pixels). False, and nothing changed, when every
  // pixel is fully transparent.
  bool TrimTransparentBorder();
  // The part of the picture that is fitted: the whole, or what a trim left.
  PixelRect Crop() const;
  // A kBgra32 picture of size × size (size 1 to 1024; otherwise fails with
  // "Icon image is not valid").
  Picture Fit(int size);

 private:
  struct Levels;
  std::unique_ptr<Levels> levels_;
};

// Takes the rows of a picture so large that fitting `largest` would first
// halve it in box steps, and makes those steps as the rows arrive: top-down
// rows are halved exactly as a whole picture is; rows in any other order are
// added, weighted by the same boxes, straight into the level (equal but for
// the order of float sums). It holds that level, a few rows and, in any
// order, per-pixel weights of one row and column; never the picture.
// Pictures too small to halve are declined, for the decoder to fill.
class ReducingSink final : public RowSink {
 public:
  explicit ReducingSink(int largest);
  ~ReducingSink() override;
  bool Begin(const RowFormat& format) override;
  void Put(int y, std::span<const std::uint8_t> row, int first, int step) override;
  // Whether the last picture offered was taken.
  bool Taken() const;

 private:
  friend class SquareFitter;
  struct State;
  int largest_;
  std::unique_ptr<State> state_;
};


}  // namespace mefa
