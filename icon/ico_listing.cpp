/*
 * Lists the entries of an icon or cursor file and collects warnings about them. ListIco checks the
 * header, loads the whole directory, then visits the entries in order of offset and hands the
 * first bytes of each to ListEntry, which takes size and depth from the image's own header and
 * compares the size with the directory's. Two checks then look across all entries at once:
 * CheckOverlaps needs the offset order, CheckDuplicates the key gathered for each entry.
 * ListingLines turns the finished listing into text and reads nothing from the file.
 */
#include "icon/ico_listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <compare>

#include "core/byte_source.h"
#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;
// Also the size of the buffer ListIco reads into. It must not fall below kPngHeadBytes, or no PNG
// header could be read.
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

// Skips the colour count at byte 2 and the reserved byte at 3; nothing here checks them.
DirectoryEntry ReadDirectoryEntry(const ByteReader& file, std::size_t at) {
  return {file.U8(at), file.U8(at + 1), file.U16(at + 4), file.U16(at + 6), file.U32(at + 8), file.U32(at + 12)};
}

// 0 stands for 256.
int DirectorySide(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

// Takes 64-bit sides because a PNG header's unsigned 32-bit width may not fit an int.
std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Samples per pixel for a PNG colour type. An unknown type gives 0, which makes the entry's depth
// 0 bpp instead of failing the listing.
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
  // The size is compared first because std::equal would read past the end of a shorter span.
  return data.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

// Fills in what the image's own header says; false when it cannot be read
// from the entry's data.
bool ReadPngHeader(std::span<const std::uint8_t> data, IcoListingEntry& entry) {
  if (data.size() < kPngHeadBytes) return false;
  const ByteReader png(data);
  // After the 8-byte signature a PNG must open with an IHDR chunk: its length, 13, is big-endian
  // at 8 and its type at 12.
  if (png.U32BigEndian(8) != 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) return false;
  entry.width = png.U32BigEndian(16);
  entry.height = png.U32BigEndian(20);
  const int depth = data[24];
  const int colour_type = data[25];
  // Samples times bits per sample: 8-bit RGBA gives 4 * 8 = 32, a 4-bit palette image 1 * 4 = 4.
  entry.bits_per_pixel = PngChannels(colour_type) * depth;
  if (colour_type != kPngColourRgba || depth != 8) {
    entry.warnings.push_back("the PNG image is not 8-bit RGBA (colour type " + std::to_string(colour_type) +
                             ", bit depth " + std::to_string(depth) + ")");
  }
  return true;
}

// Like ReadPngHeader, returns false before it touches the entry, so the directory's figures that
// ListEntry put there stay.
bool ReadBitmapHeader(std::span<const std::uint8_t> data, IcoListingEntry& entry) {
  if (data.size() < kInfoHeaderBytes) return false;
  const ByteReader header(data.first(kInfoHeaderBytes));
  // Longer headers pass, since they begin with the same 40 bytes; a shorter one has its fields
  // elsewhere.
  if (header.U32(0) < kInfoHeaderBytes) return false;
  entry.width = header.I32(4);
  // A 32-row image stores 64, which gives 32 here. A negative height stays negative and so never
  // matches the directory's.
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
  // A side passes when it is equal or is 256 against 255. An exact match has already returned, so
  // if both sides pass, at least one was written as 255: a 256x48 image listed as 255x48 gets this
  // warning, while 256x48 listed as 255x32 gets the general one.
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

// `head` is the start of the entry's data, as much of its first 40 bytes
// as lies in the file.
IcoListingEntry ListEntry(std::span<const std::uint8_t> head, const DirectoryEntry& directory,
                          std::size_t directory_end, std::uint64_t file_size, bool cursor) {
  IcoListingEntry entry;
  entry.bytes = directory.bytes;
  entry.offset = directory.offset;
  // Start with the directory's figures; a header that can be read overwrites them.
  entry.width = DirectorySide(directory.stored_width);
  entry.height = DirectorySide(directory.stored_height);
  // The same two words of the entry mean hotspot in a cursor and planes and depth in an icon. A
  // cursor's depth therefore stays 0 unless its image header supplies one.
  if (cursor) {
    entry.hotspot_x = directory.planes;
    entry.hotspot_y = directory.bit_count;
  } else {
    entry.bits_per_pixel = directory.bit_count;
  }
  // The sum needs 64 bits: offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 and seem to
  // lie inside the file.
  const std::uint64_t start = directory.offset;
  const std::uint64_t end = start + directory.bytes;

  if (!cursor && directory.planes != 1) {
    entry.warnings.push_back("the directory gives " + std::to_string(directory.planes) + " planes, not 1");
  }
  // Without data there is no header to judge, so the remaining checks would only repeat this
  // warning in other words.
  if (directory.bytes == 0) {
    entry.warnings.push_back("the entry has no data");
    return entry;
  }
  // These two warnings don't end the work: whatever part of the header lies in the file is still
  // read and compared.
  if (end > file_size) entry.warnings.push_back("the data runs past the end of the file");
  if (start < directory_end) entry.warnings.push_back("the data overlaps the header or the directory");

  entry.png = StartsWithPngSignature(head);
  const bool read = entry.png ? ReadPngHeader(head, entry) : ReadBitmapHeader(head, entry);
  if (read) {
    CheckSize(directory, entry);
  } else {
    entry.warnings.push_back("the image header cannot be read");
  }
  return entry;
}

// Each listed entry whose data begins inside an earlier-placed entry's is
// told which one; one sweep in order of offset, so many entries stay cheap.
void CheckOverlaps(const std::vector<DirectoryEntry>& directory, const std::vector<std::uint32_t>& by_offset,
                   std::vector<IcoListingEntry>& entries) {
  // The end of the data that reaches furthest so far, and whose it is. Comparing with the previous
  // entry alone would miss cases: with data at 100-500, 150-200 and 300-400, the third lies clear
  // of the second but inside the first.
  std::uint64_t furthest_end = 0;
  std::size_t furthest = 0;
  for (const std::uint32_t i : by_offset) {
    // An entry without data covers no bytes, so it can neither overlap nor be overlapped.
    if (directory[i].bytes == 0) continue;
    const std::uint64_t start = directory[i].offset;
    const std::uint64_t end = start + directory[i].bytes;
    // Data that starts exactly where the other ends does not overlap. Entries past the listed ones
    // have nowhere to put a warning, but still move the furthest end below, so a listed entry may
    // be told of an unlisted one.
    if (start < furthest_end && i < entries.size()) {
      entries[i].warnings.push_back("the data overlaps entry " + std::to_string(furthest + 1) + "'s");
    }
    if (end > furthest_end) {
      furthest_end = end;
      furthest = i;
    }
  }
}

// What makes two entries the same image for the duplicate check.
struct EntryKey {
  std::int64_t width = 0;
  std::int64_t height = 0;
  int bits_per_pixel = 0;
  auto operator<=>(const EntryKey&) const = default;
};

// Sorting brings equal keys together, so each group is one run from i up to j. For sides 16, 32,
// 32, 32, 48 at one depth, i = 1 stops at j = 4 and gives a single warning for 3 entries. The keys
// come by value because they are reordered.
void CheckDuplicates(std::vector<EntryKey> keys, IcoListing& listing) {
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i + 1;
    while (j < keys.size() && keys[j] == keys[i]) ++j;
    if (j - i > 1) {
      if (listing.warnings.size() < kMaxListedFileWarnings) {
        listing.warnings.push_back(std::to_string(j - i) + " entries are " + SizeText(keys[i].width, keys[i].height) +
                                   " at " + std::to_string(keys[i].bits_per_pixel) + " bpp");
      } else {
        ++listing.more_warnings;
      }
    }
    i = j;
  }
}

}  // namespace

