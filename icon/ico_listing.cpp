#include "icon/ico_listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include "core/byte_source.h"
#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, IHDR length and type, then width, height, depth, colour type.
constexpr std::size_t kPngHeadBytes = 26;
constexpr int kPngColourRgba = 6;

struct DirectoryEntry {
  std::uint8_t stored_width = 0;
  std::uint8_t stored_height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t bytes = 0;
  std::uint32_t offset = 0;
};

DirectoryEntry ReadDirectoryEntry(const ByteReader& file, std::size_t at) {
  return {file.U8(at), file.U8(at + 1), file.U16(at + 4), file.U16(at + 6), file.U32(at + 8), file.U32(at + 12)};
}

// 0 stands for 256.
int DirectorySide(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

int PngChannels(int colour_type) {
  switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

bool StartsWithPngSignature(std::span<const std::uint8_t> data) {
  return data.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

// Fills in what the image's own header says; false when it cannot be read
// from the entry's data.
bool ReadPngHeader(std::span<const std::uint8_t> data, IcoListingEntry& entry) {
  if (data.size() < kPngHeadBytes) return false;
  const ByteReader png(data);
  if (png.U32BigEndian(8) != 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) return false;
  entry.width = png.U32BigEndian(16);
  entry.height = png.U32BigEndian(20);
  const int depth = data[24];
  const int colour_type = data[25];
  entry.bits_per_pixel = PngChannels(colour_type) * depth;
  if (colour_type != kPngColourRgba || depth != 8) {
    entry.warnings.push_back("the PNG image is not 8-bit RGBA (colour type " + std::to_string(colour_type) +
                             ", bit depth " + std::to_string(depth) + ")");
  }
  return true;
}

bool ReadBitmapHeader(std::span<const std::uint8_t> data, IcoListingEntry& entry) {
  if (data.size() < kInfoHeaderBytes) return false;
  const ByteReader header(data.first(kInfoHeaderBytes));
  if (header.U32(0) < kInfoHeaderBytes) return false;
  entry.width = header.I32(4);
  entry.height = header.I32(8) / 2;  // the mask's rows follow the colour rows
  const std::uint16_t planes = header.U16(12);
  entry.bits_per_pixel = header.U16(14);
  if (planes != 1) entry.warnings.push_back("the bitmap header gives " + std::to_string(planes) + " planes, not 1");
  return true;
}

// The image's size against the directory's; a side of 256 stored as 255 is
// a mistake of its own, not merely another size.
void CheckSize(const DirectoryEntry& directory, IcoListingEntry& entry) {
  const int width = DirectorySide(directory.stored_width);
  const int height = DirectorySide(directory.stored_height);
  if (entry.width == width && entry.height == height) return;
  const auto written_as_255 = [](std::int64_t image_side, int directory_side) {
    return image_side == directory_side || (image_side == 256 && directory_side == 255);
  };
  if (written_as_255(entry.width, width) && written_as_255(entry.height, height)) {
    entry.warnings.push_back("the directory gives 256 as 255");
    return;
  }
  entry.warnings.push_back("the image is " + SizeText(entry.width, entry.height) + " but the directory says " +
                           SizeText(width, height));
}

IcoListingEntry ListEntry(std::span<const std::uint8_t> file, const DirectoryEntry& directory,
                          std::size_t directory_end) {
  IcoListingEntry entry;
  entry.bytes = directory.bytes;
  entry.width = DirectorySide(directory.stored_width);
  entry.height = DirectorySide(directory.stored_height);
  entry.bits_per_pixel = directory.bit_count;

  // Only the part of the entry's data that lies in the file is read.
  const std::uint64_t start = directory.offset;
  const std::uint64_t end = start + directory.bytes;
  const std::size_t in_start = static_cast<std::size_t>(std::min<std::uint64_t>(start, file.size()));
  const std::size_t in_end = static_cast<std::size_t>(std::min<std::uint64_t>(end, file.size()));
  const std::span<const std::uint8_t> data = file.subspan(in_start, in_end - in_start);

  if (directory.planes != 1) {
    entry.warnings.push_back("the directory gives " + std::to_string(directory.planes) + " planes, not 1");
  }
  if (directory.bytes == 0) {
    entry.warnings.push_back("the entry has no data");
    return entry;
  }
  if (end > file.size()) entry.warnings.push_back("the data runs past the end of the file");
  if (start < directory_end) entry.warnings.push_back("the data overlaps the header or the directory");

  entry.png = StartsWithPngSignature(data);
  const bool read = entry.png ? ReadPngHeader(data, entry) : ReadBitmapHeader(data, entry);
  if (read) {
    CheckSize(directory, entry);
  } else {
    entry.warnings.push_back("the image header cannot be read");
  }
  return entry;
}

// Each entry whose data begins inside an earlier-placed entry's is told
// which one; one sweep in order of offset, so many entries stay cheap.
void CheckOverlaps(const std::vector<DirectoryEntry>& directory, std::vector<IcoListingEntry>& entries) {
  std::vector<std::size_t> order;
  order.reserve(directory.size());
  for (std::size_t i = 0; i < directory.size(); ++i) {
    if (directory[i].bytes != 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&directory](std::size_t a, std::size_t b) { return directory[a].offset < directory[b].offset; });
  std::uint64_t furthest_end = 0;
  std::size_t furthest = 0;
  for (const std::size_t i : order) {
    const std::uint64_t start = directory[i].offset;
    const std::uint64_t end = start + directory[i].bytes;
    if (start < furthest_end) {
      entries[i].warnings.push_back("the data overlaps entry " + std::to_string(furthest + 1) + "'s");
    }
    if (end > furthest_end) {
      furthest_end = end;
      furthest = i;
    }
  }
}

void CheckDuplicates(IcoListing& listing) {
  std::vector<const IcoListingEntry*> sorted;
  sorted.reserve(listing.entries.size());
  for (const IcoListingEntry& entry : listing.entries) sorted.push_back(&entry);
  const auto key = [](const IcoListingEntry* e) { return std::tuple(e->width, e->height, e->bits_per_pixel); };
  std::sort(sorted.begin(), sorted.end(), [&key](auto* a, auto* b) { return key(a) < key(b); });
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() && key(sorted[j]) == key(sorted[i])) ++j;
    if (j - i > 1) {
      listing.warnings.push_back(std::to_string(j - i) + " entries are " +
                                 SizeText(sorted[i]->width, sorted[i]->height) + " at " +
                                 std::to_string(sorted[i]->bits_per_pixel) + " bpp");
    }
    i = j;
  }
}

}  // namespace

