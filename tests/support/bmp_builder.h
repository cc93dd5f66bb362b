// Builds BMP files in memory for tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>


namespace mefa::test {

// Compression values as the info header stores them.
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

// A colour-table entry as stored (the fourth byte is written only for info
// headers).
struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

struct BmpRecipe {
  std::uint32_t header_size = 40;  // 12 for a core header; 40, 52, 56, 108, 124 ...
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: rows stored top-down
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = BI_RGB;
  std::uint32_t size_image = 0;
  std::uint32_t clr_used = 0;
  std::uint32_t off_bits = 0;  // 0: computed
  // Bit-field masks: written after a 40-byte header, or inside a longer one
  // (alpha too, from 56 bytes on).
  std::array<std::uint32_t, 4> masks{};
  // Entries as stored: 4 bytes each, or 3 for a core header.
  std::vector<RgbQuad> palette;
  // Pixel data as stored in the file (rows padded, in file order). Empty:
  // zero rows of the right size.
  std::vector<std::uint8_t> pixels;
  bool fill_pixels = true;  // false: no pixel data at all
};

std::vector<std::uint8_t> BuildBmp(const BmpRecipe& recipe);

// Rows of a 24-bit picture given as 0xRRGGBB values, top row first, laid out
// bottom-up with padding as a BMP file stores them.
std::vector<std::uint8_t> Bgr24Rows(int width, int height, const std::vector<std::uint32_t>& rgb_top_first);

// A solid 24-bit or 32-bit picture of any size (for size tests).
std::vector<std::uint8_t> SolidBmp(int width, int height, int bit_count, std::uint32_t rgb);

}  // namespace mefa::test