IcoListing ListIco(ByteSource& file) {
  const std::uint64_t file_size = file.Size();
  // Checked before reading, so that a short file is reported as no icon and not as a failed read.
  if (file_size < kHeaderBytes) ThrowNotAnIconFile();
  file.Seek(0);
  std::array<std::uint8_t, kHeaderBytes> header{};
  file.ReadExactly(header);
  const ByteReader header_reader(header);
  const std::uint16_t count = header_reader.U16(4);
  const std::uint16_t type = header_reader.U16(2);
  if (header_reader.U16(0) != 0 || (type != 1 && type != 2) || count == 0) ThrowNotAnIconFile();
  const bool cursor = type == 2;
  // At most 6 + 16 * 65535 = 1048566, so this cannot overflow. The comparison with the file's size
  // comes before the directory is read or any memory is set aside per entry.
  const std::size_t directory_end = kHeaderBytes + kDirectoryEntryBytes * count;
  if (directory_end > file_size) ThrowNotAnIconFile();

  std::vector<DirectoryEntry> directory;
  {
    // Continues at byte 6, where reading the header stopped.
    const std::vector<std::uint8_t> bytes = file.ReadBytes(kDirectoryEntryBytes * count);
    const ByteReader reader(bytes);
    directory.reserve(count);
    for (std::size_t i = 0; i < count; ++i) directory.push_back(ReadDirectoryEntry(reader, kDirectoryEntryBytes * i));
  }
  // Entries are visited in order of offset, so the file is read forwards.
  std::vector<std::uint32_t> by_offset(count);
  for (std::uint32_t i = 0; i < count; ++i) by_offset[i] = i;
  // Stable, so entries with the same offset keep their directory order and CheckOverlaps names the
  // one that comes first in the directory.
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [&directory](std::uint32_t a, std::uint32_t b) { return directory[a].offset < directory[b].offset; });

  IcoListing listing;
  listing.cursor = cursor;
  listing.entries.resize(std::min<std::size_t>(count, kMaxListedEntries));
  listing.more_entries = count - listing.entries.size();
  // One key for every entry, listed or not, so duplicates past the listed ones are counted too.
  std::vector<EntryKey> keys(count);
  // The last bytes read, kept for entries that share an offset.
  std::array<std::uint8_t, kInfoHeaderBytes> head{};
  std::size_t head_read = 0;
  // No entry read below can have this offset, because only those with an offset under file_size
  // get that far. The first of them therefore always reads.
  std::uint64_t head_offset = file_size;
  for (const std::uint32_t i : by_offset) {
    const DirectoryEntry& entry = directory[i];
    std::size_t head_size = 0;
    if (entry.bytes != 0 && entry.offset < file_size) {
      // Cut to the file, then to the buffer: in a 1000-byte file, an entry of 100 bytes at 980
      // ends at 1000 and has a head of 20 bytes.
      const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{entry.offset} + entry.bytes, file_size);
      head_size = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), end - entry.offset));
      if (head_offset != entry.offset || head_read < head_size) {
        // Reads what the file has, not just what this entry claims, so a later entry at the same
        // offset with longer data can use the same bytes. ListEntry is given only the first
        // head_size of them.
        head_read = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), file_size - entry.offset));
        head_offset = entry.offset;
        if (file.Position() != entry.offset) file.Seek(entry.offset);
        file.ReadExactly(std::span<std::uint8_t>(head).first(head_read));
      }
    }
    // An entry with no data, or placed past the end, arrives with an empty head; ListEntry then
    // warns without reading anything.
    IcoListingEntry listed = ListEntry(std::span<const std::uint8_t>(head).first(head_size), entry, directory_end, file_size, cursor);
    // Taken before the entry is moved into the listing or, past the limit, dropped.
    keys[i] = EntryKey{listed.width, listed.height, listed.bits_per_pixel};
    if (i < listing.entries.size()) listing.entries[i] = std::move(listed);
  }
  CheckOverlaps(directory, by_offset, listing.entries);
  CheckDuplicates(std::move(keys), listing);
  return listing;
}

