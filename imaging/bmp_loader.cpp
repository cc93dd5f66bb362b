#include "imaging/bmp_loader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "imaging/errors.h"
#include "imaging/rle.h"
#include "imaging/streams.h"

namespace mefa {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// A longer bit-field header needs room for its three masks after the first 40 bytes.
constexpr std::uint32_t kSmallestHeaderWithMasks = 52;
constexpr std::size_t kMaskBytes = 12;
constexpr std::uint32_t kMaxColours = 256;
constexpr std::uint16_t kBmSignature = 0x4D42;  // "BM"

// What the headers say, read and checked: everything but the pixels.
struct BmpHeaders {
  BitmapInfoHeader info;
  std::vector<std::uint8_t> header_tail;  // bytes of a header past its first 40
  std::array<std::uint32_t, 3> masks{};   // only after a 40-byte bit-field header
  std::vector<RgbQuad> colour_table;
  std::uint64_t pixel_bytes = 0;  // how many pixel bytes to take from the stream
};

std::int64_t AbsoluteHeight(const BitmapInfoHeader& info) {
  return info.biHeight < 0 ? -std::int64_t{info.biHeight} : std::int64_t{info.biHeight};
}

void ReadFileHeader(TStream& stream) {
  std::array<std::uint8_t, kFileHeaderSize> file_header{};
  stream.ReadBuffer(file_header);
  if (ByteReader(file_header).U16(0) != kBmSignature) ThrowBitmapImageNotValid();
}

std::uint32_t ReadHeaderSize(TStream& stream) {
  std::array<std::uint8_t, 4> size_field{};
  stream.ReadBuffer(size_field);
  const std::uint32_t header_size = ByteReader(size_field).U32(0);
  // A shorter header would leave fields of the 40-byte one unread.
  if (header_size != kCoreHeaderSize && header_size < kInfoHeaderSize) ThrowBitmapImageNotValid();
  return header_size;
}

// The core header's 16-bit fields widened without sign: always bottom-up.
void ReadCoreHeader(TStream& stream, BmpHeaders& headers) {
  std::array<std::uint8_t, kCoreHeaderSize - 4> rest{};
  stream.ReadBuffer(rest);
  const ByteReader reader(rest);
  headers.info = BitmapInfoHeader{};
  headers.info.biWidth = reader.U16(0);
  headers.info.biHeight = reader.U16(2);
  headers.info.biPlanes = reader.U16(4);
  headers.info.biBitCount = reader.U16(6);
}

void ReadInfoHeader(TStream& stream, std::uint32_t header_size, BmpHeaders& headers) {
  const std::vector<std::uint8_t> rest = stream.ReadBytes(header_size - 4u);
  const ByteReader reader(rest);
  BitmapInfoHeader& info = headers.info;
  info.biWidth = reader.I32(0);
  info.biHeight = reader.I32(4);
  info.biPlanes = reader.U16(8);
  info.biBitCount = reader.U16(10);
  info.biCompression = reader.U32(12);
  info.biSizeImage = reader.U32(16);
  info.biXPelsPerMeter = reader.I32(20);
  info.biYPelsPerMeter = reader.I32(24);
  info.biClrUsed = reader.U32(28);
  info.biClrImportant = reader.U32(32);
  headers.header_tail.assign(rest.begin() + (kInfoHeaderSize - 4), rest.end());
}

bool HasMasksAfterHeader(const BitmapInfoHeader& info) {
  return info.biSize == kInfoHeaderSize && (info.biBitCount == 16 || info.biBitCount == 32) &&
         info.biCompression == BI_BITFIELDS;
}

void ReadMasks(TStream& stream, BmpHeaders& headers) {
  std::array<std::uint8_t, kMaskBytes> bytes{};
  stream.ReadBuffer(bytes);
  const ByteReader reader(bytes);
  for (std::size_t i = 0; i < headers.masks.size(); ++i) headers.masks[i] = reader.U32(i * 4);
}

void ResolveColourCount(BitmapInfoHeader& info) {
  if (info.biClrUsed == 0) {
    switch (info.biBitCount) {
      case 1: info.biClrUsed = 2; break;
      case 4: info.biClrUsed = 16; break;
      case 8: info.biClrUsed = 256; break;
      default: break;
    }
  }
  if (info.biClrUsed > kMaxColours) ThrowBitmapImageNotValid();
}

// Core entries are 3 bytes (blue, green, red); they widen to 4 with a zero
// fourth byte.
void ReadColourTable(TStream& stream, bool core, BmpHeaders& headers) {
  const std::size_t entry_size = core ? 3 : 4;
  const std::size_t count = headers.info.biClrUsed;
  std::vector<std::uint8_t> bytes(count * entry_size);
  stream.ReadBuffer(bytes);
  headers.colour_table.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + i * entry_size;
    headers.colour_table[i] = RgbQuad{entry[0], entry[1], entry[2], core ? std::uint8_t{0} : entry[3]};
  }
}

