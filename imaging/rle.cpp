#include "imaging/rle.h"

#include <algorithm>
#include <cstddef>

namespace mefa {
namespace {

// Hands out the data's bytes one at a time and says when they are gone.
class RleReader {
 public:
  explicit RleReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool Take(std::uint8_t& byte) {
    if (position_ >= data_.size()) return false;
    byte = data_[position_++];
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// The pen that walks the picture: x from the left, y from the bottom row up
// (the stored row order of a bottom-up bitmap).
class RlePen {
 public:
  RlePen(PixelStore& target, std::span<const RgbQuad> colour_table)
      : target_(target),
        colour_table_(colour_table),
        width_(target.Width()),
        height_(target.Height()),
        row_length_(target.RowLength()) {}

  bool Finished() const { return y_ >= height_; }
  bool AtRowEnd() const { return x_ >= width_; }

  void Put(unsigned index) {
    if (AtRowEnd() || Finished()) return;
    const RgbQuad colour = index < colour_table_.size() ? colour_table_[index] : RgbQuad{};
    std::uint8_t* pixel = target_.bits.data() + static_cast<std::size_t>(y_) * row_length_ +
                          static_cast<std::size_t>(x_) * 4;
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
    pixel[3] = 0;
    ++x_;
  }

  void NextLine() {
    x_ = 0;
    ++y_;
  }

  void Move(unsigned right, unsigned up) {
    // Both steps are at most 255, so neither sum can overflow an int.
    x_ = std::min(width_, x_ + static_cast<int>(right));
    y_ = std::min(height_, y_ + static_cast<int>(up));
  }

 private:
  PixelStore& target_;
  std::span<const RgbQuad> colour_table_;
  int width_;
  int height_;
  std::size_t row_length_;
  int x_ = 0;
  int y_ = 0;
};

// An encoded run: `count` pixels of one index (RLE8) or of two alternating
// indexes, high nibble first (RLE4).
void PutRun(RlePen& pen, bool four_bit, std::uint8_t count, std::uint8_t value) {
  for (unsigned i = 0; i < count && !pen.AtRowEnd(); ++i) {
    if (!four_bit) {
      pen.Put(value);
    } else {
      pen.Put(i % 2 == 0 ? value >> 4 : value & 0x0F);
    }
  }
}

// Absolute mode: `count` literal indexes, their bytes padded to an even
// number. False when the data ran out.
bool PutLiterals(RlePen& pen, RleReader& reader, bool four_bit, std::uint8_t count) {
  const unsigned byte_count = four_bit ? (count + 1u) / 2u : count;
  std::uint8_t byte = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (!four_bit) {
      if (!reader.Take(byte)) return false;
      pen.Put(byte);
    } else if (i % 2 == 0) {
      if (!reader.Take(byte)) return false;
      pen.Put(byte >> 4);
    } else {
      pen.Put(byte & 0x0F);
    }
  }
  if (byte_count % 2 != 0) {
    std::uint8_t padding = 0;
    return reader.Take(padding);
  }
  return true;
}

void Expand(RlePen& pen, RleReader reader, bool four_bit) {
  constexpr std::uint8_t kEndOfLine = 0;
  constexpr std::uint8_t kEndOfBitmap = 1;
  constexpr std::uint8_t kDelta = 2;
  while (!pen.Finished()) {
    std::uint8_t count = 0;
    std::uint8_t value = 0;
    if (!reader.Take(count) || !reader.Take(value)) return;
    if (count > 0) {
      PutRun(pen, four_bit, count, value);
      continue;
    }
    switch (value) {
      case kEndOfLine: pen.NextLine(); break;
      case kEndOfBitmap: return;
      case kDelta: {
        std::uint8_t right = 0;
        std::uint8_t up = 0;
        if (!reader.Take(right) || !reader.Take(up)) return;
        pen.Move(right, up);
        break;
      }
      default:
        if (!PutLiterals(pen, reader, four_bit, value)) return;
        break;
    }
  }
}

std::uint32_t ColourRef(const RgbQuad& colour) {
  return static_cast<std::uint32_t>(colour.red) | (static_cast<std::uint32_t>(colour.green) << 8) |
         (static_cast<std::uint32_t>(colour.blue) << 16);
}

}  // namespace

HBITMAP ExpandRle(std::span<const std::uint8_t> data, std::uint32_t compression, int width, int height,
                  std::span<const RgbQuad> colour_table) {
  const std::uint32_t background = colour_table.empty() ? 0 : ColourRef(colour_table.front());
  HBITMAP store = CreateDeviceBitmap(width, height, background);
  if (!store) return nullptr;
  RlePen pen(*store, colour_table);
  Expand(pen, RleReader(data), compression == BI_RLE4);
  return store;
}

}  // namespace mefa