IcoListing ListIco(std::span<const std::uint8_t> file) {
  MemorySource source(file);
  return ListIco(source);
}

std::vector<std::string> ListingLines(const IcoListing& listing) {
  std::vector<std::string> lines;
  for (const IcoListingEntry& entry : listing.entries) {
    // An entry whose signature isn't PNG is called BMP even when its header could not be read, and
    // its depth may then be 0, as for such a cursor.
    lines.push_back(SizeText(entry.width, entry.height) + " " + std::to_string(entry.bits_per_pixel) + " bpp " +
                    (entry.png ? "PNG " : "BMP ") + std::to_string(entry.bytes) + " bytes" +
                    (listing.cursor ? ", hotspot " + std::to_string(entry.hotspot_x) + "," + std::to_string(entry.hotspot_y)
                                    : ""));
    for (const std::string& warning : entry.warnings) lines.push_back("  warning: " + warning);
  }
  if (listing.more_entries != 0) lines.push_back(std::to_string(listing.more_entries) + " more entries not listed");
  for (const std::string& warning : listing.warnings) lines.push_back("warning: " + warning);
  if (listing.more_warnings != 0) {
    lines.push_back("warning: " + std::to_string(listing.more_warnings) + " more warnings not listed");
  }
  return lines;
}

}  // namespace mefa
