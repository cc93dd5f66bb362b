// Reading single pixels of any pixel store as 8-bit colours: for turning
// odd formats into 32 bits and telling black mask pixels.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/bitmap.h"

namespace mefa {

struct Bgra {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t alpha = 0;
  friend bool operator==(const Bgra&, const Bgra&) = default;
};

// True when the store has a size, a bit count a DIB can hold and all the
// bytes its rows need, so that every row can be read without a check.
bool StoreIsReadable(const PixelStore& store);

// One channel of a packed pixel: its mask, and the scale from the mask's
// range to 0..255.
class ChannelScale {
 public:
  explicit ChannelScale(std::uint32_t mask);
  bool Present() const { return mask_ != 0; }
  // round(v × 255 / max) of the masked value v; 0 for a zero mask.
  std::uint8_t Scale(std::uint32_t pixel) const;

 private:
  std::uint32_t mask_ = 0;
  int shift_ = 0;
  std::uint64_t max_ = 0;
};

// Decodes the pixels of a readable store: palette positions through the
// colour table (positions past its end are black), 16-, 24- and 32-bit
// values through the store's channel masks. Alpha is 0 unless the store has
// an alpha mask.
class PixelReader {
 public:
  explicit PixelReader(const PixelStore& store);
  bool HasAlphaMask() const { return alpha_.Present(); }
  // Pixel x of a row as returned by PixelStore::RowFromTop.
  Bgra At(std::span<const std::uint8_t> row, int x) const;
  // Whether pixel x is black (red, green and blue 0), without scaling.
  bool IsBlack(std::span<const std::uint8_t> row, int x) const;

 private:
  std::uint32_t PackedValue(std::span<const std::uint8_t> row, int x) const;
  std::uint32_t PaletteIndex(std::span<const std::uint8_t> row, int x) const;

  const PixelStore& store_;
  int bits_;
  std::uint32_t colour_mask_;
  ChannelScale red_;
  ChannelScale green_;
  ChannelScale blue_;
  ChannelScale alpha_;
};

}  // namespace mefa
