/*
 * Turns stored pixels of 1 to 32 bits into 8-bit blue, green, red and alpha. The reader takes the
 * channel masks from the store in its constructor; At then either looks a palette index up in the
 * colour table or cuts the channels out of a packed value. StoreIsReadable checks the sizes up
 * front, since the row reads do no bounds checks of their own.
 */
#include "icon/pixel_reader.h"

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
  // Rows count with their padding: 3 x 2 pixels of 24 bits need 12 * 2 = 24 bytes.
  const std::uint64_t needed = DibRowLength(store.Width(), store.BitCount()) * static_cast<std::uint64_t>(store.Height());
  return store.bits.size() >= needed;
}

ChannelScale::ChannelScale(std::uint32_t mask) : mask_(mask) {
  // For a zero mask countr_zero gives 32, too far to shift a 32-bit value.
  if (mask_ == 0) return;
  shift_ = std::countr_zero(mask_);
  max_ = mask_ >> shift_;
}

std::uint8_t ChannelScale::Scale(std::uint32_t pixel) const {
  if (mask_ == 0) return 0;
  const std::uint64_t value = (pixel & mask_) >> shift_;
  // Half of max_ makes the division round to nearest: 16 of 31 gives (4080 + 15) / 31 = 132.
  return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
}

PixelReader::PixelReader(const PixelStore& store)
    : store_(store),
      bits_(store.BitCount()),
      red_(IsPacked(bits_) ? store.RedMask() : 0),
      green_(IsPacked(bits_) ? store.GreenMask() : 0),
      blue_(IsPacked(bits_) ? store.BlueMask() : 0),
      alpha_(IsPacked(bits_) ? store.AlphaMask() : 0) {}

std::uint32_t PixelReader::PackedValue(std::span<const std::uint8_t> row, int x) const {
  const std::size_t bytes = static_cast<std::size_t>(bits_) / 8;
  const std::size_t offset = static_cast<std::size_t>(x) * bytes;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(row[offset + i]) << (8 * i);
  return value;
}

std::uint32_t PixelReader::PaletteIndex(std::span<const std::uint8_t> row, int x) const {
  // The leftmost pixel sits in the highest bits of its byte.
  const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits_);
  // With 4 bits, x = 1 starts at bit 4, so the shift is 8 - 4 - 4 = 0.
  const int shift = 8 - bits_ - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits_) - 1);
}

Bgra PixelReader::At(std::span<const std::uint8_t> row, int x) const {
  if (!IsPacked(bits_)) {
    const std::uint32_t index = PaletteIndex(row, x);
    // The colour table may be shorter than the index range.
    if (index >= store_.colour_table.size()) return {};
    const RgbQuad& entry = store_.colour_table[index];
    return {entry.blue, entry.green, entry.red, 0};
  }
  const std::uint32_t value = PackedValue(row, x);
  return {blue_.Scale(value), green_.Scale(value), red_.Scale(value), alpha_.Scale(value)};
}

}  // namespace mefa
