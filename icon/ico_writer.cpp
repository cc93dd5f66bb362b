#include "icon/ico_writer.h"

#include <algorithm>
#include <cstring>

#include "core/byte_source.h"
#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::uint32_t kImageOffset = 22;  // 6-byte header + one 16-byte entry
constexpr std::uint32_t kInfoHeaderSize = 40;

// The published directory entry: a colour count only below 8 bits, one
// plane, and the depth in the bit count, so that readers keep a 32-bit
// image's alpha. A side of 256 is stored as 0.
void AppendDirectoryEntry(std::vector<std::uint8_t>& out, const Picture& picture, unsigned bits,
                          std::uint32_t bytes_in_resource) {
  out.push_back(static_cast<std::uint8_t>(picture.Width()));
  out.push_back(static_cast<std::uint8_t>(picture.Height()));
  out.push_back(bits < 8 ? static_cast<std::uint8_t>(1u << bits) : 0);
  out.push_back(0);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(bits));
  PutU32(out, bytes_in_resource);
  PutU32(out, kImageOffset);
}

// The colour image's header; its height counts the mask's rows too.
void AppendInfoHeader(std::vector<std::uint8_t>& out, const Picture& picture, unsigned bits,
                      std::uint32_t colour_bytes) {
  PutU32(out, kInfoHeaderSize);
  PutU32(out, static_cast<std::uint32_t>(picture.Width()));
  PutU32(out, static_cast<std::uint32_t>(picture.Height()) * 2);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(bits));
  PutU32(out, 0);  // no compression
  PutU32(out, colour_bytes);
  for (int i = 0; i < 4; ++i) PutU32(out, 0);  // resolution, colours used and important
}

// Blue, green, red, 0 for every entry the depth allows; the ones the
// palette lacks stay black.
void AppendPalette(std::vector<std::uint8_t>& out, const Picture& picture, unsigned bits) {
  const std::size_t entries = std::size_t{1} << bits;
  const std::size_t kept = std::min(entries, picture.Palette().size());
  for (std::size_t i = 0; i < entries; ++i) {
    const PaletteEntry colour = i < kept ? picture.Palette()[i] : PaletteEntry{};
    out.insert(out.end(), {colour.blue, colour.green, colour.red, 0});
  }
}

// Copies the bytes that hold pixels; the padding stays zero, and so do the
// unused low bits of a row's last byte at 1 and 4 bits per pixel.
void CopyRows(const Picture& picture, unsigned bits, std::uint8_t* out) {
  const std::uint64_t used_bits = static_cast<std::uint64_t>(picture.Width()) * bits;
  const std::size_t used_bytes = static_cast<std::size_t>((used_bits + 7) / 8);
  const auto last_byte_mask = static_cast<std::uint8_t>(0xFFu << (used_bytes * 8 - used_bits));
  const bool opaque = picture.Layout() == PixelLayout::kBgrx32;
  for (int y = picture.Height() - 1; y >= 0; --y, out += picture.RowBytes()) {
    std::memcpy(out, picture.Row(y).data(), used_bytes);
    out[used_bytes - 1] &= last_byte_mask;
    if (opaque) {
      for (std::size_t i = 3; i < used_bytes; i += 4) out[i] = 255;
    }
  }
}

}  // namespace

std::vector<std::uint8_t> WriteIco(const Picture& picture) {
  if (picture.Empty()) ThrowIconImageNotValid();
  const unsigned bits = static_cast<unsigned>(BitsPerPixel(picture.Layout()));
  const std::size_t palette_bytes = IsIndexed(picture.Layout()) ? std::size_t{4} << bits : 0;
  const std::size_t colour_bytes = picture.RowBytes() * static_cast<std::size_t>(picture.Height());
  const std::size_t mask_bytes =
      static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(picture.Width()), 1)) *
      static_cast<std::size_t>(picture.Height());
  const std::size_t bytes_in_resource = kInfoHeaderSize + palette_bytes + colour_bytes + mask_bytes;

  std::vector<std::uint8_t> file;
  file.reserve(kImageOffset + bytes_in_resource);
  PutU16(file, 0);  // reserved
  PutU16(file, 1);  // type: icon
  PutU16(file, 1);  // one image
  AppendDirectoryEntry(file, picture, bits, static_cast<std::uint32_t>(bytes_in_resource));
  AppendInfoHeader(file, picture, bits, static_cast<std::uint32_t>(colour_bytes));
  if (palette_bytes != 0) AppendPalette(file, picture, bits);
  const std::size_t rows_at = file.size();
  // The mask's rows are all zero: every pixel of the colour image shows.
  file.resize(file.size() + colour_bytes + mask_bytes, 0);
  CopyRows(picture, bits, file.data() + rows_at);
  return file;
}

}  // namespace mefa
