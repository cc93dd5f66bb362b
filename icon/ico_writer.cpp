/*
 * Writes a picture as a one-image icon file, passing it to a sink piece by piece. The constructor
 * works out the size of each part, so the directory can give the image's length before any pixel
 * is copied. WriteTo sends the headers and palette as one block, then gathers the bottom-up rows
 * and the zero mask in a PieceBuffer. Bytes runs the same path with a sink that appends to a
 * vector.
 */
#include "icon/ico_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/byte_source.h"
#include "core/failures.h"
#include "icon/ico_layout.h"

namespace mefa {
namespace {

// 6 + 16 = 22: the image follows the single directory entry directly.
constexpr std::uint32_t kImageOffset = kIcoHeaderBytes + kIcoDirectoryEntryBytes;

// Blue, green, red, 0 for every entry the depth allows; the ones the
// palette lacks stay black.
void AppendPalette(std::vector<std::uint8_t>& out, const Picture& picture, unsigned bits) {
  // 4 bits give 16 entries of 4 bytes, 64 in all, the same as palette_bytes_. The two must agree
  // or the colour rows would start in the wrong place.
  const std::size_t entries = std::size_t{1} << bits;
  const std::size_t kept = std::min(entries, picture.Palette().size());
  for (std::size_t i = 0; i < entries; ++i) {
    const PaletteEntry colour = i < kept ? picture.Palette()[i] : PaletteEntry{};
    out.insert(out.end(), {colour.blue, colour.green, colour.red, 0});
  }
}

// Fills whole pieces before handing them on.
class PieceBuffer {
 public:
  explicit PieceBuffer(const ByteSink& out) : out_(out) {}
  ~PieceBuffer() = default;

  // Hands out space the caller must fill before the next Reserve or Flush, as the bytes are passed
  // on then and the space used again. The count must not exceed Capacity(), since flushing makes
  // no more room than that.
  std::uint8_t* Reserve(std::size_t count) {
    if (used_ + count > buffer_.size()) Flush();
    std::uint8_t* at = buffer_.data() + used_;
    used_ += count;
    return at;
  }
  // The destructor does not call this, so whoever fills the buffer must flush it at the end or
  // lose the last piece.
  void Flush() {
    if (used_ != 0) out_(std::span<const std::uint8_t>(buffer_.data(), used_));
    used_ = 0;
  }
  std::size_t Capacity() const { return buffer_.size(); }

 private:
  // Held by reference, so the sink must outlive the buffer.
  const ByteSink& out_;
  std::array<std::uint8_t, 16384> buffer_;
  std::size_t used_ = 0;
};

// Copies the bytes that hold pixels; the padding is zero, and so are the
// unused low bits of a row's last byte at 1 and 4 bits per pixel.
void CopyRow(const Picture& picture, int y, unsigned bits, std::uint8_t* out) {
  const std::uint64_t used_bits = static_cast<std::uint64_t>(picture.Width()) * bits;
  const std::size_t used_bytes = static_cast<std::size_t>((used_bits + 7) / 8);
  // For 10 pixels at 1 bit, 10 bits take 2 bytes and the shift is 16 - 10 = 6, giving 0xC0: the
  // last byte keeps its two high bits. When the bits fill the last byte the mask is 0xFF.
  const auto last_byte_mask = static_cast<std::uint8_t>(0xFFu << (used_bytes * 8 - used_bits));
  std::memcpy(out, picture.Row(y).data(), used_bytes);
  std::memset(out + used_bytes, 0, picture.RowBytes() - used_bytes);
  // Needs at least one used byte, which holds because the constructor refuses empty pictures.
  out[used_bytes - 1] &= last_byte_mask;
  if (picture.Layout() == PixelLayout::kBgrx32) {
    for (std::size_t i = 3; i < used_bytes; i += 4) out[i] = 255;
  }
}

}  // namespace

IcoFile::IcoFile(const Picture& picture)
    : picture_(picture),
      bits_(static_cast<unsigned>(BitsPerPixel(picture.Layout()))),
      palette_bytes_(IsIndexed(picture.Layout()) ? std::size_t{4} << bits_ : 0),
      colour_bytes_(picture.RowBytes() * static_cast<std::size_t>(picture.Height())),
      mask_bytes_(static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(picture.Width()), 1)) *
                  static_cast<std::size_t>(picture.Height())) {
  if (picture.Empty()) ThrowIconImageNotValid();
}

std::size_t IcoFile::Size() const { return kImageOffset + kBitmapInfoHeaderBytes + palette_bytes_ + colour_bytes_ + mask_bytes_; }

void IcoFile::WriteTo(const ByteSink& out) const {
  // The directory's length covers all that follows the entry: bitmap header, palette, colour rows
  // and mask.
  const std::size_t bytes_in_resource = Size() - kImageOffset;
  std::vector<std::uint8_t> head;
  head.reserve(kImageOffset + kBitmapInfoHeaderBytes + palette_bytes_);
  AppendIcoHeader(head, 1);
  AppendIcoDirectoryEntry(head, picture_.Width(), picture_.Height(), bits_,
                          static_cast<std::uint32_t>(bytes_in_resource), kImageOffset);
  AppendBitmapInfoHeader(head, picture_.Width(), picture_.Height(), bits_, static_cast<std::uint32_t>(colour_bytes_));
  if (palette_bytes_ != 0) AppendPalette(head, picture_, bits_);
  out(head);

  PieceBuffer pieces(out);
  const std::size_t row_bytes = picture_.RowBytes();
  for (int y = picture_.Height() - 1; y >= 0; --y) {
    // A 32-bit row of 4096 pixels is exactly 16384 bytes and still fits. For a wider one, the rows
    // already gathered must be flushed first, or they would come out after it.
    if (row_bytes > pieces.Capacity()) {
      // A row wider than a piece goes on its own.
      pieces.Flush();
      std::vector<std::uint8_t> row(row_bytes);
      CopyRow(picture_, y, bits_, row.data());
      out(row);
      continue;
    }
    CopyRow(picture_, y, bits_, pieces.Reserve(row_bytes));
  }
  // The mask's rows are all zero: every pixel of the colour image shows.
  for (std::size_t left = mask_bytes_; left > 0;) {
    // The mask may be larger than the buffer, and Reserve cannot give more than its capacity at
    // once.
    const std::size_t count = std::min(left, pieces.Capacity());
    std::memset(pieces.Reserve(count), 0, count);
    left -= count;
  }
  pieces.Flush();
}

std::vector<std::uint8_t> IcoFile::Bytes() const {
  std::vector<std::uint8_t> file;
  file.reserve(Size());
  WriteTo([&file](std::span<const std::uint8_t> piece) { file.insert(file.end(), piece.begin(), piece.end()); });
  return file;
}

std::vector<std::uint8_t> WriteIco(const Picture& picture) { return IcoFile(picture).Bytes(); }

}  // namespace mefa
