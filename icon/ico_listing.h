// What an .ico file holds, entry by entry, and what strict readers would
// reject in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mefa {

class ByteSource;

// A directory may hold 65535 entries; listing each with its warnings would
// cost a hundred megabytes and as much text. Past this many entries, and
// this many warnings about the file, only a count is kept.
inline constexpr std::size_t kMaxListedEntries = 1000;
inline constexpr std::size_t kMaxListedFileWarnings = 1000;

struct IcoListingEntry {
  // As the entry's image has it; the directory's when the image's own
  // header cannot be read. 64 bits: a PNG header may hold any 32-bit size.
  std::int64_t width = 0;
  std::int64_t height = 0;
  int bits_per_pixel = 0;
  bool png = false;
  std::uint32_t bytes = 0;            // as the directory gives them
  std::uint32_t offset = 0;           // where the directory places them
  std::vector<std::string> warnings;  // one sentence each
  int hotspot_x = 0;                  // cursors: where planes and depth stand in an icon
  int hotspot_y = 0;
};

struct IcoListing {
  bool cursor = false;                   // directory type 2
  std::vector<IcoListingEntry> entries;  // the first kMaxListedEntries, in directory order
  std::size_t more_entries = 0;          // entries after those, not listed
  std::vector<std::string> warnings;     // about the file as a whole, at most kMaxListedFileWarnings
  std::size_t more_warnings = 0;         // about the file, beyond those
};

// Reads the header, the directory and each entry's own header (a PNG
// entry's IHDR; a bitmap entry's 40-byte info header, whose height counts
// the mask's rows too). Nothing outside `file` is read, nor outside an
// entry's own data: the header and directory, then at most 40 bytes of
// each entry in order of offset. Beyond the directory and a few bytes per
// entry for the checks that span them all, only the listed entries are
// held. The directory must fit in the file.
//
// Not an icon at all, failing with InvalidPicture "Not an icon file":
// fewer than 6 bytes; a reserved word other than 0; a type other than 1
// (icon) or 2 (cursor); no entries; a directory longer than the file. A
// cursor's entries give the hotspot where an icon's give planes and
// depth, so their depth comes from the image's own header alone.
//
// Anything else lists, with warnings on the entry about: a size that
// differs from the directory's; the directory's planes not 1, or a bitmap
// header's; a 256 side written as 255 in the directory; a PNG entry that
// is not 8-bit RGBA; an image header that cannot be read; data that
// overlaps the directory or an earlier entry's, or runs past the end of
// the file. The file as a whole is warned about when two entries have the
// same size and depth. Every entry counts in the checks; only the first
// kMaxListedEntries are listed.
IcoListing ListIco(ByteSource& file);
IcoListing ListIco(std::span<const std::uint8_t> file);

// One line per entry, e.g. "256x256 32 bpp PNG 12345 bytes" (a cursor's
// with ", hotspot 3,2" after it), each warning
// on a line of its own after it, starting "  warning: "; then
// "<n> more entries not listed" when there are; then the file's warnings,
// starting "warning: ", and "warning: <n> more warnings not listed".
std::vector<std::string> ListingLines(const IcoListing& listing);

}  // namespace mefa
