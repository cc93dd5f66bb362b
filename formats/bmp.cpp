#include "formats/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <span>
#include <vector>

#include "core/failures.h"
#include "formats/bmp_rle.h"

namespace mefa {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// A longer bit-field header needs room for its three masks after the first 40 bytes.
constexpr std::uint32_t kSmallestHeaderWithMasks = 52;
// Headers from V3 on carry an alpha mask after the colour masks.
constexpr std::uint32_t kSmallestHeaderWithAlphaMask = 56;
constexpr std::uint32_t kMaxColours = 256;
constexpr std::uint16_t kBmSignature = 0x4D42;  // "BM"

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

// What the headers say, read and checked: everything but the pixels.
struct BmpHeaders {
  std::uint32_t header_size = kInfoHeaderSize;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows stored top-down
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t image_size = 0;
  std::uint32_t colours_used = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  std::vector<PaletteEntry> palette;
  std::uint64_t pixel_bytes = 0;  // how many pixel bytes to take from the source
};

std::int64_t AbsoluteHeight(const BmpHeaders& headers) {
  return headers.height < 0 ? -std::int64_t{headers.height} : std::int64_t{headers.height};
}

void ReadFileHeader(ByteSource& source) {
  std::array<std::uint8_t, kFileHeaderSize> file_header{};
  source.ReadExactly(file_header);
  if (ByteReader(file_header).U16(0) != kBmSignature) ThrowBitmapImageNotValid();
}

std::uint32_t ReadHeaderSize(ByteSource& source) {
  std::array<std::uint8_t, 4> size_field{};
  source.ReadExactly(size_field);
  const std::uint32_t header_size = ByteReader(size_field).U32(0);
  // A shorter header would leave fields of the 40-byte one unread.
  if (header_size != kCoreHeaderSize && header_size < kInfoHeaderSize) ThrowBitmapImageNotValid();
  return header_size;
}

// The core header's 16-bit fields widened without sign: always bottom-up.
void ReadCoreHeader(ByteSource& source, BmpHeaders& headers) {
  std::array<std::uint8_t, kCoreHeaderSize - 4> rest{};
  source.ReadExactly(rest);
  const ByteReader reader(rest);
  headers.width = reader.U16(0);
  headers.height = reader.U16(2);
  headers.planes = reader.U16(4);
  headers.bit_count = reader.U16(6);
}

// Only the fields we use are read; a header claiming to be longer (up to
// the whole file) is skipped, so its length costs neither memory nor reads.
void ReadInfoHeader(ByteSource& source, std::uint32_t header_size, BmpHeaders& headers) {
  std::array<std::uint8_t, kSmallestHeaderWithAlphaMask - 4> used{};
  const std::size_t used_count = std::min<std::size_t>(used.size(), header_size - 4u);
  if (header_size - 4u > source.Remaining()) ThrowStreamReadError();
  source.ReadExactly(std::span<std::uint8_t>(used).first(used_count));
  source.Skip(header_size - 4u - used_count);
  const ByteReader reader(std::span<const std::uint8_t>(used).first(used_count));
  headers.width = reader.I32(0);
  headers.height = reader.I32(4);
  headers.planes = reader.U16(8);
  headers.bit_count = reader.U16(10);
  headers.compression = reader.U32(12);
  headers.image_size = reader.U32(16);
  headers.colours_used = reader.U32(28);
  if (headers.compression == kBitFields && header_size >= kSmallestHeaderWithMasks) {
    for (std::size_t i = 0; i < 3; ++i) headers.masks[i] = reader.U32(36 + 4 * i);
  }
  if (headers.compression == kBitFields && header_size >= kSmallestHeaderWithAlphaMask) {
    headers.masks[3] = reader.U32(48);
  }
}

bool HasMasksAfterHeader(const BmpHeaders& headers) {
  return headers.header_size == kInfoHeaderSize && (headers.bit_count == 16 || headers.bit_count == 32) &&
         headers.compression == kBitFields;
}

void ReadMasks(ByteSource& source, BmpHeaders& headers) {
  std::array<std::uint8_t, 12> bytes{};
  source.ReadExactly(bytes);
  const ByteReader reader(bytes);
  for (std::size_t i = 0; i < 3; ++i) headers.masks[i] = reader.U32(i * 4);
}

void ResolveColourCount(BmpHeaders& headers) {
  if (headers.colours_used == 0 && (headers.bit_count == 1 || headers.bit_count == 4 || headers.bit_count == 8)) {
    headers.colours_used = 1u << headers.bit_count;
  }
  if (headers.colours_used > kMaxColours) ThrowBitmapImageNotValid();
}

// Core entries are 3 bytes (blue, green, red), info entries 4.
void ReadPalette(ByteSource& source, bool core, BmpHeaders& headers) {
  const std::size_t entry_size = core ? 3 : 4;
  const std::size_t count = headers.colours_used;
  std::vector<std::uint8_t> bytes(count * entry_size);
  source.ReadExactly(bytes);
  headers.palette.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + i * entry_size;
    headers.palette[i] = PaletteEntry{entry[0], entry[1], entry[2]};
  }
}

