// What an .ico file holds, entry by entry, and what strict readers would
// reject in it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mefa {

struct IcoListingEntry {
  int width = 0;    // as the entry's image has it (the directory's when unreadable)
  int height = 0;
  int bits_per_pixel = 0;
  bool png = false;
  std::uint32_t bytes = 0;
  std::vector<std::string> warnings;  // one sentence each
};

struct IcoListing {
  std::vector<IcoListingEntry> entries;
  std::vector<std::string> warnings;  // about the file as a whole
};

// Reads the header, the directory and each entry's own header. Warns about:
// a size that differs from the directory's; planes not 1; a 256 entry
// written as 255; a PNG entry that is not 8-bit RGBA; data that overlaps
// another entry's or lies outside the file. Fails with InvalidPicture
// "Not an icon file" when the bytes are not an icon at all.
IcoListing ListIco(std::span<const std::uint8_t> file);

// One line per entry, e.g. "256x256 32 bpp PNG 12345 bytes", each warning
// on a line of its own after it, starting "  warning: ".
std::vector<std::string> ListingLines(const IcoListing& listing);

}  // namespace mefa