IcoListing ListIco(std::span<const std::uint8_t> file) {
  if (file.size() < kHeaderBytes) ThrowNotAnIconFile();
  const ByteReader reader(file);
  const std::uint16_t count = reader.U16(4);
  if (reader.U16(0) != 0 || reader.U16(2) != 1 || count == 0) ThrowNotAnIconFile();
  const std::size_t directory_end = kHeaderBytes + kDirectoryEntryBytes * count;
  if (directory_end > file.size()) ThrowNotAnIconFile();

  std::vector<DirectoryEntry> directory;
  directory.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    directory.push_back(ReadDirectoryEntry(reader, kHeaderBytes + kDirectoryEntryBytes * i));
  }
  IcoListing listing;
  listing.entries.reserve(count);
  for (const DirectoryEntry& entry : directory) listing.entries.push_back(ListEntry(file, entry, directory_end));
  CheckOverlaps(directory, listing.entries);
  CheckDuplicates(listing);
  return listing;
}

std::vector<std::string> ListingLines(const IcoListing& listing) {
  std::vector<std::string> lines;
  for (const IcoListingEntry& entry : listing.entries) {
    lines.push_back(SizeText(entry.width, entry.height) + " " + std::to_string(entry.bits_per_pixel) + " bpp " +
                    (entry.png ? "PNG " : "BMP ") + std::to_string(entry.bytes) + " bytes");
    for (const std::string& warning : entry.warnings) lines.push_back("  warning: " + warning);
  }
  for (const std::string& warning : listing.warnings) lines.push_back("warning: " + warning);
  return lines;
}

}  // namespace mefa
