#include "core/picture.h"

#include <cstdlib>
#include <limits>

#include "core/failures.h"

namespace mefa {

int BitsPerPixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kIndexed1: return 1;
    case PixelLayout::kIndexed4: return 4;
    case PixelLayout::kIndexed8: return 8;
    case PixelLayout::kBgr24: return 24;
    case PixelLayout::kBgrx32:
    case PixelLayout::kBgra32: return 32;
  }
  return 32;
}

bool IsIndexed(PixelLayout layout) { return BitsPerPixel(layout) <= 8; }

std::uint64_t PaddedRowBytes(std::uint64_t width, int bits_per_pixel) {
  const std::uint64_t bits = width * static_cast<std::uint64_t>(bits_per_pixel);
  return ((bits + 31) & ~std::uint64_t{31}) / 8;
}

bool PictureFits(std::int64_t width, std::int64_t height, PixelLayout layout) {
  if (width <= 0 || height <= 0) return false;
  constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();
  const std::uint64_t row = PaddedRowBytes(static_cast<std::uint64_t>(width), BitsPerPixel(layout));
  return row <= kMaxBytes / static_cast<std::uint64_t>(height);
}

Picture::Picture(int width, int height, PixelLayout layout, bool zeroed) : layout_(layout) {
  if (width <= 0 || height <= 0) return;
  if (!PictureFits(width, height, layout)) ThrowOutOfMemory();
  const std::uint64_t row = PaddedRowBytes(static_cast<std::uint64_t>(width), BitsPerPixel(layout));
  pixels_ = PixelBuffer<std::uint8_t>(static_cast<std::size_t>(row * static_cast<std::uint64_t>(height)), zeroed);
  width_ = width;
  height_ = height;
  row_bytes_ = static_cast<std::size_t>(row);
}

void Picture::SetLayout(PixelLayout layout) {
  if (BitsPerPixel(layout) == BitsPerPixel(layout_) && IsIndexed(layout) == IsIndexed(layout_)) layout_ = layout;
}

}  // namespace mefa
