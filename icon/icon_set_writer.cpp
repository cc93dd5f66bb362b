/*
 * Writes several square 32-bit pictures as one icon or cursor file. Both public writers go through
 * WriteDirectoryFile, which checks the input, sorts the entries by side, works out every entry's
 * length and writes the directory and then the images in that same order. An entry of side
 * kPngEntrySide is stored as a PNG from EncodePngEntry, the others as bitmaps with an AND mask.
 * The PNG is encoded first because its length is known only afterwards, while a bitmap's follows
 * from its side.
 */
#include "icon/icon_set_writer.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/byte_source.h"
#include "core/failures.h"
#include "icon/ico_layout.h"

namespace mefa {
namespace {


// Speed over size (bench/icon_set_bench.cpp): the encoder's adaptive
// filter choice tries every filter on every row, about 2 ms of a 256 × 256
// encode on its own; the Sub filter everywhere at zlib level 1 takes a
// fifth to a half of the default's time, for files 1.5 to 2 times as
// large on smooth pictures and about the same on busy ones.
constexpr int kPngCompressionLevel = 1;
constexpr int kPngFilters = SPNG_FILTER_CHOICE_SUB;

struct SpngContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFree>;

// The encoder's buffer comes from malloc, so it must go back through free and not delete.
struct FreeBuffer {
  void operator()(void* buffer) const { std::free(buffer); }
};

// Running out of memory is reported as such; every other encoder error counts as an invalid image.
void CheckEncoding(int spng_result) {
  if (spng_result == SPNG_EMEM) ThrowOutOfMemory();
  if (spng_result != SPNG_OK) ThrowIconImageNotValid();
}

bool IsSetEntry(const Picture& picture) {
  return picture.Layout() == PixelLayout::kBgra32 && picture.Width() == picture.Height() && picture.Width() >= 1 &&
         picture.Width() <= kMaxIconSide;
}

std::size_t MaskRowBytes(int side) {
  return static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(side), 1));
}

// Must equal what AppendBitmapEntry adds, because the directory's lengths and offsets rest on it.
// For side 32: 40 + 32 * 32 * 4 + 32 * 4 = 4264.
std::size_t BitmapEntryBytes(int side) {
  const auto rows = static_cast<std::size_t>(side);
  return kBitmapInfoHeaderBytes + rows * static_cast<std::size_t>(side) * 4 + rows * MaskRowBytes(side);
}

// Header, colour rows bottom-up with colour 0 under alpha 0, then the AND
// mask: 1 exactly where alpha is 0, leftmost pixel in the high bit.
void AppendBitmapEntry(std::vector<std::uint8_t>& out, const Picture& picture) {
  const int side = picture.Width();
  const auto width = static_cast<std::size_t>(side);
  const std::size_t colour_bytes = width * width * 4;
  AppendBitmapInfoHeader(out, side, side, 32, static_cast<std::uint32_t>(colour_bytes));

  const std::size_t colour_at = out.size();
  const std::size_t mask_row_bytes = MaskRowBytes(side);
  // The zeros are needed: transparent pixels are left as they are, and mask bits are only ever
  // set. The pointers below are taken after this call because growing the vector may move its
  // storage.
  out.resize(colour_at + colour_bytes + mask_row_bytes * width, 0);
  std::uint8_t* colour = out.data() + colour_at;
  std::uint8_t* mask = colour + colour_bytes;
  for (int y = side - 1; y >= 0; --y) {
    const std::uint8_t* in = picture.Row(y).data();
    for (std::size_t x = 0; x < width; ++x, in += 4, colour += 4) {
      if (in[3] == 0) {
        // For x = 10 this sets bit 0x80 >> 2 = 0x20 in mask byte 1.
        mask[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));  // colour stays 0
      } else {
        std::memcpy(colour, in, 4);
      }
    }
    // The mask advances with the colour rows, so both run bottom-up.
    mask += mask_row_bytes;
  }
}

}  // namespace

// Encodes any non-empty kBgra32 picture, square or not. Pixels are first repacked without row
// padding into PNG's red, green, blue, alpha order, with the colour under alpha 0 cleared so that
// hidden values don't reach the file.
std::vector<std::uint8_t> EncodePngEntry(const Picture& picture) {
  if (picture.Layout() != PixelLayout::kBgra32 || picture.Empty()) ThrowIconImageNotValid();
  const auto width = static_cast<std::size_t>(picture.Width());
  std::vector<std::uint8_t> rgba(width * static_cast<std::size_t>(picture.Height()) * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* in = picture.Row(y).data();
    for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
      if (in[3] == 0) continue;  // stays 0, 0, 0, 0
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }

  const SpngContext context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) ThrowOutOfMemory();
  spng_ctx* ctx = context.get();
  // Has to be set before encoding; without it the library keeps no buffer for spng_get_png_buffer
  // to hand over.
  CheckEncoding(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1));
  CheckEncoding(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, kPngCompressionLevel));
  CheckEncoding(spng_set_option(ctx, SPNG_FILTER_CHOICE, kPngFilters));
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(picture.Width());
  header.height = static_cast<std::uint32_t>(picture.Height());
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  CheckEncoding(spng_set_ihdr(ctx, &header));
  // SPNG_FMT_PNG says the pixels already have the layout the header describes. Finalizing writes
  // the end chunk, without which the PNG would be incomplete.
  CheckEncoding(spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));

  std::size_t length = 0;
  int error = 0;
  // The buffer is ours once handed over.
  const std::unique_ptr<void, FreeBuffer> png(spng_get_png_buffer(ctx, &length, &error));
  CheckEncoding(error);
  if (!png) ThrowIconImageNotValid();
  const auto* bytes = static_cast<const std::uint8_t*>(png.get());
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