// Row length × |height|, held at the 32-bit field's limit when larger: such
// a picture can never be made, so the exact figure does not matter.
std::uint32_t RowsByteCount(const BmpHeaders& headers) {
  const std::uint64_t row_length =
      PaddedRowBytes(static_cast<std::uint64_t>(std::abs(std::int64_t{headers.width})), headers.bit_count);
  const std::uint64_t height = static_cast<std::uint64_t>(AbsoluteHeight(headers));
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (height != 0 && row_length > kLimit / height) return static_cast<std::uint32_t>(kLimit);
  return static_cast<std::uint32_t>(row_length * height);
}

bool BitCountFits(const BmpHeaders& headers) {
  const int bits = headers.bit_count;
  switch (headers.compression) {
    case kRgb: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kBitFields:
      return (bits == 16 || bits == 32) &&
             (headers.header_size == kInfoHeaderSize || headers.header_size >= kSmallestHeaderWithMasks);
    case kRle8: return bits == 8 && headers.height > 0;
    case kRle4: return bits == 4 && headers.height > 0;
    default: return false;  // embedded JPEG or PNG, and anything newer
  }
}

bool IsRunLength(const BmpHeaders& headers) { return headers.compression == kRle8 || headers.compression == kRle4; }

// Everything up to the pixel data, in the order whose messages the user
// sees: signature, header, planes, masks, palette, then what a picture of
// that shape needs.
BmpHeaders ReadHeaders(ByteSource& source) {
  ReadFileHeader(source);
  const std::uint32_t header_size = ReadHeaderSize(source);
  const bool core = header_size == kCoreHeaderSize;
  BmpHeaders headers;
  if (core) {
    ReadCoreHeader(source, headers);
  } else {
    ReadInfoHeader(source, header_size, headers);
  }
  headers.header_size = core ? kInfoHeaderSize : header_size;
  if (headers.planes != 1) ThrowBitmapImageNotValid();
  if (HasMasksAfterHeader(headers)) ReadMasks(source, headers);
  ResolveColourCount(headers);
  ReadPalette(source, core, headers);
  if (headers.image_size == 0 || headers.compression == kRgb) headers.image_size = RowsByteCount(headers);
  if (headers.width <= 0 || headers.height == 0 || !BitCountFits(headers)) ThrowBitmapImageNotValid();

  headers.pixel_bytes = std::min<std::uint64_t>(headers.image_size, source.Remaining());
  if (!IsRunLength(headers)) {
    // A bit-field picture may claim more than its rows hold; the surplus is left unread.
    headers.pixel_bytes = std::min<std::uint64_t>(headers.pixel_bytes, RowsByteCount(headers));
  }
  return headers;
}

