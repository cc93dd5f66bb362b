// Four-sample (CMYK) library output to red, green and blue.
#pragma once

#include <cstdint>

namespace mefa {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// `samples` holds cyan, magenta, yellow and black as the file stores them:
// amounts of ink, or, when `inverted` (Adobe's writers), amounts of light.
Rgb CmykToRgb(const std::uint8_t* samples, bool inverted);

}  // namespace mefa
