#include "support/ico_builder.h"

#include "core/byte_source.h"
#include "support/png_builder.h"

namespace mefa::test {

std::vector<std::uint8_t> OverlappingEntriesIcon() {
  constexpr std::size_t kCount = 0xFFFF;
  PngRecipe recipe;
  recipe.width = 300;
  recipe.height = 300;
  recipe.colour_type = kPngGrey;
  recipe.bit_depth = 16;
  const std::vector<std::uint8_t> png = BuildPng(recipe);
  std::vector<std::uint8_t> file;
  PutU16(file, 0);
  PutU16(file, 1);
  PutU16(file, static_cast<std::uint16_t>(kCount));
  const auto data_at = static_cast<std::uint32_t>(6 + 16 * kCount);  // all on the same data
  for (std::size_t i = 0; i < kCount; ++i) {
    PutU32(file, 0);            // 256 × 256, no palette
    PutU16(file, 2);            // planes
    PutU16(file, 0);            // bits per pixel
    PutU32(file, 0x7FFFFFFF);   // past the end
    PutU32(file, data_at);
  }
  file.insert(file.end(), png.begin(), png.end());
  return file;
}

}  // namespace mefa::test