// Reads the stored rows in file order, each to its place from the top,
// until the pixel bytes run out; the rest stays as it was (zero).
template <typename TakeRow>
void ReadRows(const BmpHeaders& headers, std::size_t row_bytes, TakeRow take_row) {
  const int height = static_cast<int>(AbsoluteHeight(headers));
  const bool top_down = headers.height < 0;
  std::uint64_t left = headers.pixel_bytes;
  for (int stored = 0; stored < height && left > 0; ++stored) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(row_bytes, left));
    const int y = top_down ? stored : height - 1 - stored;
    const std::size_t got = take_row(y, wanted);
    if (got < wanted) ThrowStreamReadError();
    left -= wanted;
  }
}

// One channel of a packed pixel: its mask, and the scale from the mask's
// range to 0..255.
class ChannelScale {
 public:
  explicit ChannelScale(std::uint32_t mask) : mask_(mask) {
    if (mask_ == 0) return;
    shift_ = std::countr_zero(mask_);
    max_ = mask_ >> shift_;
  }
  std::uint8_t Scale(std::uint32_t pixel) const {
    if (mask_ == 0) return 0;
    const std::uint64_t value = (pixel & mask_) >> shift_;
    if (max_ == 255) return static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
  }

 private:
  std::uint32_t mask_ = 0;
  int shift_ = 0;
  std::uint64_t max_ = 0;
};

std::array<std::uint32_t, 4> EffectiveMasks(const BmpHeaders& headers) {
  if (headers.compression == kBitFields) return headers.masks;
  if (headers.bit_count == 16) return {0x7C00, 0x03E0, 0x001F, 0};
  return {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

bool AnyFourthByteSet(const Picture& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    const auto row = picture.Row(y);
    for (std::size_t i = 3; i < row.size(); i += 4) {
      if (row[i] != 0) return true;
    }
  }
  return false;
}

// Indexed, 24-bit and plain 32-bit rows are kept as stored.
Picture ReadStoredRows(ByteSource& source, BmpHeaders& headers, PixelLayout layout) {
  Picture picture(headers.width, static_cast<int>(AbsoluteHeight(headers)), layout);
  if (IsIndexed(layout)) picture.Palette() = std::move(headers.palette);
  ReadRows(headers, picture.RowBytes(),
           [&](int y, std::size_t count) { return source.Read(picture.Row(y).first(count)); });
  if (layout == PixelLayout::kBgrx32 && AnyFourthByteSet(picture)) picture.SetLayout(PixelLayout::kBgra32);
  return picture;
}

// 16-bit and bit-field pixels: each channel scaled to 8 bits.
class PackedPixels {
 public:
  explicit PackedPixels(const BmpHeaders& headers)
      : masks_(EffectiveMasks(headers)), red_(masks_[0]), green_(masks_[1]), blue_(masks_[2]), alpha_(masks_[3]),
        bytes_per_pixel_(headers.bit_count / 8u) {}

  std::uint32_t Value(const std::uint8_t* stored_row, int x) const {
    const std::uint8_t* in = stored_row + static_cast<std::size_t>(x) * bytes_per_pixel_;
    std::uint32_t value = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8);
    if (bytes_per_pixel_ == 4) {
      value |= (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
    }
    return value;
  }

  bool AnyAlpha(const std::uint8_t* stored_row, int width) const {
    for (int x = 0; x < width; ++x) {
      if (alpha_.Scale(Value(stored_row, x)) != 0) return true;
    }
    return false;
  }

  // A stored row to kBgrx32 pixels; true when any of them has alpha.
  bool Convert(const std::uint8_t* stored_row, int width, std::uint8_t* out) const {
    bool any_alpha = false;
    for (int x = 0; x < width; ++x, out += 4) {
      const std::uint32_t value = Value(stored_row, x);
      out[0] = blue_.Scale(value);
      out[1] = green_.Scale(value);
      out[2] = red_.Scale(value);
      out[3] = alpha_.Scale(value);
      any_alpha = any_alpha || out[3] != 0;
    }
    return any_alpha;
  }

 private:
  std::array<std::uint32_t, 4> masks_;
  ChannelScale red_;
  ChannelScale green_;
  ChannelScale blue_;
  ChannelScale alpha_;
  std::size_t bytes_per_pixel_;
};

std::size_t StoredRowBytes(const BmpHeaders& headers) {
  return static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(headers.width), headers.bit_count));
}

