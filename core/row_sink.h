// A consumer of decoded rows: a decoder that is handed one offers it the
// picture first and, when taken, delivers rows to it instead of filling a
// whole Picture, so the picture is never held at once.
#pragma once

#include <cstdint>
#include <span>

#include "core/picture.h"

namespace mefa {

struct RowFormat {
  int width = 0;
  int height = 0;
  PixelLayout layout = PixelLayout::kBgra32;
  std::span<const PaletteEntry> palette;  // indexed layouts; valid until the last row
  // Rows come in the file's own order (interlace passes, or bottom row
  // first), each pixel once, rather than top down with every pixel of a
  // row at once.
  bool any_order = false;
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once, after the size has passed the limits and before any
  // pixel is decoded. False: the decoder fills a Picture as usual.
  virtual bool Begin(const RowFormat& format) = 0;
  // Row y in the format's layout, `row` at least a full row long; only the
  // pixels first, first + step, ... are delivered by this call. Top-down
  // pictures give each row once, in order, with first 0 and step 1.
  virtual void Put(int y, std::span<const std::uint8_t> row, int first, int step) = 0;
};

}  // namespace mefa
