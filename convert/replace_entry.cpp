#include "convert/replace_entry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "convert/extract.h"
#include "convert/icon_entry.h"
#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "convert/picture_kind.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/folder.h"
#include "core/limits.h"
#include "formats/svg_renderer.h"
#include "scale/fit_square.h"
#include "icon/ico_entry.h"
#include "icon/ico_layout.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"
#include "save/replace_file.h"

namespace mefa {
namespace {

// Positions inside one directory entry: the hotspot fills bytes 4 to 7, the data's length 8 to 11
// and its offset 12 to 15.
constexpr std::size_t kEntryHotspotField = 4;
constexpr std::size_t kEntryBytesField = 8;
constexpr std::size_t kEntryOffsetField = 12;

struct MadeImage {
  Picture square;
  // Set only when the picture's longer side already equals the size; it chooses the wording of the
  // closing status line.
  bool unscaled = false;
};

// The picture as the size's square, or nothing when it is refused (said
// on the status sink with the result).
std::optional<MadeImage> MakeImage(const std::string& picture_path, int size, const StatusSink& append_status,
                                   ConversionResult& refusal) {
  // `refusal` is written only on the paths that return nothing. Invalid content throws instead, so
  // the caller has two kinds of failure to expect.
  FileSource file(picture_path);
  if (IsSvgPath(picture_path)) {
    // One byte past the cap is enough to refuse a larger file.
    const std::vector<std::uint8_t> document = file.ReadBytes(std::min(file.Size(), kMaxSvgFileBytes + 1));
    const int sizes[] = {size};
    std::vector<Picture> drawn = RenderSvgSquares(document, file.Stream(), sizes);
    return MadeImage{std::move(drawn.at(0)), false};
  }
  const PictureKind kind = SetKindOf(picture_path, file);
  if (kind == PictureKind::kUnknown) {
    append_status(std::string(kSetUnsupportedTypeText));
    refusal = ConversionResult::kUnsupportedType;
    return std::nullopt;
  }
  ReducingSink rows(size);
  Picture picture;
  try {
    // Never below twice the size: a picture drawn for it is then read whole.
    picture = DecodeKind(kind, file, kIconSetLimits, 2 * size, &rows);
  } catch (const PictureTooLarge&) {
    append_status(std::string(kSetRefusalText));
    refusal = ConversionResult::kRefused;
    return std::nullopt;
  }
  // Has to be asked before the emptiness test: when the sink took the rows, the picture is empty
  // though the decoding succeeded.
  if (rows.Taken()) return MadeImage{SquareFitter(rows).Fit(size), false};
  if (picture.Empty()) ThrowIconImageNotValid();
  // For size 32, a 32 x 20 picture takes this way, while a 48 x 48 one is fitted.
  if (std::max(picture.Width(), picture.Height()) == size) return MadeImage{UnscaledSquare(picture, size), true};
  return MadeImage{SquareFitter(picture).Fit(size), false};
}

// Lowest byte first: 278, which is 0x116, is stored as 16 01 00 00 in hex. The span must have room
// for four bytes.
void PutLittleEndian32(std::span<std::uint8_t> at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

[[noreturn]] void ThrowTooManyPixels() {
  throw IconTooLarge("The icon's images are more than " + std::to_string(kMaxReadBackPixels / 1'000'000) +
                     " megapixels in all");
}

[[noreturn]] void ThrowSideTooLarge(std::size_t index) {
  throw IconTooLarge("Image " + std::to_string(index + 1) + " of the icon is larger than " +
                     std::to_string(kIcoEntryLimits.max_side) + " pixels a side");
}

std::string MebibytesText() { return std::to_string(kMaxReadBackBytes >> 20) + " MiB"; }

void CheckFileBytes(std::uint64_t bytes) {
  if (bytes > kMaxReadBackBytes) throw IconTooLarge("The icon is larger than " + MebibytesText());
}

std::int64_t PixelsOf(std::int64_t width, std::int64_t height) { return std::abs(width) * std::abs(height); }

// The icon's images against the bounds, from their headers alone, before
// anything is decoded.
void CheckImageBounds(const IcoListing& listing) {
  if (listing.more_entries != 0) {
    throw IconTooLarge("The icon holds more than " + std::to_string(kMaxReadBackEntries) + " images");
  }
  std::int64_t pixels = 0;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const IcoListingEntry& entry = listing.entries[i];
    if (!kIcoEntryLimits.Allow({std::abs(entry.width), std::abs(entry.height)})) ThrowSideTooLarge(i);
    pixels += PixelsOf(entry.width, entry.height);
  }
  if (pixels > kMaxReadBackPixels) ThrowTooManyPixels();
}

// The icon's bytes, bounded as a read-back is.
std::vector<std::uint8_t> ReadIcon(const Folder& folder, const std::string& icon_path) {
  FileSource source(folder, icon_path);
  CheckFileBytes(source.Size());
  return source.ReadBytes(source.Size());
}

// Each entry's data must lie wholly in the file to be kept or shown.
void CheckEntriesInFile(const IcoListing& listing, std::uint64_t file_bytes) {
  for (const IcoListingEntry& entry : listing.entries) {
    if (entry.bytes == 0 || std::uint64_t{entry.offset} + entry.bytes > file_bytes) ThrowIconImageNotValid();
  }
}

// Each entry read and decoded in turn; the pixels decoded so far count
// against the bound too, whatever the headers said.
std::vector<IconImage> ImagesOf(ByteSource& icon) {
  CheckFileBytes(icon.Size());
  const IcoListing listing = ListIco(icon);
  CheckImageBounds(listing);
  CheckEntriesInFile(listing, icon.Size());
  std::vector<IconImage> images;
  std::int64_t pixels_left = kMaxReadBackPixels;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const IcoListingEntry& entry = listing.entries[i];
    icon.Seek(entry.offset);
    const std::vector<std::uint8_t> data = icon.ReadBytes(entry.bytes);
    const PictureLimits limits{kIcoEntryLimits.max_side, std::min(kIcoEntryLimits.max_pixels, pixels_left)};
    Picture picture;
    try {
      picture = DecodeIconEntry(data, limits);
    } catch (const PictureTooLarge& too_large) {
      if (!kIcoEntryLimits.Allow(too_large.Size())) ThrowSideTooLarge(i);
      ThrowTooManyPixels();
    }
    pixels_left -= PixelsOf(picture.Width(), picture.Height());
    images.push_back({picture.Width(), picture.Height(), std::move(picture)});
  }
  return images;
}

}  // namespace

