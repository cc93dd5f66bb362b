// GIF and PNG conversions through the shared command, and the early
// refusal of an oversized PNG from its header alone; then the decoders
// alone (from memory) and the icon writing alone, to tell their shares.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "formats/gif_or_png.h"
#include "icon/ico_writer.h"
#include "support/gif_builder.h"
#include "support/png_builder.h"
#include "convert/convert_picture.h"

namespace {

using mefa::bench::BenchDir;
using mefa::bench::ConvertFile;

void BM_Convert256x256RgbaPng(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count. The
  // static path is made on the first call alone, so the PNG is built and written once, before the
  // timed loop. The file name must be unique among all that share BenchDir, or one benchmark would
  // overwrite another's picture.
  static const std::string path = BenchDir().Write("rgba.png", mefa::test::PatternRgbaPng(256, 256));
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256RgbaPng)->Unit(benchmark::kMicrosecond);

void BM_Convert256x256Gif(benchmark::State& state) {
  static const std::string path = BenchDir().Write("pattern.gif", mefa::test::PatternGif(256, 256));
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256Gif)->Unit(benchmark::kMicrosecond);

void BM_Refuse1000x800Png(benchmark::State& state) {
  static const std::string path = BenchDir().Write("large.png", mefa::test::PatternRgbaPng(1000, 800));
  // ConvertFile marks the run as failed on any other result, so a limit raised past 1000 × 800
  // shows as an error, not as a slower timing.
  ConvertFile(state, path, mefa::ConversionResult::kRefused);
}
BENCHMARK(BM_Refuse1000x800Png)->Unit(benchmark::kMicrosecond);

void DecodeFromMemory(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  for (auto _ : state) {
    // Each iteration gets its own source, so no decode depends on what the last one left in it.
    // The picture is also freed inside the loop, and that time counts as decoding.
    mefa::MemorySource source(file);
    const mefa::Picture picture = mefa::DecodeGifOrPng(source, mefa::kIconPictureLimits);
    benchmark::DoNotOptimize(picture.Bytes().data());
  }
}

void BM_Decode256x256RgbaPng(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = mefa::test::PatternRgbaPng(256, 256);
  DecodeFromMemory(state, file);
}
BENCHMARK(BM_Decode256x256RgbaPng)->Unit(benchmark::kMicrosecond);

void BM_Decode256x256Gif(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = mefa::test::PatternGif(256, 256);
  DecodeFromMemory(state, file);
}
BENCHMARK(BM_Decode256x256Gif)->Unit(benchmark::kMicrosecond);

void BM_WriteIco256x256RgbaPng(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = mefa::test::PatternRgbaPng(256, 256);
  mefa::MemorySource source(file);
  // Decoded before the loop, so the timings hold WriteIco alone; the one const picture serves all
  // iterations.
  const mefa::Picture picture = mefa::DecodeGifOrPng(source, mefa::kIconPictureLimits);
  for (auto _ : state) {
    const std::vector<std::uint8_t> ico = mefa::WriteIco(picture);
    benchmark::DoNotOptimize(ico.data());
  }
}
BENCHMARK(BM_WriteIco256x256RgbaPng)->Unit(benchmark::kMicrosecond);

}  // namespace
