// sRGB bytes to linear light and back, through tables: scaling runs these
// per pixel, where a power function would cost more than the filtering.
#pragma once

#include <array>
#include <cstdint>

namespace mefa {

struct SrgbTables {
  std::array<float, 256> to_linear;
  // [v]: the linear value from which v + 1 is nearer than v in sRGB;
  // [255] is past every input, so that a search stops there.
  std::array<float, 256> round_up_from;
  // [i]: the byte for linear i / 4096, a starting point for the search.
  std::array<std::uint8_t, 4096> byte_below;
};

const SrgbTables& Srgb();

inline float SrgbToLinear(const SrgbTables& tables, std::uint8_t value) { return tables.to_linear[value]; }

// The nearest sRGB byte (rounded in sRGB, so that every byte's linear value
// comes back as that byte); below 0 and NaN give 0, above 1 gives 255.
inline std::uint8_t LinearToSrgb(const SrgbTables& tables, float linear) {
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  // Scaling by a power of two is exact, so the bucket's start is below `linear`.
  int value = tables.byte_below[static_cast<std::size_t>(linear * 4096.0f)];
  while (linear >= tables.round_up_from[static_cast<std::size_t>(value)]) ++value;
  return static_cast<std::uint8_t>(value);
}

}  // namespace mefa
