#include "icon/ico_entry.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/byte_source.h"
#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kUncompressed = 0;

// Five bits widened so that 31 becomes 255.
std::uint8_t Widen5(unsigned value) { return static_cast<std::uint8_t>(value << 3 | value >> 2); }

// The colour of pixel x of a stored row as blue, green, red, alpha (alpha
// only from 32-bit rows, else 255).
std::array<std::uint8_t, 4> ColourAt(const std::uint8_t* row, int bits, int x,
                                     const std::vector<PaletteEntry>& palette) {
  const auto at = static_cast<std::size_t>(x);
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      const unsigned index = PaletteIndexAt(row, bits, x);
      if (index >= palette.size()) return {0, 0, 0, 255};  // past the palette: black
      const PaletteEntry& entry = palette[index];
      return {entry.blue, entry.green, entry.red, 255};
    }
    case 16: {
      const unsigned value = row[2 * at] | static_cast<unsigned>(row[2 * at + 1]) << 8;
      return {Widen5(value & 31u), Widen5((value >> 5) & 31u), Widen5((value >> 10) & 31u), 255};
    }
    case 24: return {row[3 * at], row[3 * at + 1], row[3 * at + 2], 255};
    default: return {row[4 * at], row[4 * at + 1], row[4 * at + 2], row[4 * at + 3]};
  }
}

Picture DecodeBitmapEntry(std::span<const std::uint8_t> data, const PictureLimits& limits) {
  if (data.size() < kInfoHeaderBytes) ThrowIconImageNotValid();
  const ByteReader header(data);
  const std::uint32_t header_bytes = header.U32(0);
  const std::int64_t width = header.I32(4);
  const std::int64_t stored_height = header.I32(8);
  const int bits = header.U16(14);
  const std::uint32_t compression = header.U32(16);
  const std::uint32_t colours_used = header.U32(32);
  if (header_bytes < kInfoHeaderBytes || header_bytes > data.size()) ThrowIconImageNotValid();
  // The stored height counts the colour rows and the mask's; bottom-up only.
  const std::int64_t height = stored_height / 2;
  if (width <= 0 || height <= 0) ThrowIconImageNotValid();
  limits.Check({width, height});
  if (compression != kUncompressed) ThrowIconImageNotValid();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ThrowIconImageNotValid();

  std::size_t at = header_bytes;
  std::vector<PaletteEntry> palette;
  if (bits <= 8) {
    const std::uint32_t most = 1u << bits;
    const std::uint32_t count = colours_used == 0 ? most : colours_used;
    if (count > most || std::uint64_t{count} * 4 > data.size() - at) ThrowIconImageNotValid();
    for (std::uint32_t i = 0; i < count; ++i, at += 4) palette.push_back({data[at], data[at + 1], data[at + 2]});
  }

  // Within the limits every count below is small; the file's own length
  // bounds what is read.
  const auto w = static_cast<int>(width);
  const auto h = static_cast<int>(height);
  const auto colour_row = static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(w), bits));
  const auto mask_row = static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(w), 1));
  const std::size_t colour_bytes = colour_row * static_cast<std::size_t>(h);
  if (colour_bytes > data.size() - at) ThrowIconImageNotValid();
  const std::uint8_t* colours = data.data() + at;
  at += colour_bytes;
  const std::size_t mask_bytes = mask_row * static_cast<std::size_t>(h);
  const std::uint8_t* mask = mask_bytes <= data.size() - at ? data.data() + at : nullptr;

  Picture picture(w, h, PixelLayout::kBgra32, false);
  bool any_alpha = false;
  for (int y = 0; y < h; ++y) {
    const std::size_t stored_row = static_cast<std::size_t>(h - 1 - y);
    const std::uint8_t* in = colours + stored_row * colour_row;
    std::uint8_t* out = picture.Row(y).data();
    for (int x = 0; x < w; ++x, out += 4) {
      const std::array<std::uint8_t, 4> colour = ColourAt(in, bits, x, palette);
      std::copy(colour.begin(), colour.end(), out);
      if (bits == 32 && colour[3] != 0) any_alpha = true;
    }
  }
  const bool alpha_from_mask = bits != 32 || !any_alpha;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* mask_in = mask ? mask + static_cast<std::size_t>(h - 1 - y) * mask_row : nullptr;
    std::uint8_t* out = picture.Row(y).data();
    for (int x = 0; x < w; ++x, out += 4) {
      if (alpha_from_mask) out[3] = mask_in && PaletteIndexAt(mask_in, 1, x) != 0 ? 0 : 255;
      if (out[3] == 0) out[0] = out[1] = out[2] = 0;
    }
  }
  return picture;
}

}  // namespace

bool IsPngData(std::span<const std::uint8_t> data) {
  return data.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

Picture DecodeIcoBitmap(std::span<const std::uint8_t> data, const PictureLimits& limits) {
  return DecodeBitmapEntry(data, limits);
}

}  // namespace mefa
