// Builds PNG files in memory with libspng's encoder, for tests and
// benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace mefa::test {

// Colour types as the PNG header stores them.
inline constexpr std::uint8_t kPngGrey = 0;
inline constexpr std::uint8_t kPngRgb = 2;
inline constexpr std::uint8_t kPngPalette = 3;
inline constexpr std::uint8_t kPngGreyAlpha = 4;
inline constexpr std::uint8_t kPngRgba = 6;

struct PngRecipe {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t colour_type = kPngRgba;
  std::uint8_t bit_depth = 8;
  bool interlaced = false;
  // Rows in the header's own format: samples packed, 16-bit samples in
  // host order, no filter bytes. Empty: all zero.
  std::vector<std::uint8_t> pixels;
  // PLTE entries as 0xRRGGBB.
  std::vector<std::uint32_t> palette;
  // tRNS: one alpha per palette entry, or the transparent grey / RGB value.
  std::vector<std::uint8_t> palette_alpha;
  std::optional<std::array<std::uint16_t, 3>> transparent_colour;
};

std::vector<std::uint8_t> BuildPng(const PngRecipe& recipe);

// An 8-bit RGBA picture from 0xRRGGBBAA values, top row first.
std::vector<std::uint8_t> RgbaPng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& rgba,
                                  bool interlaced = false);

// Every pixel the same 0xRRGGBBAA colour.
std::vector<std::uint8_t> SolidRgbaPng(std::uint32_t width, std::uint32_t height, std::uint32_t rgba);

// The same file with the IHDR's width and height replaced (checksum
// redone), so that huge sizes need no huge encoding.
std::vector<std::uint8_t> WithPngSize(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height);

// A picture of varied, partly transparent pixels (for sizes and timing).
std::vector<std::uint8_t> PatternRgbaPng(std::uint32_t width, std::uint32_t height);

}  // namespace mefa::test
