// The .ico file of an icon set: several square 32-bit entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/picture.h"

namespace mefa {

// Sides stored as PNG rather than as bitmaps: only the largest, where a
// bitmap would be four times the size.
inline constexpr int kPngEntrySide = 256;
inline constexpr int kMaxIconSide = 256;

// One entry per picture; each is a square kBgra32 picture of side 1 to
// 256, the sides distinct. Entries are written in ascending order of size
// whatever the order given. The 256 entry is stored as PNG (8-bit RGBA,
// colour type 6); the others as 32-bit bitmaps whose AND mask is 1 exactly
// where alpha is 0 (the colour bytes there written 0), rows padded to 4
// bytes. The directory follows the published layout: width and height 0
// for 256, no colour count, one plane, 32 bits per pixel, exact sizes and
// offsets. Fails with "Icon image is not valid" for no entries or an entry
// that breaks these rules, before anything is encoded.
std::vector<std::uint8_t> WriteIconSet(std::span<const Picture> entries);

// A pointer's hot pixel, from the image's top-left corner.
struct Hotspot {
  int x = 0;
  int y = 0;
  friend bool operator==(const Hotspot&, const Hotspot&) = default;
};

// The same entries as a cursor (.cur): directory type 2, and in each entry
// the hotspot, hotspots[i] for entries[i], in place of planes and depth.
// Fails as WriteIconSet does, and for a hotspot outside its image or a
// count that differs from the entries'.
std::vector<std::uint8_t> WriteCursorSet(std::span<const Picture> entries, std::span<const Hotspot> hotspots);

// A kBgra32 picture as a PNG file: 8-bit RGBA, colour type 6, not
// interlaced, pixels with alpha 0 written as 0, 0, 0, 0. The set's PNG
// entry; apart so that its cost can be measured on its own.
std::vector<std::uint8_t> EncodePngEntry(const Picture& picture);

}  // namespace mefa