namespace {

// Icons and cursors share the layout; a cursor's entries carry hotspots.
std::vector<std::uint8_t> WriteDirectoryFile(std::span<const Picture> entries, std::span<const Hotspot> hotspots,
                                             std::uint16_t type) {
  // Sides run from 1 to kMaxIconSide and may not repeat, so a longer list must break a rule. This
  // also keeps the number of entries small before any are looked at.
  if (entries.empty() || entries.size() > kMaxIconSide) ThrowIconImageNotValid();
  // Ensures that hotspots[i] exists for each entry below; icons pass none.
  if (type == kIcoTypeCursor && hotspots.size() != entries.size()) ThrowIconImageNotValid();
  std::vector<std::size_t> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsSetEntry(entries[i])) ThrowIconImageNotValid();
    if (type == kIcoTypeCursor) {
      const Hotspot& hotspot = hotspots[i];
      // The hotspot must be a pixel of its own image: in a 32-pixel cursor, 31 is the last column
      // allowed.
      if (hotspot.x < 0 || hotspot.y < 0 || hotspot.x >= entries[i].Width() || hotspot.y >= entries[i].Height()) {
        ThrowIconImageNotValid();
      }
    }
    sorted.push_back(i);
  }
  // Only indices are sorted. The pictures stay where they are, and an index still finds the
  // hotspot that belongs to its picture.
  std::sort(sorted.begin(), sorted.end(),
            [&entries](std::size_t a, std::size_t b) { return entries[a].Width() < entries[b].Width(); });
  // After sorting, equal sides are neighbours, so one pass finds every repeat. Being distinct also
  // means that at most one entry has side kPngEntrySide, so the single png buffer is enough.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (entries[sorted[i]].Width() == entries[sorted[i - 1]].Width()) ThrowIconImageNotValid();
  }

  // Only the largest can be the PNG entry; its size is needed for the
  // directory before anything is written.
  std::vector<std::uint8_t> png;
  if (entries[sorted.back()].Width() == kPngEntrySide) png = EncodePngEntry(entries[sorted.back()]);
  const auto entry_bytes = [&png](const Picture& picture) {
    return picture.Width() == kPngEntrySide ? png.size() : BitmapEntryBytes(picture.Width());
  };

  std::size_t total = kIcoHeaderBytes + kIcoDirectoryEntryBytes * sorted.size();
  for (const std::size_t i : sorted) total += entry_bytes(entries[i]);
  std::vector<std::uint8_t> file;
  file.reserve(total);
  AppendIcoHeader(file, static_cast<std::uint16_t>(sorted.size()), type);
  // The first image starts right after the directory. With bitmaps of side 16 and 32 that is 6 + 2
  // * 16 = 38; the first takes 40 + 1024 + 64 = 1128 bytes, so the second starts at 1166.
  std::size_t offset = kIcoHeaderBytes + kIcoDirectoryEntryBytes * sorted.size();
  for (const std::size_t i : sorted) {
    const Picture& picture = entries[i];
    const auto bytes = static_cast<std::uint32_t>(entry_bytes(picture));
    if (type == kIcoTypeCursor) {
      AppendCurDirectoryEntry(file, picture.Width(), picture.Height(), hotspots[i].x, hotspots[i].y, bytes,
                              static_cast<std::uint32_t>(offset));
    } else {
      AppendIcoDirectoryEntry(file, picture.Width(), picture.Height(), 32, bytes, static_cast<std::uint32_t>(offset));
    }
    offset += bytes;
  }
  // Must follow the same order as the directory loop, as the offsets were added up in it.
  for (const std::size_t i : sorted) {
    if (entries[i].Width() == kPngEntrySide) {
      file.insert(file.end(), png.begin(), png.end());
    } else {
      AppendBitmapEntry(file, entries[i]);
    }
  }
  return file;
}

}  // namespace

std::vector<std::uint8_t> WriteIconSet(std::span<const Picture> entries) {
  // No hotspots are needed, because they are read only for the cursor type.
  return WriteDirectoryFile(entries, {}, kIcoTypeIcon);
}

std::vector<std::uint8_t> WriteCursorSet(std::span<const Picture> entries, std::span<const Hotspot> hotspots) {
  return WriteDirectoryFile(entries, hotspots, kIcoTypeCursor);
}

}  // namespace mefa
