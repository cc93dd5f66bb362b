// Writes the pictures bench/worst_cases.sh converts: for each format the
// costliest files within the limits we can build, each beside an ordinary
// picture of the same size. Usage: make_worst_cases FOLDER
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_source.h"
#include "core/picture.h"
#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/ico_builder.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace test = mefa::test;

// The largest picture sets take with the longer side at 16384.
constexpr int kWide = 16384;
constexpr int kTall = 3906;
constexpr std::uint32_t kSquare = 8000;  // 64 megapixels

std::string folder;

void Write(const std::string& name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%-32s %10zu bytes\n", name.c_str(), bytes.size());
}

// head, then zeros that take no disk up to `size` - tail, then tail.
void WriteSparse(const std::string& name, const Bytes& head, std::uint64_t size, const Bytes& tail) {
  const std::string path = folder + "/" + name;
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  }
  if (truncate(path.c_str(), static_cast<off_t>(size - tail.size())) != 0) std::perror("truncate");
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  std::printf("%-32s %10llu bytes (sparse)\n", name.c_str(), static_cast<unsigned long long>(size));
}

// ------------------------------------------------------------------ JPEG

// The last scan repeated until the file has `scans` scans.
Bytes UpToScans(const Bytes& progressive, std::size_t scans) {
  const std::size_t own = test::ScanOffsets(progressive).size();
  return test::WithLastScanRepeated(progressive, scans > own ? scans - own : 0);
}

// Samples with detail everywhere, so refinement scans carry bits.
Bytes Detailed(int width, int height, int channels) {
  Bytes samples;
  samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) samples.push_back(static_cast<std::uint8_t>(((x >> 1) ^ (y >> 1)) * (5 + 2 * c)));
    }
  }
  return samples;
}

Bytes Smooth(int width, int height, int channels) {
  Bytes samples;
  samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) samples.push_back(static_cast<std::uint8_t>((x / 64 + y / 16 + 40 * c) & 0xFF));
    }
  }
  return samples;
}

// The frame header's size fields set to another size.
Bytes WithJpegSize(Bytes jpeg, long frame, int width, int height) {
  const std::size_t at = static_cast<std::size_t>(frame);
  jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[at + 6] = static_cast<std::uint8_t>(height);
  jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[at + 8] = static_cast<std::uint8_t>(width);
  return jpeg;
}

void WriteJpegs() {
  using test::JpegCoding;
  {
    const Bytes grey = Smooth(kWide, kTall, 1);
    Write("peer-grey.jpg", test::MakeJpeg(kWide, kTall, grey, {.coding = JpegCoding::kGrey, .quality = 90}));
    // The review's file: a thousand full refinement scans of the grey picture.
    const Bytes progressive =
        test::MakeJpeg(kWide, kTall, grey, {.coding = JpegCoding::kGrey, .quality = 90, .progressive = true});
    Write("prog-1000-scans.jpg", UpToScans(progressive, 1000));
  }
  {
    const Bytes colour = Detailed(kWide, kTall, 3);
    Write("peer-colour.jpg", test::MakeJpeg(kWide, kTall, colour, {.quality = 90}));
    // Full refinement scans of detail, each with correction bits for most
    // coefficients: as many as the work budget lets through, and more.
    const Bytes progressive = test::MakeJpeg(kWide, kTall, colour, {.quality = 90, .progressive = true});
    Write("prog-dense-15.jpg", UpToScans(progressive, 15));
    Write("prog-dense-25.jpg", UpToScans(progressive, 25));
  }
  {
    const Bytes ink = Detailed(kWide, kTall, 4);
    Write("cmyk.jpg", test::MakeJpeg(kWide, kTall, ink, {.coding = JpegCoding::kCmyk, .quality = 90}));
    Write("ycck.jpg", test::MakeJpeg(kWide, kTall, ink, {.coding = JpegCoding::kYcck, .quality = 90, .subsample = false}));
  }
  {
    const Bytes small = test::MakeJpeg(64, 64, Detailed(64, 64, 4),
                                       {.coding = JpegCoding::kAdobeCmyk, .progressive = true});
    Write("cmyk-prog-header.jpg", WithJpegSize(small, test::FindMarker(small, 0xC2), kWide, kTall));
  }
  // One-image mode: a megabyte of full refinement scans on a 256 square.
  {
    Write("peer-256.jpg", test::MakeJpeg(256, 256, Detailed(256, 256, 3), {.quality = 90}));
    const Bytes progressive = test::MakeJpeg(256, 256, Detailed(256, 256, 3), {.quality = 90, .progressive = true});
    Bytes most = progressive;
    for (std::size_t scans = test::ScanOffsets(progressive).size() + 1; scans <= 1000; ++scans) {
      Bytes more = UpToScans(progressive, scans);
      if (more.size() > 1'000'000) break;
      most = std::move(more);
    }
    Write("prog-256-1mb.jpg", most);
  }
}

