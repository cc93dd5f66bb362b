// A decoded picture: its size, how its pixels are laid out, and the rows.
// Every decoder returns one; the icon builder takes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/pixel_memory.h"

namespace mefa {

enum class PixelLayout {
  kIndexed1,  // palette positions, 1, 4 or 8 bits each, leftmost pixel in
  kIndexed4,  // the high bits of a byte
  kIndexed8,
  kBgr24,     // blue, green, red
  kBgrx32,    // blue, green, red, a fourth byte that means nothing
  kBgra32,    // blue, green, red, straight (not premultiplied) alpha
};

int BitsPerPixel(PixelLayout layout);
bool IsIndexed(PixelLayout layout);

struct PaletteEntry {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The palette position of pixel x in a row of 1, 4 or 8 bits per pixel;
// the leftmost pixel sits in the high bits of its byte.
inline unsigned PaletteIndexAt(const std::uint8_t* row, int bits, int x) {
  const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
  return (row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
}

// Bytes in a row of `width` pixels rounded up to whole 32-bit words, as
// bitmap rows are stored. In 64 bits, so that no header value overflows it.
std::uint64_t PaddedRowBytes(std::uint64_t width, int bits_per_pixel);

// Whether a picture of this size and layout has rows a bitmap can hold:
// both sides positive, the byte count within a signed 32-bit number.
bool PictureFits(std::int64_t width, std::int64_t height, PixelLayout layout);

// Rows run top to bottom, each PaddedRowBytes long; a picture of 0 × 0 is
// empty. Pixels are not zeroed on creation unless asked: decoders write
// every byte of the rows they fill.
class Picture {
 public:
  Picture() = default;
  // Fails with "Out of memory" when the rows cannot be had.
  Picture(int width, int height, PixelLayout layout, bool zeroed = true);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  PixelLayout Layout() const { return layout_; }
  std::size_t RowBytes() const { return row_bytes_; }

  std::span<std::uint8_t> Row(int y) { return {pixels_.data() + static_cast<std::size_t>(y) * row_bytes_, row_bytes_}; }
  std::span<const std::uint8_t> Row(int y) const {
    return {pixels_.data() + static_cast<std::size_t>(y) * row_bytes_, row_bytes_};
  }
  std::span<std::uint8_t> Bytes() { return {pixels_.data(), pixels_.size()}; }
  std::span<const std::uint8_t> Bytes() const { return {pixels_.data(), pixels_.size()}; }

  // Indexed layouts only; at most 256 entries, possibly fewer than the
  // depth allows (positions past the end are black).
  std::vector<PaletteEntry>& Palette() { return palette_; }
  const std::vector<PaletteEntry>& Palette() const { return palette_; }

  // A 32-bit picture's fourth bytes become alpha (kBgrx32 ⇄ kBgra32).
  void SetLayout(PixelLayout layout);

 private:
  int width_ = 0;
  int height_ = 0;
  PixelLayout layout_ = PixelLayout::kBgra32;
  std::size_t row_bytes_ = 0;
  // Not a vector: a vector would zero every byte that decoding then
  // overwrites.
  PixelBuffer<std::uint8_t> pixels_;
  std::vector<PaletteEntry> palette_;
};

}  // namespace mefa
