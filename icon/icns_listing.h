// What an .icns file holds, element by element, and what macOS would not
// read in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "icon/icns_layout.h"

namespace mefa {

class ByteSource;

struct IcnsListingElement {
  std::string type;              // its four bytes, others than letters, digits and spaces as \xHH
  const IcnsType* known = nullptr;  // the modern type, when it is one
  std::int64_t width = 0;        // a PNG's own header, else the type's size; 0 when neither
  std::int64_t height = 0;
  std::string kind;              // "PNG", "ARGB", "JPEG 2000" or "data"
  std::uint32_t offset = 0;      // of the data, past the element's header
  std::uint32_t bytes = 0;       // of the data
  std::vector<std::string> warnings;
};

struct IcnsListing {
  std::vector<IcnsListingElement> elements;  // the first kMaxListedEntries, in file order
  std::size_t more_elements = 0;
  std::vector<std::string> warnings;  // about the file as a whole
};

// Whether the bytes start as an .icns file does ("icns").
bool IsIcnsStart(std::span<const std::uint8_t> head);

// Reads the header and walks the elements, reading each one's header and
// at most its first 26 bytes, and the table of contents a few kilobytes at
// a time; beyond the first kMaxListedEntries elements nothing is kept of
// them, so memory stays within a few hundred kilobytes whatever the
// number of elements. Fails with InvalidPicture "Not an icon file"
// when the file is shorter than 8 bytes or does not start with "icns".
// Warns about: a length in the header other than the file's; an element
// shorter than its own header or running past the end (the walk stops
// there); a PNG whose size is not its type's, or is not 8-bit RGBA; ARGB
// data in a type that holds PNG, or the other way round; a table of
// contents that does not name the elements that follow it.
IcnsListing ListIcns(ByteSource& file);

// One line per element, e.g. "ic07 128x128 PNG 12345 bytes" ("TOC  56
// bytes" for one of no known size), its warnings after it as in an .ico
// listing; then "<n> more elements not listed"; then the file's warnings.
std::vector<std::string> IcnsListingLines(const IcnsListing& listing);

}  // namespace mefa
