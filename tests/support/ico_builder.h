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

// One run of an icon's entries that all point at one copy of their data.
struct SharedData {
  std::vector<std::uint8_t> data;  // a PNG, or a bitmap with its mask
  std::size_t entries = 1;
};

// An .ico of the runs in order, each run's data once after the directory;
// each entry's directory gives the size the data's own header does (256
// and above as 0), 1 plane and 32 bits.
std::vector<std::uint8_t> SharedDataIcon(const std::vector<SharedData>& runs);

// An .ico entry's data: a side x side 32-bit bitmap, every pixel 0 (shown
// as black: alpha all 0 leaves it to the mask), and its mask.
std::vector<std::uint8_t> IcoBitmap(int side);

// An .icns file of `bytes` bytes (a multiple of 8, at least 16) made of
// nothing but 8-byte elements holding no data. With `table`, the first is
// a table of contents naming every one after it; the table then takes
// half the file.
std::vector<std::uint8_t> TinyElementsIcns(std::size_t bytes, bool table);

}  // namespace mefa::test
