#include "icon/ico_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imaging/pixel_reader.h"
#include "imaging/errors.h"
#include "imaging/streams.h"

namespace mefa {
namespace {

constexpr std::uint32_t kImageOffset = 22;  // 6-byte header + one 16-byte entry
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::size_t kBitmapObjectSize = 24;
constexpr std::size_t kDibSectionSize = 84;
constexpr std::size_t kDibSectionHeaderEnd = 64;  // BITMAP + BITMAPINFOHEADER

[[noreturn]] void ThrowIconImageNotValid() { throw EInvalidGraphic(std::string(kIconImageNotValid)); }

// What the platform reports about a bitmap handle: the leading BITMAP for a
// device bitmap, the whole DIBSECTION (with its own header) for a DIB.
struct BitmapObject {
  std::size_t filled = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bits_per_pixel = 0;
  BitmapInfoHeader dib_header;
};

BitmapObject GetBitmapObject(const HBITMAP& bitmap) {
  BitmapObject object;
  if (!bitmap || !StoreIsReadable(*bitmap)) return object;
  object.width = bitmap->Width();
  object.height = bitmap->Height();
  object.bits_per_pixel = static_cast<std::uint16_t>(bitmap->BitCount());
  if (bitmap->kind == THandleType::bmDDB) {
    object.filled = kBitmapObjectSize;
    return object;
  }
  // A DIB section's header as the system keeps it: 40 bytes, the image
  // size its own, and no more colours than the depth allows.
  object.filled = kDibSectionSize;
  object.dib_header = bitmap->header;
  object.dib_header.biSize = kInfoHeaderSize;
  object.dib_header.biSizeImage =
      static_cast<std::uint32_t>(bitmap->RowLength() * static_cast<std::size_t>(bitmap->Height()));
  if (bitmap->BitCount() <= 8) {
    object.dib_header.biClrUsed = std::min(object.dib_header.biClrUsed, 1u << bitmap->BitCount());
  }
  return object;
}

// A bitmap described as the DIB it is read as, with the sizes of its
// header part (header and colour table or masks) and of its rows.
struct BitmapDescription {
  BitmapInfoHeader header;
  std::uint64_t header_part = 0;
  std::uint64_t rows = 0;
};

BitmapInfoHeader StartingHeader(const BitmapObject& object) {
  if (object.filled >= kDibSectionHeaderEnd && object.dib_header.biSize >= kInfoHeaderSize) return object.dib_header;
  BitmapInfoHeader header{};
  header.biSize = kInfoHeaderSize;
  header.biWidth = object.width;
  header.biHeight = object.height;
  return header;
}

std::uint64_t HeaderPartSize(const BitmapInfoHeader& header) {
  if (header.biBitCount <= 8) {
    const std::uint64_t entries = header.biClrUsed != 0 ? header.biClrUsed : (std::uint64_t{1} << header.biBitCount);
    return kInfoHeaderSize + 4 * entries;
  }
  return (header.biCompression & 3u) != 0 ? kInfoHeaderSize + 12 : kInfoHeaderSize;
}

BitmapDescription Describe(const HBITMAP& bitmap, bool as_mask) {
  const BitmapObject object = GetBitmapObject(bitmap);
  if (object.filled == 0) ThrowBitmapImageNotValid();
  BitmapDescription description;
  BitmapInfoHeader& header = description.header;
  header = StartingHeader(object);
  header.biBitCount = as_mask ? 1 : static_cast<std::uint16_t>(object.planes * object.bits_per_pixel);
  header.biPlanes = 1;
  header.biClrImportant = std::min(header.biClrImportant, header.biClrUsed);
  if (header.biSizeImage == 0) {
    const std::int64_t rows = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
    header.biSizeImage =
        static_cast<std::uint32_t>(DibRowLength(header.biWidth, header.biBitCount) * static_cast<std::uint64_t>(rows));
  }
  description.header_part = HeaderPartSize(header);
  description.rows = header.biSizeImage;
  return description;
}

// Reads a bitmap in the format of the header: the colour table (or masks)
// into the space behind the header, the rows bottom row first (top row
// first for a negative height). Our bitmaps are read in their own depth
// only; returns the number of rows read, 0 when the format differs.
int ReadDibBits(const PixelStore& bitmap, const BitmapInfoHeader& header, std::span<std::uint8_t> table,
                std::span<std::uint8_t> rows) {
  const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  if (header.biBitCount != bitmap.BitCount() || header.biWidth != bitmap.Width() || height != bitmap.Height() ||
      header.biCompression != bitmap.header.biCompression) {
    return 0;
  }
  if (header.biBitCount <= 8) {
    const std::size_t entries = std::min(table.size() / 4, bitmap.colour_table.size());
    for (std::size_t i = 0; i < entries; ++i) {
      const RgbQuad& entry = bitmap.colour_table[i];
      table[4 * i] = entry.blue;
      table[4 * i + 1] = entry.green;
      table[4 * i + 2] = entry.red;
    }
  } else if (header.biCompression == BI_BITFIELDS && table.size() >= 12) {
    const std::uint32_t masks[3] = {bitmap.RedMask(), bitmap.GreenMask(), bitmap.BlueMask()};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t b = 0; b < 4; ++b) table[4 * i + b] = static_cast<std::uint8_t>(masks[i] >> (8 * b));
    }
  }
  const std::size_t row_length = bitmap.RowLength();
  const int count = bitmap.Height();
  if (rows.size() / row_length < static_cast<std::size_t>(count)) return 0;
  const bool bottom_up = header.biHeight > 0;
  for (int i = 0; i < count; ++i) {
    const auto from = bitmap.RowFromTop(bottom_up ? count - 1 - i : i);
    std::memcpy(rows.data() + static_cast<std::size_t>(i) * row_length, from.data(), row_length);
  }
  return count;
}

