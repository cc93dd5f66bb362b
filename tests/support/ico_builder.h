// Builds icon files in memory for tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mefa::test {

// The costliest listing we know: 65535 directory entries that all point at
// one 16-bit grey PNG header, each claiming planes 2 and more bytes than
// the file holds, so every entry but the first draws five warnings.
std::vector<std::uint8_t> OverlappingEntriesIcon();

// An .icns file of `bytes` bytes (a multiple of 8, at least 16) made of
// nothing but 8-byte elements holding no data. With `table`, the first is
// a table of contents naming every one after it; the table then takes
// half the file.
std::vector<std::uint8_t> TinyElementsIcns(std::size_t bytes, bool table);

}  // namespace mefa::test
