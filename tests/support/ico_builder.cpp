#include "support/ico_builder.h"

#include "core/byte_source.h"
#include "support/png_builder.h"

namespace mefa::test {

std::vector<std::uint8_t> OverlappingEntriesIcon() {
  constexpr std::size_t kCount = 0xFFFF;
  PngRecipe recipe;
  recipe.width = 300;
  recipe.height = 300;
  recipe.colour_type = kPngGrey;
  recipe.bit_depth = 16;
  const std::vector<std::uint8_t> png = BuildPng(recipe);
  std::vector<std::uint8_t> file;
  PutU16(file, 0);
  PutU16(file, 1);
  PutU16(file, static_cast<std::uint16_t>(kCount));
  const auto data_at = static_cast<std::uint32_t>(6 + 16 * kCount);  // all on the same data
  for (std::size_t i = 0; i < kCount; ++i) {
    PutU32(file, 0);            // 256 × 256, no palette
    PutU16(file, 2);            // planes
    PutU16(file, 0);            // bits per pixel
    PutU32(file, 0x7FFFFFFF);   // past the end
    PutU32(file, data_at);
  }
  file.insert(file.end(), png.begin(), png.end());
  return file;
}

namespace {

void PutU32BigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutElementHeader(std::vector<std::uint8_t>& out, const char (&type)[5], std::uint32_t length) {
  out.insert(out.end(), type, type + 4);
  PutU32BigEndian(out, length);
}

}  // namespace

std::vector<std::uint8_t> TinyElementsIcns(std::size_t bytes, bool table) {
  constexpr std::uint32_t kElement = 8;
  std::vector<std::uint8_t> file;
  file.reserve(bytes);
  PutElementHeader(file, "icns", static_cast<std::uint32_t>(bytes));
  // Header, then n elements of 8 bytes; a table naming them takes 8 + 8 n.
  const std::size_t named = table ? (bytes - 16) / 16 : 0;
  if (table) {
    PutElementHeader(file, "TOC ", static_cast<std::uint32_t>(kElement + kElement * named));
    for (std::size_t i = 0; i < named; ++i) PutElementHeader(file, "abcd", kElement);
  }
  while (file.size() < bytes) PutElementHeader(file, "abcd", kElement);
  return file;
}

}  // namespace mefa::test
