/*
 * Makes pixel stores, describes their layout, and gives TBitmap its operations on the store it
 * holds. CreateDeviceBitmap builds on CreateDibSection, which hands out zero-filled rows padded to
 * 4 bytes; RowFromTop hides whether the top row lies first or last in memory. TBitmap gets its
 * store by sizing, loading, assigning or SetHandle. Assign shares the store instead of copying it,
 * so a pixel change made in place through one bitmap shows in the other.
 */
#include "imaging/bitmap.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "imaging/bmp_loader.h"
#include "imaging/streams.h"

namespace mefa {
namespace {

// The largest pixel store we make: its byte count must fit a signed 32-bit
// count, as the platform's own stores must.
constexpr std::uint64_t kMaxStoreBytes = std::numeric_limits<std::int32_t>::max();

// Reads a little-endian 32-bit mask from the header bytes past the first 40. A header too short to
// hold it gives 0, which stands for an absent channel.
std::uint32_t MaskAt(const std::vector<std::uint8_t>& tail, std::size_t offset) {
  if (tail.size() < offset + 4) return 0;
  return static_cast<std::uint32_t>(tail[offset]) | (static_cast<std::uint32_t>(tail[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(tail[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(tail[offset + 3]) << 24);
}

// Channel is 0 for red, 1 for green and 2 for blue. Masks stored with the bitmap count only under
// BI_BITFIELDS; otherwise 16-bit pixels are read as 5-5-5 and the rest get the 8-8-8 masks.
std::uint32_t ChannelMask(const PixelStore& store, int channel) {
  if (store.header.biCompression == BI_BITFIELDS) {
    if (store.header.biSize == 40) return store.masks[static_cast<std::size_t>(channel)];
    // Longer headers carry the masks right after the first 40 bytes.
    return MaskAt(store.header_tail, static_cast<std::size_t>(channel) * 4);
  }
  if (store.header.biBitCount == 16) {
    constexpr std::array<std::uint32_t, 3> k555{0x7C00, 0x03E0, 0x001F};
    return k555[static_cast<std::size_t>(channel)];
  }
  constexpr std::array<std::uint32_t, 3> k888{0x00FF0000, 0x0000FF00, 0x000000FF};
  return k888[static_cast<std::size_t>(channel)];
}

}  // namespace

std::uint64_t DibRowLength(std::int64_t width, int bits_per_pixel) {
  const std::uint64_t bits = static_cast<std::uint64_t>(width < 0 ? -width : width) *
                             static_cast<std::uint64_t>(bits_per_pixel);
  // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which become 128, so 16
  // bytes.
  return ((bits + 31) & ~std::uint64_t{31}) / 8;
}

int PixelStore::Height() const {
  // Widened to 64 bits first, because negating the lowest 32-bit height would overflow.
  const std::int64_t height = header.biHeight;
  return static_cast<int>(height < 0 ? -height : height);
}

std::size_t PixelStore::RowLength() const {
  return static_cast<std::size_t>(DibRowLength(header.biWidth, header.biBitCount));
}

std::span<std::uint8_t> PixelStore::RowFromTop(int y) {
  // Rows stored bottom-up are counted from the end: with a height of 3, y = 0 is stored row 2. The
  // caller keeps y between 0 and Height() - 1 and bits long enough, as subspan checks neither.
  const int stored_row = TopDown() ? y : Height() - 1 - y;
  return std::span<std::uint8_t>(bits).subspan(static_cast<std::size_t>(stored_row) * RowLength(),
                                               RowLength());
}

std::span<const std::uint8_t> PixelStore::RowFromTop(int y) const {
  const int stored_row = TopDown() ? y : Height() - 1 - y;
  return std::span<const std::uint8_t>(bits).subspan(static_cast<std::size_t>(stored_row) * RowLength(),
                                                     RowLength());
}

std::uint32_t PixelStore::RedMask() const { return ChannelMask(*this, 0); }
std::uint32_t PixelStore::GreenMask() const { return ChannelMask(*this, 1); }
std::uint32_t PixelStore::BlueMask() const { return ChannelMask(*this, 2); }

std::uint32_t PixelStore::AlphaMask() const {
  // The alpha mask lies at bytes 52 to 55 of the header, 12 past the first 40, so a header under
  // 56 bytes cannot hold it.
  if (header.biCompression != BI_BITFIELDS || header.biSize < 56) return 0;
  return MaskAt(header_tail, 12);
}

// Answers null for a size it cannot make, while running out of memory throws bad_alloc, which
// SetSize catches. A negative height is allowed and kept in the header; only its magnitude counts
// towards the byte size.
HBITMAP CreateDibSection(const BitmapInfoHeader& header) {
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == std::numeric_limits<std::int32_t>::min()) {
    return nullptr;
  }
  const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  const std::uint64_t row = DibRowLength(header.biWidth, header.biBitCount);
  // Dividing the limit by the height avoids a product that could overflow. A row of 0 bytes comes
  // from a bit count of 0.
  if (row == 0 || row > kMaxStoreBytes / static_cast<std::uint64_t>(height)) return nullptr;
  auto store = std::make_shared<PixelStore>();
  store->kind = THandleType::bmDIB;
  store->header = header;
  store->bits.assign(static_cast<std::size_t>(row * static_cast<std::uint64_t>(height)), 0);
  return store;
}

HBITMAP CreateDeviceBitmap(int width, int height, std::uint32_t colour_ref) {
  if (width <= 0 || height <= 0) return nullptr;
  BitmapInfoHeader header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = kDisplayBitsPerPixel;
  HBITMAP store = CreateDibSection(header);
  if (!store) return nullptr;
  // CreateDibSection marks its stores bmDIB; PixelFormat and SetAlphaFormat depend on this change
  // to tell the two kinds apart.
  store->kind = THandleType::bmDDB;
  // The colour has red in its lowest byte, but pixels are stored blue first: 0x00FF8000 is written
  // as FF, 80, 00. The fourth byte is not painted and stays 0.
  const std::uint8_t red = static_cast<std::uint8_t>(colour_ref);
  const std::uint8_t green = static_cast<std::uint8_t>(colour_ref >> 8);
  const std::uint8_t blue = static_cast<std::uint8_t>(colour_ref >> 16);
  for (std::size_t i = 0; i + 3 < store->bits.size(); i += 4) {
    store->bits[i] = blue;
    store->bits[i + 1] = green;
    store->bits[i + 2] = red;
  }
  return store;
}

THandleType TBitmap::HandleType() const {
  return store_ ? store_->kind : THandleType::bmDDB;
}

TPixelFormat TBitmap::PixelFormat() const {
  // With no store to inspect, the answer is the format that SetSize would use.
  if (!store_) return pixel_format_;
  if (store_->kind == THandleType::bmDDB) return TPixelFormat::pfDevice;
  const bool bit_fields = store_->header.biCompression == BI_BITFIELDS;
  switch (store_->header.biBitCount) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16:
      if (!bit_fields) return TPixelFormat::pf15bit;
      // Only the green mask is compared: six bits at 0x07E0 count as 5-6-5, and other masks are
      // custom.
      return store_->GreenMask() == 0x07E0 ? TPixelFormat::pf16bit : TPixelFormat::pfCustom;
    case 24: return TPixelFormat::pf24bit;
    case 32: return bit_fields ? TPixelFormat::pfCustom : TPixelFormat::pf32bit;
    default: return TPixelFormat::pfCustom;
  }
}

void TBitmap::SetAlphaFormat(TAlphaFormat format) {
  // The colours are scaled only on the step from afIgnored to afDefined, so asking for afDefined
  // twice in a row does not darken them twice.
  const bool premultiply = alpha_format_ == TAlphaFormat::afIgnored && format == TAlphaFormat::afDefined &&
                           store_ && store_->kind == THandleType::bmDIB && store_->header.biBitCount == 32;
  alpha_format_ = format;
  if (!premultiply) return;
  for (std::size_t i = 0; i + 3 < store_->bits.size(); i += 4) {
    const int alpha = store_->bits[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // Colour 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
      store_->bits[i + c] = static_cast<std::uint8_t>(MulDiv(store_->bits[i + c], alpha, 255));
    }
  }
  // The mark travels with the store, so SetHandle can set the alpha format of a bitmap that
  // receives it.
  store_->premultiplied = true;
}

void TBitmap::SetHandle(HBITMAP store) {
  store_ = std::move(store);
  alpha_format_ = store_ && store_->premultiplied ? TAlphaFormat::afDefined : TAlphaFormat::afIgnored;
}

// Builds the new store in a local and installs it at the end. The old pixels are not carried over,
// and a refused size or a lack of memory leaves the bitmap without a store.
void TBitmap::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    store_.reset();
    return;
  }
  HBITMAP store;
  BitmapInfoHeader header;
  header.biWidth = width;
  header.biHeight = height;
  switch (pixel_format_) {
    case TPixelFormat::pf1bit: header.biBitCount = 1; break;
    case TPixelFormat::pf4bit: header.biBitCount = 4; break;
    case TPixelFormat::pf8bit: header.biBitCount = 8; break;
    case TPixelFormat::pf15bit: header.biBitCount = 16; break;
    case TPixelFormat::pf24bit: header.biBitCount = 24; break;
    case TPixelFormat::pf32bit: header.biBitCount = 32; break;
    // Formats without a case keep the header's initial bit count; where that is 0, a device bitmap
    // is made below.
    default: break;
  }
  try {
    if (header.biBitCount == 0) {
      store = CreateDeviceBitmap(width, height, canvas_.Brush.Color);
    } else {
      store = CreateDibSection(header);
      // From 24 bits up each colour channel has a byte of its own to paint; smaller formats keep
      // the zero fill.
      if (store && header.biBitCount >= 24) {
        // Paint the brush colour, as sizing does for every new store.
        const std::size_t bytes = header.biBitCount / 8u;
        for (int y = 0; y < height; ++y) {
          auto row = store->RowFromTop(y);
          for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            row[x * bytes] = static_cast<std::uint8_t>(canvas_.Brush.Color >> 16);
            row[x * bytes + 1] = static_cast<std::uint8_t>(canvas_.Brush.Color >> 8);
            row[x * bytes + 2] = static_cast<std::uint8_t>(canvas_.Brush.Color);
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    store.reset();
  }
  store_ = std::move(store);
}

void TBitmap::Assign(const TBitmap& source) {
  store_ = source.store_;
  pixel_format_ = source.pixel_format_;
  alpha_format_ = source.alpha_format_;
}

void TBitmap::LoadFromFile(const std::string& path_utf8) {
  TFileStream stream(path_utf8);
  LoadFromStream(stream);
}

void TBitmap::LoadFromStream(TStream& stream) {
  HBITMAP loaded = LoadBmpStore(stream);
  // Only a successful load replaces what the picture held.
  SetHandle(std::move(loaded));
}

// Computes a * b / c with a 64-bit product, rounding halves away from zero: 5 * 1 / 2 gives (5 +
// 1) / 2 = 3, and -5 gives -3. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  // The sign is taken off first because integer division truncates towards zero, so adding half
  // the divisor rounds correctly only on magnitudes.
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace mefa
