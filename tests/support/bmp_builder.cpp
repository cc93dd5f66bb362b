/*
 * Lays out a whole BMP file as a byte vector from the fields of a BmpRecipe. BuildBmp first
 * settles where the pixel data starts, then writes headers, masks, palette and pixels in file
 * order. Bgr24Rows turns a top-first picture into rows fit for a recipe's pixels, while SolidBmp
 * fills a recipe with one colour and hands it to BuildBmp. Recipe fields are not checked against
 * each other, so a recipe may describe a file that contradicts itself.
 */
#include "support/bmp_builder.h"

#include <cstdlib>

#include "core/byte_source.h"
#include "core/picture.h"

namespace mefa::test {

std::vector<std::uint8_t> BuildBmp(const BmpRecipe& recipe) {
  const bool core = recipe.header_size == 12;
  // Longer headers hold the masks inside, so only a 40-byte header is followed by them.
  const bool masks_after_header = recipe.header_size == 40 && recipe.compression == BI_BITFIELDS &&
                                  (recipe.bit_count == 16 || recipe.bit_count == 32);
  const std::uint32_t entry_size = core ? 3 : 4;
  std::vector<std::uint8_t> pixels = recipe.pixels;
  if (pixels.empty() && recipe.fill_pixels) {
    // The absolute values keep a negative, top-down height from becoming a huge unsigned size.
    const std::uint64_t row_length = PaddedRowBytes(static_cast<std::uint64_t>(std::llabs(recipe.width)), recipe.bit_count);
    pixels.assign(static_cast<std::size_t>(row_length * static_cast<std::uint64_t>(std::llabs(recipe.height))), 0);
  }
  const std::uint32_t table_offset = 14 + recipe.header_size + (masks_after_header ? 12 : 0);
  // With a 40-byte header and two palette entries this is 14 + 40 + 2 * 4 = 62; with a core header
  // it is 14 + 12 + 2 * 3 = 32.
  const std::uint32_t data_offset =
      recipe.off_bits != 0 ? recipe.off_bits
                         : table_offset + static_cast<std::uint32_t>(recipe.palette.size()) * entry_size;

  std::vector<std::uint8_t> out{'B', 'M'};
  PutU32(out, data_offset + static_cast<std::uint32_t>(pixels.size()));
  PutU32(out, 0);
  PutU32(out, data_offset);
  PutU32(out, recipe.header_size);
  if (core) {
    PutU16(out, static_cast<std::uint16_t>(recipe.width));
    PutU16(out, static_cast<std::uint16_t>(recipe.height));
    PutU16(out, recipe.planes);
    PutU16(out, recipe.bit_count);
  } else {
    const std::size_t header_start = out.size() - 4;
    PutU32(out, static_cast<std::uint32_t>(recipe.width));
    PutU32(out, static_cast<std::uint32_t>(recipe.height));
    PutU16(out, recipe.planes);
    PutU16(out, recipe.bit_count);
    PutU32(out, recipe.compression);
    PutU32(out, recipe.size_image);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, recipe.clr_used);
    PutU32(out, 0);
    if (recipe.header_size > 40) {
      for (std::size_t i = 0; i < 4; ++i) PutU32(out, recipe.masks[i]);
    }
    // With masks, 56 header bytes are written by now: a 52-byte header loses the alpha mask here,
    // and a 108-byte one gains 52 zeros.
    out.resize(header_start + recipe.header_size, 0);
  }
  if (masks_after_header) {
    for (std::size_t i = 0; i < 3; ++i) PutU32(out, recipe.masks[i]);
  }
  for (const RgbQuad& entry : recipe.palette) {
    out.push_back(entry.blue);
    out.push_back(entry.green);
    out.push_back(entry.red);
    if (!core) out.push_back(entry.reserved);
  }
  // Zeros fill the gap when off_bits lies past the palette; a smaller off_bits cuts bytes already
  // written. Either way the pixels begin at data_offset.
  out.resize(data_offset, 0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<std::uint8_t> Bgr24Rows(int width, int height, const std::vector<std::uint32_t>& rgb_top_first) {
  const std::size_t row_length = static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(width), 24));
  std::vector<std::uint8_t> rows(row_length * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // The top picture row is stored last: with height 3, y 0 goes to stored row 2.
    const std::size_t stored = static_cast<std::size_t>(height - 1 - y) * row_length;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = rgb_top_first[static_cast<std::size_t>(y * width + x)];
      // Blue comes first, so 0x112233 is stored as 33 22 11.
      rows[stored + static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(rgb);
      rows[stored + static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
      rows[stored + static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(rgb >> 16);
    }
  }
  return rows;
}

std::vector<std::uint8_t> SolidBmp(int width, int height, int bit_count, std::uint32_t rgb) {
  BmpRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.bit_count = static_cast<std::uint16_t>(bit_count);
  const std::size_t row_length = static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(width), bit_count));
  recipe.pixels.assign(row_length * static_cast<std::size_t>(height), 0);
  // bit_count must be 24 or 32, since at least three bytes are written per pixel.
  const std::size_t bytes = static_cast<std::size_t>(bit_count / 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * row_length + static_cast<std::size_t>(x) * bytes;
      recipe.pixels[at] = static_cast<std::uint8_t>(rgb);
      recipe.pixels[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
      recipe.pixels[at + 2] = static_cast<std::uint8_t>(rgb >> 16);
      if (bytes == 4) recipe.pixels[at + 3] = 0xFF;
    }
  }
  return BuildBmp(recipe);
}

}  // namespace mefa::test
