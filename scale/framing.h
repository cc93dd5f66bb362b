// What every form puts around a fitted picture: a transparent margin and a
// colour behind it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/picture.h"
#include "scale/fit_square.h"

namespace mefa {

// Straight sRGB with alpha.
struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr int kMaxPadPercent = 40;

struct Framing {
  bool trim = false;                 // cut the fully transparent border first
  int pad_percent = 0;               // 0 to kMaxPadPercent of each side left transparent
  std::optional<Colour> background;  // filled behind the picture, margin included
};

// The margin of a square of side `size`, rounded to whole pixels.
int PadPixels(int size, int percent);

// The picture fitted into the square less its margin, centred in the
// square; then the background, if any. The fitter is trimmed beforehand
// by the caller.
Picture FitFramed(SquareFitter& fitter, int size, const Framing& framing);

// A square drawn for the inner side, put in the middle of a square of
// side `size`.
Picture Framed(Picture inner, int size);

// The square over the colour, blended in linear light as scaling is:
// colours weighted by alpha, the result's alpha the two combined.
void PutOnBackground(Picture& square, Colour background);

}  // namespace mefa
