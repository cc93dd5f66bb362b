#include "support/ico_builder.h"

#include "core/byte_source.h"
#include "icon/icns_layout.h"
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

// The side the data's own header gives: a PNG's IHDR or a bitmap's width.
std::uint32_t DataSide(const std::vector<std::uint8_t>& data) {
  const ByteReader reader(data);
  if (data.size() >= 24 && data[0] == 0x89 && data[1] == 'P') return reader.U32BigEndian(16);
  return reader.U32(4);
}

void PutElementHeader(std::vector<std::uint8_t>& out, const char (&type)[5], std::uint32_t length) {
  out.insert(out.end(), type, type + 4);
  PutU32BigEndian(out, length);
}

}  // namespace

std::vector<std::uint8_t> SharedDataIcon(const std::vector<SharedData>& runs) {
  std::size_t count = 0;
  for (const SharedData& run : runs) count += run.entries;
  std::vector<std::uint8_t> file;
  PutU16(file, 0);
  PutU16(file, 1);
  PutU16(file, static_cast<std::uint16_t>(count));
  auto data_at = static_cast<std::uint32_t>(6 + 16 * count);
  for (const SharedData& run : runs) {
    const std::uint32_t side = DataSide(run.data);
    for (std::size_t i = 0; i < run.entries; ++i) {
      const auto stored = static_cast<std::uint8_t>(side >= 256 ? 0 : side);
      file.push_back(stored);
      file.push_back(stored);
      PutU16(file, 0);   // no palette, reserved
      PutU16(file, 1);   // planes
      PutU16(file, 32);  // bits per pixel
      PutU32(file, static_cast<std::uint32_t>(run.data.size()));
      PutU32(file, data_at);
    }
    data_at += static_cast<std::uint32_t>(run.data.size());
  }
  for (const SharedData& run : runs) file.insert(file.end(), run.data.begin(), run.data.end());
  return file;
}

std::vector<std::uint8_t> IcoBitmap(int side) {
  const auto rows = static_cast<std::size_t>(side);
  const std::size_t mask_row = (rows + 31) / 32 * 4;
  std::vector<std::uint8_t> data;
  PutU32(data, 40);
  PutU32(data, static_cast<std::uint32_t>(side));
  PutU32(data, static_cast<std::uint32_t>(2 * side));  // the mask's rows too
  PutU16(data, 1);
  PutU16(data, 32);
  data.resize(40 + rows * rows * 4 + rows * mask_row, 0);
  return data;
}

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