Picture ReadPackedRows(ByteSource& source, const BmpHeaders& headers) {
  const PackedPixels packed(headers);
  Picture picture(headers.width, static_cast<int>(AbsoluteHeight(headers)), PixelLayout::kBgrx32);
  std::vector<std::uint8_t> stored(StoredRowBytes(headers));
  bool any_alpha = false;
  // Rows the data never reaches stay zero, which is what zero pixels scale to.
  ReadRows(headers, stored.size(), [&](int y, std::size_t count) {
    std::fill(stored.begin(), stored.end(), std::uint8_t{0});
    const std::size_t got = source.Read(std::span<std::uint8_t>(stored).first(count));
    any_alpha = packed.Convert(stored.data(), picture.Width(), picture.Row(y).data()) || any_alpha;
    return got;
  });
  if (any_alpha) picture.SetLayout(PixelLayout::kBgra32);
  return picture;
}

Picture ReadRunLength(ByteSource& source, const BmpHeaders& headers) {
  Picture picture(headers.width, headers.height, PixelLayout::kBgrx32, false);
  ExpandRle(source, headers.pixel_bytes, headers.compression == kRle4, headers.palette, headers.width,
            headers.height, [&](int y, std::span<const std::uint8_t> row) {
              std::copy(row.begin(), row.end(), picture.Row(y).begin());
            });
  return picture;
}

// Rows for a sink: top-down wherever the file keeps them, the stored
// bytes of row y (from the top) read from where they lie; bytes past the
// pixel data read as zero, as they stay in a whole picture.
class StoredRowReader {
 public:
  StoredRowReader(ByteSource& source, const BmpHeaders& headers)
      : source_(source), headers_(headers), start_(source.Position()), row_(StoredRowBytes(headers)) {}

  std::span<const std::uint8_t> Row(int y) {
    const int height = static_cast<int>(AbsoluteHeight(headers_));
    const int stored = headers_.height < 0 ? y : height - 1 - y;
    const std::uint64_t offset = static_cast<std::uint64_t>(stored) * row_.size();
    std::size_t count = 0;
    if (offset < headers_.pixel_bytes) {
      count = static_cast<std::size_t>(std::min<std::uint64_t>(row_.size(), headers_.pixel_bytes - offset));
      source_.Seek(start_ + offset);
      if (source_.Read(std::span<std::uint8_t>(row_).first(count)) != count) ThrowStreamReadError();
    }
    std::fill(row_.begin() + static_cast<std::ptrdiff_t>(count), row_.end(), std::uint8_t{0});
    return row_;
  }

  // Left where a whole picture's reading leaves the source.
  void Finish() { source_.Seek(start_ + headers_.pixel_bytes); }

 private:
  ByteSource& source_;
  const BmpHeaders& headers_;
  std::uint64_t start_;
  std::vector<std::uint8_t> row_;
};

// Whether a 32-bit file's pixels carry alpha, which decides their layout
// before the first row goes out: any fourth byte set, or, for bit fields,
// any alpha that scales above zero. Read ahead of the rows, then rewound.
bool StoredAlpha(ByteSource& source, const BmpHeaders& headers) {
  const bool plain = headers.compression == kRgb && headers.bit_count == 32;
  const PackedPixels packed(headers);
  if (!plain && EffectiveMasks(headers)[3] == 0) return false;
  const std::uint64_t start = source.Position();
  StoredRowReader reader(source, headers);
  bool found = false;
  const int height = static_cast<int>(AbsoluteHeight(headers));
  for (int y = 0; y < height && !found; ++y) {
    const std::span<const std::uint8_t> row = reader.Row(y);
    if (!plain) {
      found = packed.AnyAlpha(row.data(), headers.width);
      continue;
    }
    for (std::size_t i = 3; i < static_cast<std::size_t>(headers.width) * 4 && !found; i += 4) found = row[i] != 0;
  }
  source.Seek(start);
  return found;
}