std::vector<IconImage> ReadIconImages(const std::string& icon_path) {
  const Folder folder(icon_path);
  FileSource source(folder, icon_path);
  return ImagesOf(source);
}

std::vector<IconImage> IconImagesOf(std::span<const std::uint8_t> icon) {
  MemorySource source(icon);
  return ImagesOf(source);
}

std::vector<std::uint8_t> IconWithImageReplaced(std::span<const std::uint8_t> old_bytes, const Picture& square) {
  const int size = square.Width();
  CheckFileBytes(old_bytes.size());
  const IcoListing listing = ListIco(old_bytes);
  // The new image is of the old one's size: the result has these images and pixels.
  CheckImageBounds(listing);
  CheckEntriesInFile(listing, old_bytes.size());
  const auto replaced = std::find_if(listing.entries.begin(), listing.entries.end(), [size](const IcoListingEntry& e) {
    return e.width == size && e.height == size;
  });
  if (replaced == listing.entries.end()) {
    const std::string side = std::to_string(size);
    throw InvalidPicture("The icon holds no " + side + " x " + side + " image");
  }
  const std::size_t replaced_index = static_cast<std::size_t>(replaced - listing.entries.begin());

  // The new image exactly as a set encodes it: its directory entry and data.
  const std::vector<std::uint8_t> encoded = WriteIconSet(std::span(&square, 1));
  const std::span<const std::uint8_t> new_directory_entry =
      std::span(encoded).subspan(kIcoHeaderBytes, kIcoDirectoryEntryBytes);
  const std::span<const std::uint8_t> new_data =
      std::span(encoded).subspan(kIcoHeaderBytes + kIcoDirectoryEntryBytes);

  // Where each entry's data goes, in directory order; data several
  // entries share goes once, so the icon never grows past what it held.
  const std::size_t count = listing.entries.size();
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> placed;
  std::vector<std::uint64_t> offsets(count);
  std::uint64_t end = kIcoHeaderBytes + count * kIcoDirectoryEntryBytes;
  for (std::size_t i = 0; i < count; ++i) {
    const IcoListingEntry& entry = listing.entries[i];
    if (i == replaced_index) {
      offsets[i] = end;
      end += new_data.size();
      continue;
    }
    const auto [at, first] = placed.try_emplace({entry.offset, entry.bytes}, end);
    if (first) end += entry.bytes;
    offsets[i] = at->second;
  }
  // Within this bound every offset fits the directory's 32 bits.
  if (end > kMaxReadBackBytes) {
    throw IconTooLarge("The icon would be larger than " + MebibytesText() + " with the new image");
  }

  std::vector<std::uint8_t> icon;
  icon.reserve(static_cast<std::size_t>(end));
  AppendIcoHeader(icon, static_cast<std::uint16_t>(count), listing.cursor ? kIcoTypeCursor : kIcoTypeIcon);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = icon.size();
    const auto old_entry = old_bytes.begin() + static_cast<std::ptrdiff_t>(kIcoHeaderBytes + i * kIcoDirectoryEntryBytes);
    if (i == replaced_index) {
      icon.insert(icon.end(), new_directory_entry.begin(), new_directory_entry.end());
      // A cursor's image keeps its hotspot, held where an icon's planes and depth are.
      if (listing.cursor) {
        std::copy(old_entry + kEntryHotspotField, old_entry + kEntryBytesField,
                  icon.begin() + static_cast<std::ptrdiff_t>(at + kEntryHotspotField));
      }
    } else {
      icon.insert(icon.end(), old_entry, old_entry + kIcoDirectoryEntryBytes);
    }
    const std::uint32_t bytes = i == replaced_index ? static_cast<std::uint32_t>(new_data.size()) : listing.entries[i].bytes;
    PutLittleEndian32(std::span(icon).subspan(at + kEntryBytesField, 4), bytes);
    PutLittleEndian32(std::span(icon).subspan(at + kEntryOffsetField, 4), static_cast<std::uint32_t>(offsets[i]));
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Shared data is in already.
    if (offsets[i] != icon.size()) continue;
    if (i == replaced_index) {
      icon.insert(icon.end(), new_data.begin(), new_data.end());
    } else {
      const auto data = old_bytes.begin() + listing.entries[i].offset;
      icon.insert(icon.end(), data, data + listing.entries[i].bytes);
    }
  }
  return icon;
}

