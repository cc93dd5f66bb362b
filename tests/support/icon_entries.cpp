/*
 * Reads icon files back into pictures, sides or raw bytes that tests can compare. IconEntries
 * walks the .ico directory by hand, while EntrySides and StoredEntries rely on ListIco, and
 * IcnsElements on ListIcns. PNG data goes through DecodeGifOrPng with the icon set limits.
 * Mismatches are reported as gtest expectations, which let the function carry on. Results kept in
 * a map hold one item per key, so a later entry of the same side replaces an earlier one.
 */
#include "support/icon_entries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "core/limits.h"
#include "formats/gif_or_png.h"
#include "icon/icns_argb.h"
#include "icon/icns_listing.h"
#include "icon/ico_listing.h"

namespace mefa::test {
namespace {

// Reads a little-endian value; at() throws when the four bytes run past the end. The top byte is
// widened first so that its shift cannot overflow an int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

}  // namespace

std::map<int, Picture> IconEntries(const std::vector<std::uint8_t>& ico) {
  std::map<int, Picture> entries;
  const int count = ico.at(4) | ico.at(5) << 8;
  for (int i = 0; i < count; ++i) {
    const std::size_t dir = 6 + 16 * static_cast<std::size_t>(i);
    // The width field is one byte, so 256 is stored as 0.
    const int side = ico.at(dir) == 0 ? 256 : ico.at(dir);
    const std::uint32_t bytes = Le32(ico, dir + 8);
    const std::uint32_t offset = Le32(ico, dir + 12);
    EXPECT_LE(std::uint64_t{offset} + bytes, ico.size());
    // 0x89 opens the PNG signature, whereas a bitmap entry opens with its header size, 40.
    if (ico.at(offset) == 0x89) {
      MemorySource source({ico.data() + offset, bytes});
      entries[side] = DecodeGifOrPng(source, kIconSetLimits);
      continue;
    }
    // The low half of this word is the bitmap header's bit count.
    EXPECT_EQ(Le32(ico, offset + 14) & 0xffff, 32u) << "side " << side;
    Picture picture(side, side, PixelLayout::kBgra32);
    // Pixels are taken to follow a 40-byte header directly. For side 16, picture row 0 is read
    // from offset + 40 + 15 * 64, which is offset + 1000.
    const std::size_t pixels = offset + 40;
    for (int y = 0; y < side; ++y) {
      // Bitmap rows run bottom up.
      std::memcpy(picture.Row(y).data(), ico.data() + pixels + static_cast<std::size_t>(side - 1 - y) * side * 4,
                  static_cast<std::size_t>(side) * 4);
    }
    entries[side] = std::move(picture);
  }
  return entries;
}

std::map<std::string, Picture> IcnsElements(const std::vector<std::uint8_t>& icns) {
  MemorySource file(icns);
  const IcnsListing listing = ListIcns(file);
  std::map<std::string, Picture> elements;
  for (const IcnsListingElement& element : listing.elements) {
    const std::span<const std::uint8_t> data(icns.data() + element.offset, element.bytes);
    if (element.kind == "PNG") {
      MemorySource png(data);
      elements[element.type] = DecodeGifOrPng(png, kIconSetLimits);
    } else if (element.kind == "ARGB") {
      // The side to decode comes from known, so an element without it fails the test and is left
      // out of the result.
      EXPECT_NE(element.known, nullptr) << element.type;
      if (element.known != nullptr) elements[element.type] = DecodeIcnsArgb(data, element.known->side);
    }
  }
  return elements;
}

// Pictures of different sizes fail the test, and then only the area they share is compared.
int LargestDifference(const Picture& a, const Picture& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  int largest = 0;
  for (int y = 0; y < std::min(a.Height(), b.Height()); ++y) {
    for (std::size_t x = 0; x < std::min(a.Row(y).size(), b.Row(y).size()); ++x) {
      largest = std::max(largest, std::abs(int{a.Row(y)[x]} - int{b.Row(y)[x]}));
    }
  }
  return largest;
}

std::vector<int> EntrySides(const std::vector<std::uint8_t>& ico) {
  std::vector<int> sides;
  for (const IcoListingEntry& entry : ListIco(ico).entries) sides.push_back(static_cast<int>(entry.width));
  return sides;
}

std::map<std::int64_t, std::vector<std::uint8_t>> StoredEntries(const std::vector<std::uint8_t>& ico) {
  std::map<std::int64_t, std::vector<std::uint8_t>> stored;
  const IcoListing listing = ListIco(ico);
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const IcoListingEntry& entry = listing.entries[i];
    // The index i serves both the listing and the directory, so the two must be in the same order.
    const auto directory = ico.begin() + 6 + 16 * static_cast<std::ptrdiff_t>(i);
    // The offset fills the last 4 of the record's 16 bytes and moves when another entry changes
    // length, so only the first 12 are kept.
    std::vector<std::uint8_t> bytes(directory, directory + 12);
    bytes.insert(bytes.end(), ico.begin() + entry.offset, ico.begin() + entry.offset + entry.bytes);
    stored[entry.width] = std::move(bytes);
  }
  return stored;
}

}  // namespace mefa::test
