/*
 * Turns one pixel of a stored row into 8-bit channels. StoreIsReadable must pass first, because
 * the pixel reads do not check the row's bounds. PixelReader then splits by depth: up to 8 bits
 * goes through PaletteIndex to the colour table, while deeper pixels are gathered by PackedValue
 * and widened by one ChannelScale per mask.
 */
#include "imaging/pixel_reader.h"

#include <bit>

namespace mefa {
namespace {

bool IsDibBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool IsPacked(int bits) { return bits > 8; }

}  // namespace

bool StoreIsReadable(const PixelStore& store) {
  if (store.Width() <= 0 || store.Height() <= 0 || !IsDibBitCount(store.BitCount())) return false;
  const std::uint64_t needed = DibRowLength(store.Width(), store.BitCount()) * static_cast<std::uint64_t>(store.Height());
  return store.bits.size() >= needed;
}

ChannelScale::ChannelScale(std::uint32_t mask) : mask_(mask) {
  // A zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined.
  if (mask_ == 0) return;
  // Mask 0x07E0 gives shift 5 and maximum 63.
  shift_ = std::countr_zero(mask_);
  max_ = mask_ >> shift_;
}

std::uint8_t ChannelScale::Scale(std::uint32_t pixel) const {
  if (mask_ == 0) return 0;
  const std::uint64_t value = (pixel & mask_) >> shift_;
  if (max_ == 255) return static_cast<std::uint8_t>(value);  // already 8 bits: no division
  // Adding half the maximum rounds to nearest: 31 of 63 gives (7905 + 31) / 63 = 125. The 64-bit
  // value keeps the product from overflowing with wide masks.
  return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
}

// Keeps a reference, so the store must outlive the reader.
PixelReader::PixelReader(const PixelStore& store)
    : store_(store),
      bits_(store.BitCount()),
      colour_mask_(IsPacked(bits_) ? store.RedMask() | store.GreenMask() | store.BlueMask() : 0),
      red_(IsPacked(bits_) ? store.RedMask() : 0),
      green_(IsPacked(bits_) ? store.GreenMask() : 0),
      blue_(IsPacked(bits_) ? store.BlueMask() : 0),
      alpha_(IsPacked(bits_) ? store.AlphaMask() : 0) {}

std::uint32_t PixelReader::PackedValue(std::span<const std::uint8_t> row, int x) const {
  const std::uint8_t* pixel = row.data() + static_cast<std::size_t>(x) * (static_cast<std::size_t>(bits_) / 8);
  switch (bits_) {
    case 16: return static_cast<std::uint32_t>(pixel[0] | (pixel[1] << 8));
    case 24: return static_cast<std::uint32_t>(pixel[0] | (pixel[1] << 8) | (pixel[2] << 16));
    default:
      return static_cast<std::uint32_t>(pixel[0]) | (static_cast<std::uint32_t>(pixel[1]) << 8) |
             (static_cast<std::uint32_t>(pixel[2]) << 16) | (static_cast<std::uint32_t>(pixel[3]) << 24);
  }
}

std::uint32_t PixelReader::PaletteIndex(std::span<const std::uint8_t> row, int x) const {
  // The leftmost pixel sits in the highest bits of its byte.
  const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits_);
  // At 4 bits, pixel 3 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low nibble.
  const int shift = 8 - bits_ - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits_) - 1);
}

Bgra PixelReader::At(std::span<const std::uint8_t> row, int x) const {
  if (!IsPacked(bits_)) {
    const std::uint32_t index = PaletteIndex(row, x);
    if (index >= store_.colour_table.size()) return {};
    const RgbQuad& entry = store_.colour_table[index];
    return {entry.blue, entry.green, entry.red, 0};
  }
  const std::uint32_t value = PackedValue(row, x);
  return {blue_.Scale(value), green_.Scale(value), red_.Scale(value), alpha_.Scale(value)};
}

// Tests the raw colour bits and ignores alpha. A 10-bit channel holding 1 is not black here,
// though At scales it to 0.
bool PixelReader::IsBlack(std::span<const std::uint8_t> row, int x) const {
  if (IsPacked(bits_)) return (PackedValue(row, x) & colour_mask_) == 0;
  const std::uint32_t index = PaletteIndex(row, x);
  if (index >= store_.colour_table.size()) return true;
  const RgbQuad& entry = store_.colour_table[index];
  return entry.red == 0 && entry.green == 0 && entry.blue == 0;
}

}  // namespace mefa