std::string ReplacedText(int size, const std::string& icon_path, const std::string& picture_path, bool unscaled) {
  const std::string side = std::to_string(size);
  return "Size " + side + " in " + icon_path + " now comes from " + picture_path +
         (unscaled ? ", taken unscaled." : ", fitted to " + side + " x " + side + ".");
}

ConversionResult ReplaceIconImage(const std::string& icon_path, int size, const std::string& picture_path,
                                  const StatusSink& append_status) {
  // Checked before either file is opened.
  if (size < 1 || size > kMaxIconSide) ThrowIconImageNotValid();
  ConversionResult refusal = ConversionResult::kConverted;
  // The picture comes first, so one that is refused or invalid ends the command before the icon is
  // read.
  std::optional<MadeImage> made = MakeImage(picture_path, size, append_status, refusal);
  if (!made) return refusal;

  // Read and written through one open folder, as a conversion is.
  const Folder folder(icon_path);
  // The new file is complete in memory before the save begins; if the icon has no image of this
  // size, the exception leaves the file untouched.
  const std::vector<std::uint8_t> icon = IconWithImageReplaced(ReadIcon(folder, icon_path), made->square);
  ReplaceFileContents(folder, icon_path, icon);
  append_status(ReplacedText(size, icon_path, picture_path, made->unscaled));
  return ConversionResult::kConverted;
}

}  // namespace mefa
