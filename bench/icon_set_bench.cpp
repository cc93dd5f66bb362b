// Writing an icon set from pictures already fitted: the PNG entry's encode
// alone on four kinds of 256 × 256 picture, the whole windows set, and
// listing it back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/icon_set.h"
#include "core/byte_source.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/gif_or_png.h"
#include "scale/fit_square.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"
#include "support/png_builder.h"
#include "support/square_pictures.h"
#include "support/temp_dir.h"

namespace {

using mefa::Picture;
using mefa::PixelLayout;

// A shaded disc with a soft edge on transparency: what a fitted logo
// looks like.
Picture Disc() {
  Picture picture(256, 256, PixelLayout::kBgra32);
  for (int y = 0; y < 256; ++y) {
    std::uint8_t* p = picture.Row(y).data();
    for (int x = 0; x < 256; ++x, p += 4) {
      const double coverage = std::clamp(110.0 - std::hypot(x - 127.5, y - 127.5), 0.0, 1.0);
      p[3] = static_cast<std::uint8_t>(coverage * 255 + 0.5);
      if (p[3] == 0) continue;
      p[0] = static_cast<std::uint8_t>(128 + 40 * std::sin(x * 0.05) * std::cos(y * 0.07));
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x);
    }
  }
  return picture;
}

// Opaque noise: nothing for deflate to find, the slowest case.
Picture Noise() {
  Picture picture(256, 256, PixelLayout::kBgra32);
  std::uint32_t state = 1;
  for (std::uint8_t& byte : picture.Bytes()) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) picture.Row(y)[4 * x + 3] = 255;
  }
  return picture;
}

void EncodePng(benchmark::State& state, const Picture& picture) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> png = mefa::EncodePngEntry(picture);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

// The picture of the conversion benchmarks' 256 × 256 PNG, which a set
// keeps unchanged as its 256 entry: smooth ramps, alpha ramps.
void BM_EncodePngEntryRamps(benchmark::State& state) {
  static const Picture picture = [] {
    const std::vector<std::uint8_t> file = mefa::test::PatternRgbaPng(256, 256);
    mefa::MemorySource source(file);
    return mefa::DecodeGifOrPng(source, mefa::kIconPictureLimits);
  }();
  EncodePng(state, picture);
}
BENCHMARK(BM_EncodePngEntryRamps)->Unit(benchmark::kMicrosecond);

// Busy colours, a third fully transparent.
void BM_EncodePngEntryPatterned(benchmark::State& state) {
  static const Picture picture = mefa::test::PatternedSquare(256);
  EncodePng(state, picture);
}
BENCHMARK(BM_EncodePngEntryPatterned)->Unit(benchmark::kMicrosecond);

void BM_EncodePngEntryDisc(benchmark::State& state) {
  static const Picture picture = Disc();
  EncodePng(state, picture);
}
BENCHMARK(BM_EncodePngEntryDisc)->Unit(benchmark::kMicrosecond);

void BM_EncodePngEntryNoise(benchmark::State& state) {
  static const Picture picture = Noise();
  EncodePng(state, picture);
}
BENCHMARK(BM_EncodePngEntryNoise)->Unit(benchmark::kMicrosecond);

const std::vector<int> kWindowsSides = {16, 20, 24, 32, 40, 48, 64, 96, 256};

void BM_WriteWindowsSet(benchmark::State& state) {
  static const std::vector<Picture> pictures = mefa::test::PatternedSquares(kWindowsSides);
  for (auto _ : state) {
    const std::vector<std::uint8_t> file = mefa::WriteIconSet(pictures);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(BM_WriteWindowsSet)->Unit(benchmark::kMicrosecond);

void BM_ListWindowsSet(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = mefa::WriteIconSet(mefa::test::PatternedSquares(kWindowsSides));
  for (auto _ : state) {
    const mefa::IcoListing listing = mefa::ListIco(file);
    benchmark::DoNotOptimize(mefa::ListingLines(listing).data());
  }
}
BENCHMARK(BM_ListWindowsSet)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace mefa {
namespace {

// The whole set path in process for a 256 x 256 PNG file: read and decode,
// fit into the nine windows sizes, write the set; then the same with the
// safe save into a folder (its disk syncs included).
const std::string& SetSourceFile() {
  static const test::TempDir dir;
  static const std::string path = dir.Write("logo.png", test::PatternRgbaPng(256, 256));
  return path;
}

void BM_WindowsSetFrom256PngFile(benchmark::State& state) {
  const std::vector<int> sizes{256, 96, 64, 48, 40, 32, 24, 20, 16};
  for (auto _ : state) {
    FileSource source(SetSourceFile());
    const Picture picture = DecodeGifOrPng(source, kIconSetLimits);
    SquareFitter fitter(picture);
    std::vector<Picture> entries;
    for (const int size : sizes) entries.push_back(fitter.Fit(size));
    benchmark::DoNotOptimize(WriteIconSet(entries));
  }
}
BENCHMARK(BM_WindowsSetFrom256PngFile)->Unit(benchmark::kMillisecond);

void BM_WindowsSetFrom256PngFileSaved(benchmark::State& state) {
  const IconSetRequest request{{16, 20, 24, 32, 40, 48, 64, 96, 256}, false};
  for (auto _ : state) {
    ConvertToIconSet(SetSourceFile(), request, [](const std::string&) {});
  }
}
BENCHMARK(BM_WindowsSetFrom256PngFileSaved)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mefa
