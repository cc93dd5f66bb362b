// Fitting pictures into every size of the windows set, largest first as
// the set writer asks: a large RGBA picture, one already at the largest
// size (also decoded from PNG, the in-process set path less the writing),
// and a camera-sized 24-bit picture.
#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/gif_or_png.h"
#include "scale/fit_square.h"
#include "support/png_builder.h"

namespace {

// What icon sets take: up to 16384 a side, 64 megapixels.
constexpr mefa::PictureLimits kSetPictureLimits{16384, 64LL * 1024 * 1024};
constexpr std::array<int, 9> kWindowsSizes = {256, 96, 64, 48, 40, 32, 24, 20, 16};

mefa::Picture DecodePng(const std::vector<std::uint8_t>& file) {
  mefa::MemorySource source(file);
  return mefa::DecodeGifOrPng(source, kSetPictureLimits);
}

void FitAll(const mefa::Picture& picture) {
  mefa::SquareFitter fitter(picture);
  for (const int size : kWindowsSizes) {
    const mefa::Picture square = fitter.Fit(size);
    benchmark::DoNotOptimize(square.Bytes().data());
  }
}

void BM_Fit1024x1024RgbaToWindowsSizes(benchmark::State& state) {
  static const mefa::Picture picture = DecodePng(mefa::test::PatternRgbaPng(1024, 1024));
  for (auto _ : state) FitAll(picture);
}
BENCHMARK(BM_Fit1024x1024RgbaToWindowsSizes)->Unit(benchmark::kMillisecond);

void BM_Fit256x256RgbaToWindowsSizes(benchmark::State& state) {
  static const mefa::Picture picture = DecodePng(mefa::test::PatternRgbaPng(256, 256));
  for (auto _ : state) FitAll(picture);
}
BENCHMARK(BM_Fit256x256RgbaToWindowsSizes)->Unit(benchmark::kMillisecond);

void BM_Decode256x256PngAndFitWindowsSizes(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = mefa::test::PatternRgbaPng(256, 256);
  for (auto _ : state) FitAll(DecodePng(file));
}
BENCHMARK(BM_Decode256x256PngAndFitWindowsSizes)->Unit(benchmark::kMillisecond);

// As a JPEG decodes: 24-bit, 4000 × 3000.
void BM_Fit4000x3000Bgr24ToWindowsSizes(benchmark::State& state) {
  static const mefa::Picture picture = [] {
    mefa::Picture made(4000, 3000, mefa::PixelLayout::kBgr24, false);
    for (int y = 0; y < made.Height(); ++y) {
      auto row = made.Row(y);
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y) * 3);
    }
    return made;
  }();
  for (auto _ : state) FitAll(picture);
}
BENCHMARK(BM_Fit4000x3000Bgr24ToWindowsSizes)->Unit(benchmark::kMillisecond);

// One size from a fresh fitter, to see where the set's time goes.
void BM_Fit1024x1024RgbaToOneSize(benchmark::State& state) {
  static const mefa::Picture picture = DecodePng(mefa::test::PatternRgbaPng(1024, 1024));
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    mefa::SquareFitter fitter(picture);
    const mefa::Picture square = fitter.Fit(size);
    benchmark::DoNotOptimize(square.Bytes().data());
  }
}
BENCHMARK(BM_Fit1024x1024RgbaToOneSize)->Arg(256)->Arg(96)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
