/*
 * Fills the sRGB tables once, on the first call of Srgb, and hands out the same constant tables
 * from then on.
 */
#include "scale/linear_light.h"

#include <cmath>

namespace mefa {
namespace {

double Decode(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

SrgbTables MakeTables() {
  SrgbTables tables{};
  for (int v = 0; v < 256; ++v) {
    tables.to_linear[static_cast<std::size_t>(v)] = static_cast<float>(Decode(v / 255.0));
    tables.round_up_from[static_cast<std::size_t>(v)] =
        v < 255 ? static_cast<float>(Decode((v + 0.5) / 255.0)) : 2.0f;
  }
  // Carried across buckets: their starts only rise, so the byte never has to go back, and the 2.0
  // in the last threshold stops the search at 255.
  int value = 0;
  for (std::size_t i = 0; i < tables.byte_below.size(); ++i) {
    const float start = static_cast<float>(i) / 4096.0f;
    while (start >= tables.round_up_from[static_cast<std::size_t>(value)]) ++value;
    tables.byte_below[i] = static_cast<std::uint8_t>(value);
  }
  return tables;
}

}  // namespace

const SrgbTables& Srgb() {
  static const SrgbTables tables = MakeTables();
  return tables;
}

}  // namespace mefa
