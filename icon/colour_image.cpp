#include "icon/colour_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/pixel_reader.h"

namespace mefa {
namespace {

// How a picture's pixels reach the icon.
enum class Route {
  kIndexed,         // 1-, 4-, 8-bit DIB: same depth, colour table
  kBgr24,           // 24-bit DIB: rows as they are
  kBgraAsStored,    // 32-bit DIB, alpha ignored: fourth bytes kept
  kPremultiplied,   // 32-bit DIB with premultiplied colours: made straight
  kChannels,        // everything else: each channel scaled to 8 bits
};

Route RouteFor(const PixelStore& picture) {
  if (picture.kind != THandleType::bmDIB) return Route::kChannels;
  const int bits = picture.BitCount();
  if (bits <= 8) return Route::kIndexed;
  const bool plain = picture.header.biCompression == BI_RGB;
  if (bits == 24 && plain) return Route::kBgr24;
  if (bits == 32 && picture.premultiplied) return Route::kPremultiplied;
  if (bits == 32 && plain) return Route::kBgraAsStored;
  return Route::kChannels;
}

int BitsFor(Route route, const PixelStore& picture) {
  switch (route) {
    case Route::kIndexed: return picture.BitCount();
    case Route::kBgr24: return 24;
    default: return 32;
  }
}

// The icon's image: a bottom-up device bitmap of the picture's size.
HBITMAP NewIconImage(const PixelStore& picture, int bits) {
  BitmapInfoHeader header;
  header.biWidth = picture.Width();
  header.biHeight = picture.Height();
  header.biBitCount = static_cast<std::uint16_t>(bits);
  HBITMAP image = CreateDibSection(header);
  if (image) image->kind = THandleType::bmDDB;
  return image;
}

// Copies the bytes that hold pixels; the padding stays zero, and so do the
// unused low bits of a row's last byte at 1 and 4 bits per pixel.
void CopyRowsBottomUp(const PixelStore& picture, PixelStore& image) {
  const std::uint64_t used_bits = static_cast<std::uint64_t>(picture.Width()) * static_cast<std::uint64_t>(picture.BitCount());
  const std::size_t used_bytes = static_cast<std::size_t>((used_bits + 7) / 8);
  const unsigned spare_bits = static_cast<unsigned>(used_bytes * 8 - used_bits);
  const auto last_byte_mask = static_cast<std::uint8_t>(0xFFu << spare_bits);
  for (int y = 0; y < picture.Height(); ++y) {
    const auto from = picture.RowFromTop(y);
    const auto to = image.RowFromTop(y);
    std::memcpy(to.data(), from.data(), used_bytes);
    to[used_bytes - 1] &= last_byte_mask;
  }
}

void FillIndexed(const PixelStore& picture, PixelStore& image) {
  image.colour_table.assign(std::size_t{1} << picture.BitCount(), RgbQuad{});
  const std::size_t kept = std::min(picture.colour_table.size(), image.colour_table.size());
  for (std::size_t i = 0; i < kept; ++i) {
    const RgbQuad& entry = picture.colour_table[i];
    image.colour_table[i] = {entry.blue, entry.green, entry.red, 0};
  }
  CopyRowsBottomUp(picture, image);
}

bool AnyFourthByteSet(const PixelStore& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    const auto row = picture.RowFromTop(y);
    for (std::size_t i = 3; i < row.size(); i += 4) {
      if (row[i] != 0) return true;
    }
  }
  return false;
}

void FillBgraAsStored(const PixelStore& picture, PixelStore& image) {
  CopyRowsBottomUp(picture, image);
  // Readers take a fourth byte of 0 everywhere as fully transparent.
  if (AnyFourthByteSet(picture)) return;
  for (std::size_t i = 3; i < image.bits.size(); i += 4) image.bits[i] = 255;
}

void FillStraightAlpha(const PixelStore& picture, PixelStore& image) {
  for (int y = 0; y < picture.Height(); ++y) {
    const auto from = picture.RowFromTop(y);
    const auto to = image.RowFromTop(y);
    for (std::size_t i = 0; i + 3 < from.size(); i += 4) {
      const std::uint8_t alpha = from[i + 3];
      to[i] = StraightColour(from[i], alpha);
      to[i + 1] = StraightColour(from[i + 1], alpha);
      to[i + 2] = StraightColour(from[i + 2], alpha);
      to[i + 3] = alpha;
    }
  }
}

void FillFromChannels(const PixelStore& picture, PixelStore& image) {
  const PixelReader reader(picture);
  bool any_alpha = false;
  for (int y = 0; y < picture.Height(); ++y) {
    const auto from = picture.RowFromTop(y);
    const auto to = image.RowFromTop(y);
    for (int x = 0; x < picture.Width(); ++x) {
      const Bgra pixel = reader.At(from, x);
      const std::size_t at = static_cast<std::size_t>(x) * 4;
      to[at] = pixel.blue;
      to[at + 1] = pixel.green;
      to[at + 2] = pixel.red;
      to[at + 3] = pixel.alpha;
      any_alpha = any_alpha || pixel.alpha != 0;
    }
  }
  if (any_alpha) return;
  for (std::size_t i = 3; i < image.bits.size(); i += 4) image.bits[i] = 255;
}

// For each alpha a, floor(2^32 / a) + 1: multiplying by it and shifting
// right by 32 divides exactly by a any numerator below 2^16, which every
// c × 255 + a / 2 of bytes is.
constexpr std::array<std::uint64_t, 256> MakeReciprocals() {
  std::array<std::uint64_t, 256> reciprocals{};
  for (std::uint64_t a = 1; a < 256; ++a) reciprocals[a] = (std::uint64_t{1} << 32) / a + 1;
  return reciprocals;
}
constexpr std::array<std::uint64_t, 256> kReciprocals = MakeReciprocals();

}  // namespace

std::uint8_t StraightColour(std::uint8_t premultiplied, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  if (alpha == 255) return premultiplied;
  const std::uint64_t numerator = std::uint64_t{premultiplied} * 255u + alpha / 2u;
  const std::uint64_t straight = (numerator * kReciprocals[alpha]) >> 32;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(255u, straight));
}

HBITMAP MakeIconColourImage(const PixelStore& picture) {
  if (!StoreIsReadable(picture)) return nullptr;
  const Route route = RouteFor(picture);
  HBITMAP image = NewIconImage(picture, BitsFor(route, picture));
  if (!image) return nullptr;
  switch (route) {
    case Route::kIndexed: FillIndexed(picture, *image); break;
    case Route::kBgr24: CopyRowsBottomUp(picture, *image); break;
    case Route::kBgraAsStored: FillBgraAsStored(picture, *image); break;
    case Route::kPremultiplied: FillStraightAlpha(picture, *image); break;
    case Route::kChannels: FillFromChannels(picture, *image); break;
  }
  return image;
}

}  // namespace mefa
