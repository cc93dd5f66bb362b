#include "formats/jpeg_cmyk.h"

namespace mefa {
namespace {

// The light an ink lets through, dimmed by what black lets through.
std::uint8_t Light(unsigned ink_light, unsigned black_light) {
  return static_cast<std::uint8_t>((ink_light * black_light + 127) / 255);
}

}  // namespace

Rgb CmykToRgb(const std::uint8_t* samples, bool inverted) {
  const auto light = [&](int index) -> unsigned {
    return inverted ? samples[index] : 255u - samples[index];
  };
  const unsigned black = light(3);
  return Rgb{Light(light(0), black), Light(light(1), black), Light(light(2), black)};
}

}  // namespace mefa