void AppendInfoHeader(std::vector<std::uint8_t>& out, const BitmapInfoHeader& header) {
  PutU32(out, header.biSize);
  PutU32(out, static_cast<std::uint32_t>(header.biWidth));
  PutU32(out, static_cast<std::uint32_t>(header.biHeight));
  PutU16(out, header.biPlanes);
  PutU16(out, header.biBitCount);
  PutU32(out, header.biCompression);
  PutU32(out, header.biSizeImage);
  PutU32(out, static_cast<std::uint32_t>(header.biXPelsPerMeter));
  PutU32(out, static_cast<std::uint32_t>(header.biYPelsPerMeter));
  PutU32(out, header.biClrUsed);
  PutU32(out, header.biClrImportant);
}

// The published ICONDIRENTRY: a colour count only below 8 bits, one plane,
// and the depth in wBitCount, so that readers keep a 32-bit image's alpha.
void AppendDirectoryEntry(std::vector<std::uint8_t>& out, const BitmapInfoHeader& colour, std::uint32_t bytes_in_res) {
  const unsigned depth = static_cast<unsigned>(colour.biPlanes) * colour.biBitCount;
  out.push_back(static_cast<std::uint8_t>(colour.biWidth));
  out.push_back(static_cast<std::uint8_t>(colour.biHeight));
  out.push_back(depth < 8 ? static_cast<std::uint8_t>(1u << depth) : 0);
  out.push_back(0);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(depth));
  PutU32(out, bytes_in_res);
  PutU32(out, kImageOffset);
}

void ReadInto(const PixelStore& bitmap, const BitmapInfoHeader& header, std::span<std::uint8_t> table,
              std::span<std::uint8_t> rows) {
  const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  // Zero rows would look like a valid black picture; say so instead.
  if (ReadDibBits(bitmap, header, table, rows) != height) ThrowBitmapImageNotValid();
}

}  // namespace

std::vector<std::uint8_t> BuildIcoFileImage(const HICON& icon) {
  // The icon's own images are read in place: the save only reads them, so
  // the copies that GetIconInfo hands out would cost without serving.
  if (!icon) ThrowIconImageNotValid();
  const HBITMAP& mask_image = icon->mask;
  const HBITMAP& colour_image = icon->colour;

  const BitmapDescription mask = Describe(mask_image, true);
  const BitmapDescription colour = Describe(colour_image, false);
  const std::uint64_t bytes_in_res = colour.header_part + colour.rows + mask.rows;
  if (bytes_in_res > std::numeric_limits<std::uint32_t>::max() - kImageOffset) ThrowBitmapImageNotValid();
  const std::size_t file_length = static_cast<std::size_t>(kImageOffset + bytes_in_res);

  std::vector<std::uint8_t> file;
  file.reserve(file_length);
  PutU16(file, 0);  // idReserved
  PutU16(file, 1);  // idType: icon
  PutU16(file, 1);  // idCount
  AppendDirectoryEntry(file, colour.header, static_cast<std::uint32_t>(bytes_in_res));
  BitmapInfoHeader colour_in_file = colour.header;
  colour_in_file.biHeight = static_cast<std::int32_t>(std::int64_t{colour.header.biHeight} * 2);  // colour + mask rows
  AppendInfoHeader(file, colour_in_file);
  file.resize(file_length, 0);

  const std::span<std::uint8_t> whole(file);
  const std::size_t table_at = kImageOffset + kInfoHeaderSize;
  const std::size_t colour_rows_at = kImageOffset + static_cast<std::size_t>(colour.header_part);
  const std::size_t mask_rows_at = colour_rows_at + static_cast<std::size_t>(colour.rows);
  // The mask's own header part is not part of the file.
  ReadInto(*mask_image, mask.header, {}, whole.subspan(mask_rows_at, static_cast<std::size_t>(mask.rows)));
  ReadInto(*colour_image, colour.header, whole.subspan(table_at, colour_rows_at - table_at),
           whole.subspan(colour_rows_at, static_cast<std::size_t>(colour.rows)));
  return file;
}

}  // namespace mefa