// ------------------------------------------------------------------- PNG

Bytes SquarePng(std::uint32_t side, std::uint8_t colour_type, std::uint8_t depth, bool interlaced, Bytes pixels) {
  test::PngRecipe recipe;
  recipe.width = side;
  recipe.height = side;
  recipe.colour_type = colour_type;
  recipe.bit_depth = depth;
  recipe.interlaced = interlaced;
  recipe.pixels = std::move(pixels);
  return test::BuildPng(recipe);
}

Bytes SolidPng(std::uint32_t side, std::uint8_t colour_type, std::uint8_t depth, bool interlaced) {
  const std::size_t channels = colour_type == test::kPngRgba ? 4 : colour_type == test::kPngGreyAlpha ? 2 : 1;
  return SquarePng(side, colour_type, depth, interlaced, Bytes(std::size_t{side} * side * channels * depth / 8, 0x7F));
}

void WritePngs() {
  Write("peer-rgba8.png", SolidPng(kSquare, test::kPngRgba, 8, false));
  Write("grey16.png", SolidPng(kSquare, test::kPngGrey, 16, false));
  Write("rgba16.png", SolidPng(kSquare, test::kPngRgba, 16, false));
  Write("rgba16-interlaced.png", SolidPng(kSquare, test::kPngRgba, 16, true));
  Write("rgba8-interlaced.png", SolidPng(kSquare, test::kPngRgba, 8, true));
  Write("peer-256.png", test::PatternRgbaPng(256, 256));
  Write("rgba16-256-interlaced.png", SquarePng(256, test::kPngRgba, 16, true, Detailed(256 * 8, 256, 1)));
}

// ------------------------------------------------------------------- GIF

void WriteGifs() {
  Write("peer-pattern.gif", test::PatternGif(kWide, kTall));
  // One colour everywhere: the longest LZW strings, interlaced.
  test::GifRecipe recipe;
  recipe.screen_width = kWide;
  recipe.screen_height = kTall;
  recipe.global_colours = {0x336699, 0xFFFFFF};
  recipe.frames.push_back({0, 0, kWide, kTall, true, {}, Bytes(std::size_t{kWide} * kTall, 0), 1});
  Write("one-colour-interlaced.gif", test::BuildGif(recipe));
}

// ------------------------------------------------------------------- BMP

void WriteBmps() {
  // 24-bit rows of a sparse file, and 32-bit bit-fields with alpha (each
  // pixel scaled channel by channel): 64 megapixels at the file limit.
  const auto sparse_bmp = [](const std::string& name, test::BmpRecipe recipe) {
    recipe.fill_pixels = false;
    const Bytes head = test::BuildBmp(recipe);
    const std::uint64_t rows = mefa::PaddedRowBytes(static_cast<std::uint64_t>(recipe.width), recipe.bit_count) *
                               static_cast<std::uint64_t>(recipe.height < 0 ? -recipe.height : recipe.height);
    WriteSparse(name, head, head.size() + rows, {});
  };
  test::BmpRecipe rgb;
  rgb.width = kWide;
  rgb.height = kTall;
  rgb.bit_count = 24;
  sparse_bmp("peer-24.bmp", rgb);
  test::BmpRecipe fields = rgb;
  fields.bit_count = 32;
  fields.compression = test::BI_BITFIELDS;
  fields.header_size = 124;
  fields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  sparse_bmp("bitfields-32.bmp", fields);

  // 256 MiB whose info header claims nearly all of it; a 4 x 4 picture after.
  test::BmpRecipe small;
  small.width = 4;
  small.height = 4;
  const Bytes tiny = test::BuildBmp(small);
  Write("peer-4x4.bmp", tiny);
  constexpr std::uint64_t kFile = 256ull << 20;
  const std::size_t pixels = tiny.size() - 54;
  const std::uint32_t claimed = static_cast<std::uint32_t>(kFile - 14 - pixels);
  Bytes head(tiny.begin(), tiny.begin() + 54);
  for (int i = 0; i < 4; ++i) head[14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (8 * i));
  WriteSparse("huge-header.bmp", head, kFile, Bytes(tiny.begin() + 54, tiny.end()));
}

// ------------------------------------------------------------- ICO, ICNS

void WriteIcons() {
  Write("overlapping-65535.ico", test::OverlappingEntriesIcon());
  // The largest file a listing reads, in 8-byte elements.
  Write("tiny-elements.icns", test::TinyElementsIcns(64u << 20, false));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_worst_cases FOLDER\n");
    return 2;
  }
  folder = argv[1];
  WriteBmps();
  WriteIcons();
  WritePngs();
  WriteGifs();
  WriteJpegs();
  return 0;
}
