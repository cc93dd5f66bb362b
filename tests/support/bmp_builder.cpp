#include "support/bmp_builder.h"

#include <cstdlib>

#include "core/byte_source.h"
#include "core/picture.h"

namespace mefa::test {

std::vector<std::uint8_t> BuildBmp(const BmpSpec& spec) {
  const bool core = spec.header_size == 12;
  const bool masks_after_header = spec.header_size == 40 && spec.compression == BI_BITFIELDS &&
                                  (spec.bit_count == 16 || spec.bit_count == 32);
  const std::uint32_t entry_size = core ? 3 : 4;
  std::vector<std::uint8_t> pixels = spec.pixels;
  if (pixels.empty() && spec.fill_pixels) {
    const std::uint64_t row_length = PaddedRowBytes(static_cast<std::uint64_t>(std::llabs(spec.width)), spec.bit_count);
    pixels.assign(static_cast<std::size_t>(row_length * static_cast<std::uint64_t>(std::llabs(spec.height))), 0);
  }
  const std::uint32_t table_offset = 14 + spec.header_size + (masks_after_header ? 12 : 0);
  const std::uint32_t data_offset =
      spec.off_bits != 0 ? spec.off_bits
                         : table_offset + static_cast<std::uint32_t>(spec.palette.size()) * entry_size;

  std::vector<std::uint8_t> out{'B', 'M'};
  PutU32(out, data_offset + static_cast<std::uint32_t>(pixels.size()));
  PutU32(out, 0);
  PutU32(out, data_offset);
  PutU32(out, spec.header_size);
  if (core) {
    PutU16(out, static_cast<std::uint16_t>(spec.width));
    PutU16(out, static_cast<std::uint16_t>(spec.height));
    PutU16(out, spec.planes);
    PutU16(out, spec.bit_count);
  } else {
    const std::size_t header_start = out.size() - 4;
    PutU32(out, static_cast<std::uint32_t>(spec.width));
    PutU32(out, static_cast<std::uint32_t>(spec.height));
    PutU16(out, spec.planes);
    PutU16(out, spec.bit_count);
    PutU32(out, spec.compression);
    PutU32(out, spec.size_image);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, spec.clr_used);
    PutU32(out, 0);
    if (spec.header_size > 40) {
      for (std::size_t i = 0; i < 4; ++i) PutU32(out, spec.masks[i]);
    }
    out.resize(header_start + spec.header_size, 0);
  }
  if (masks_after_header) {
    for (std::size_t i = 0; i < 3; ++i) PutU32(out, spec.masks[i]);
  }
  for (const RgbQuad& entry : spec.palette) {
    out.push_back(entry.blue);
    out.push_back(entry.green);
    out.push_back(entry.red);
    if (!core) out.push_back(entry.reserved);
  }
  out.resize(data_offset, 0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<std::uint8_t> Bgr24Rows(int width, int height, const std::vector<std::uint32_t>& rgb_top_first) {
  const std::size_t row_length = static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(width), 24));
  std::vector<std::uint8_t> rows(row_length * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const std::size_t stored = static_cast<std::size_t>(height - 1 - y) * row_length;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = rgb_top_first[static_cast<std::size_t>(y * width + x)];
      rows[stored + static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(rgb);
      rows[stored + static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
      rows[stored + static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(rgb >> 16);
    }
  }
  return rows;
}

std::vector<std::uint8_t> SolidBmp(int width, int height, int bit_count, std::uint32_t rgb) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bit_count = static_cast<std::uint16_t>(bit_count);
  const std::size_t row_length = static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(width), bit_count));
  spec.pixels.assign(row_length * static_cast<std::size_t>(height), 0);
  const std::size_t bytes = static_cast<std::size_t>(bit_count / 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * row_length + static_cast<std::size_t>(x) * bytes;
      spec.pixels[at] = static_cast<std::uint8_t>(rgb);
      spec.pixels[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
      spec.pixels[at + 2] = static_cast<std::uint8_t>(rgb >> 16);
      if (bytes == 4) spec.pixels[at + 3] = 0xFF;
    }
  }
  return BuildBmp(spec);
}

}  // namespace mefa::test
