#include "formats/bmp_rle.h"

#include <algorithm>
#include <array>
#include <vector>

namespace mefa {
namespace {

// Hands out the data a block at a time, never more than the budget.
class RleReader {
 public:
  RleReader(ByteSource& source, std::uint64_t budget) : source_(source), budget_(budget) {}

  bool Take(std::uint8_t& byte) {
    if (next_ == end_ && !Refill()) return false;
    byte = block_[next_++];
    return true;
  }

  // Seeks back over what was fetched but not taken, so that the source
  // is left just past the data the picture used.
  void GiveBackUnread() {
    source_.Seek(source_.Position() - (end_ - next_));
    next_ = end_;
  }

 private:
  bool Refill() {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), budget_));
    if (wanted == 0) return false;
    end_ = source_.Read(std::span<std::uint8_t>(block_.data(), wanted));
    budget_ = end_ < wanted ? 0 : budget_ - end_;
    next_ = 0;
    return end_ != 0;
  }

  ByteSource& source_;
  std::uint64_t budget_;
  std::array<std::uint8_t, 4096> block_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

// The pen walks the picture: x from the left, y from the bottom row up.
// It holds the row it is on and hands each row over once it moves past.
class RlePen {
 public:
  RlePen(int width, int height, std::span<const PaletteEntry> palette, const RleRowTaker& take_row)
      : palette_(palette), width_(width), height_(height), take_row_(take_row),
        row_(static_cast<std::size_t>(width) * 4) {
    Clear();
  }

  bool Finished() const { return y_ >= height_; }
  bool AtRowEnd() const { return x_ >= width_; }

  void Put(unsigned index) {
    if (AtRowEnd() || Finished()) return;
    const PaletteEntry colour = index < palette_.size() ? palette_[index] : PaletteEntry{};
    std::uint8_t* pixel = row_.data() + static_cast<std::size_t>(x_) * 4;
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
    pixel[3] = 0;
    dirty_ = true;
    ++x_;
  }

  void NextLine() {
    x_ = 0;
    Climb(1);
  }

  void Move(unsigned right, unsigned up) {
    // Both steps are at most 255, so neither sum can overflow an int.
    x_ = std::min(width_, x_ + static_cast<int>(right));
    Climb(static_cast<int>(up));
  }

  // Hands over the row the pen is on and every row above it.
  void FinishRows() { Climb(height_); }

 private:
  void Climb(int up) {
    const int target = std::min(height_, y_ + up);
    while (y_ < target) {
      take_row_(height_ - 1 - y_, row_);
      if (dirty_) Clear();
      ++y_;
    }
  }

  void Clear() {
    const PaletteEntry colour = palette_.empty() ? PaletteEntry{} : palette_.front();
    for (std::size_t i = 0; i < row_.size(); i += 4) {
      row_[i] = colour.blue;
      row_[i + 1] = colour.green;
      row_[i + 2] = colour.red;
      row_[i + 3] = 0;
    }
    dirty_ = false;
  }

  std::span<const PaletteEntry> palette_;
  int width_;
  int height_;
  const RleRowTaker& take_row_;
  std::vector<std::uint8_t> row_;
  bool dirty_ = false;  // drawn on since it was last cleared
  int x_ = 0;
  int y_ = 0;
};

// `count` pixels of one index (RLE8) or of two alternating ones, high
// nibble first (RLE4).
void PutRun(RlePen& pen, bool four_bit, std::uint8_t count, std::uint8_t value) {
  for (unsigned i = 0; i < count && !pen.AtRowEnd(); ++i) {
    pen.Put(!four_bit ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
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
  std::uint8_t padding = 0;
  return byte_count % 2 == 0 || reader.Take(padding);
}

void Expand(RlePen& pen, RleReader& reader, bool four_bit) {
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

}  // namespace

void ExpandRle(ByteSource& source, std::uint64_t budget, bool four_bit, std::span<const PaletteEntry> palette,
               int width, int height, const RleRowTaker& take_row) {
  RleReader reader(source, budget);
  RlePen pen(width, height, palette, take_row);
  Expand(pen, reader, four_bit);
  reader.GiveBackUnread();
  pen.FinishRows();
}

}  // namespace mefa