// Row length × |height|, held at the 32-bit field's limit when larger: such
// a store can never be made, so the exact figure does not matter.
std::uint32_t RowsByteCount(const BitmapInfoHeader& info) {
  const std::uint64_t row_length = DibRowLength(info.biWidth, info.biBitCount);
  const std::uint64_t height = static_cast<std::uint64_t>(AbsoluteHeight(info));
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (height != 0 && row_length > kLimit / height) return static_cast<std::uint32_t>(kLimit);
  return static_cast<std::uint32_t>(row_length * height);
}

void ResolveImageSize(BitmapInfoHeader& info) {
  if (info.biSizeImage == 0 || info.biCompression == BI_RGB) info.biSizeImage = RowsByteCount(info);
}

bool BitCountFits(const BitmapInfoHeader& info) {
  switch (info.biCompression) {
    case BI_RGB:
      return info.biBitCount == 1 || info.biBitCount == 4 || info.biBitCount == 8 || info.biBitCount == 16 ||
             info.biBitCount == 24 || info.biBitCount == 32;
    case BI_BITFIELDS:
      return (info.biBitCount == 16 || info.biBitCount == 32) &&
             (info.biSize == kInfoHeaderSize || info.biSize >= kSmallestHeaderWithMasks);
    case BI_RLE8: return info.biBitCount == 8 && info.biHeight > 0;
    case BI_RLE4: return info.biBitCount == 4 && info.biHeight > 0;
    default: return false;  // BI_JPEG, BI_PNG and anything newer
  }
}

// What making the pixel store would refuse, checked up front so that the
// probe refuses it too.
void CheckStorable(const BitmapInfoHeader& info) {
  if (info.biWidth <= 0 || info.biHeight == 0 || !BitCountFits(info)) ThrowBitmapImageNotValid();
}

bool IsRunLength(const BitmapInfoHeader& info) {
  return info.biCompression == BI_RLE8 || info.biCompression == BI_RLE4;
}

// Everything up to the pixel data, in the order whose messages the user
// sees: signature, header, planes, masks, colour table, then the store's
// own checks. Nothing when the stream is empty.
std::optional<BmpHeaders> ReadBmpHeaders(TStream& stream) {
  if (stream.Remaining() == 0) return std::nullopt;
  ReadFileHeader(stream);
  const std::uint32_t header_size = ReadHeaderSize(stream);
  const bool core = header_size == kCoreHeaderSize;
  BmpHeaders headers;
  if (core) {
    ReadCoreHeader(stream, headers);
  } else {
    ReadInfoHeader(stream, header_size, headers);
  }
  headers.info.biSize = core ? kInfoHeaderSize : header_size;
  if (headers.info.biPlanes != 1) ThrowBitmapImageNotValid();
  if (HasMasksAfterHeader(headers.info)) ReadMasks(stream, headers);
  ResolveColourCount(headers.info);
  ReadColourTable(stream, core, headers);
  ResolveImageSize(headers.info);
  CheckStorable(headers.info);

  headers.pixel_bytes = std::min<std::uint64_t>(headers.info.biSizeImage, stream.Remaining());
  if (!IsRunLength(headers.info)) {
    // A bit-field picture may claim more than its rows hold; the surplus is left unread.
    headers.pixel_bytes = std::min<std::uint64_t>(headers.pixel_bytes, RowsByteCount(headers.info));
  }
  return headers;
}

// A store that cannot be held, by size or by memory, is out of memory.
template <typename MakeStore>
HBITMAP MakeStoreOrThrow(MakeStore make_store) {
  HBITMAP store;
  try {
    store = make_store();
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  if (!store) ThrowOutOfMemory();
  return store;
}

// The file's pixel bytes go straight into the zero-filled store.
HBITMAP LoadDib(TStream& stream, BmpHeaders& headers) {
  HBITMAP store = MakeStoreOrThrow([&] { return CreateDibSection(headers.info); });
  store->header_tail = std::move(headers.header_tail);
  store->masks = headers.masks;
  store->colour_table = std::move(headers.colour_table);
  stream.ReadBuffer(std::span<std::uint8_t>(store->bits).first(static_cast<std::size_t>(headers.pixel_bytes)));
  return store;
}

HBITMAP LoadRunLength(TStream& stream, const BmpHeaders& headers) {
  const std::vector<std::uint8_t> data = stream.ReadBytes(headers.pixel_bytes);
  return MakeStoreOrThrow([&] {
    return ExpandRle(data, headers.info.biCompression, headers.info.biWidth, headers.info.biHeight,
                     headers.colour_table);
  });
}

}  // namespace

DeclaredSize ProbeBmp(TStream& stream) {
  const std::optional<BmpHeaders> headers = ReadBmpHeaders(stream);
  if (!headers) return {};
  return DeclaredSize{headers->info.biWidth, AbsoluteHeight(headers->info)};
}

HBITMAP LoadBmpStore(TStream& stream) {
  std::optional<BmpHeaders> headers = ReadBmpHeaders(stream);
  if (!headers) return nullptr;
  if (IsRunLength(headers->info)) return LoadRunLength(stream, *headers);
  return LoadDib(stream, *headers);
}

}  // namespace mefa