PixelLayout StoredLayout(const BmpHeaders& headers) {
  switch (headers.bit_count) {
    case 1: return PixelLayout::kIndexed1;
    case 4: return PixelLayout::kIndexed4;
    case 8: return PixelLayout::kIndexed8;
    case 24: return PixelLayout::kBgr24;
    default: return PixelLayout::kBgrx32;
  }
}

bool IsPacked(const BmpHeaders& headers) {
  return headers.bit_count == 16 || (headers.bit_count == 32 && headers.compression != kRgb);
}

// Offers the picture to the sink and, when taken, hands it the rows: run
// lengths bottom row first as they expand, stored rows top-down.
bool DeliverToSink(ByteSource& source, const BmpHeaders& headers, RowSink& sink) {
  const int height = static_cast<int>(AbsoluteHeight(headers));
  if (IsRunLength(headers)) {
    if (!sink.Begin({headers.width, height, PixelLayout::kBgrx32, {}, true})) return false;
    ExpandRle(source, headers.pixel_bytes, headers.compression == kRle4, headers.palette, headers.width, height,
              [&](int y, std::span<const std::uint8_t> row) { sink.Put(y, row, 0, 1); });
    return true;
  }
  PixelLayout layout = StoredLayout(headers);
  if (layout == PixelLayout::kBgrx32 && StoredAlpha(source, headers)) layout = PixelLayout::kBgra32;
  if (!sink.Begin({headers.width, height, layout, headers.palette, false})) return false;
  StoredRowReader reader(source, headers);
  const PackedPixels packed(headers);
  std::vector<std::uint8_t> converted(IsPacked(headers) ? static_cast<std::size_t>(headers.width) * 4 : 0);
  for (int y = 0; y < height; ++y) {
    const std::span<const std::uint8_t> row = reader.Row(y);
    if (converted.empty()) {
      sink.Put(y, row, 0, 1);
    } else {
      (void)packed.Convert(row.data(), headers.width, converted.data());
      sink.Put(y, converted, 0, 1);
    }
  }
  reader.Finish();
  return true;
}

Picture DecodeBmpOrRows(ByteSource& source, const PictureLimits& limits, RowSink* sink) {
  if (source.Remaining() == 0) return {};
  BmpHeaders headers = ReadHeaders(source);
  limits.Check({headers.width, AbsoluteHeight(headers)});
  if (sink != nullptr && DeliverToSink(source, headers, *sink)) return {};
  if (IsRunLength(headers)) return ReadRunLength(source, headers);
  switch (headers.bit_count) {
    case 1: return ReadStoredRows(source, headers, PixelLayout::kIndexed1);
    case 4: return ReadStoredRows(source, headers, PixelLayout::kIndexed4);
    case 8: return ReadStoredRows(source, headers, PixelLayout::kIndexed8);
    case 24: return ReadStoredRows(source, headers, PixelLayout::kBgr24);
    case 32:
      if (headers.compression == kRgb) return ReadStoredRows(source, headers, PixelLayout::kBgrx32);
      break;
    default: break;
  }
  return ReadPackedRows(source, headers);
}

}  // namespace

Picture DecodeBmp(ByteSource& source, const PictureLimits& limits) { return DecodeBmpOrRows(source, limits, nullptr); }

Picture DecodeBmpToSink(ByteSource& source, const PictureLimits& limits, RowSink& sink) {
  return DecodeBmpOrRows(source, limits, &sink);
}

}  // namespace mefa
