// JPEG conversions through the shared command: a 256 × 256 colour picture
// converted whole, and a 4000 × 3000 one refused from its header alone.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "imaging/jpeg_image.h"
#include "imaging/streams.h"
#include "support/jpeg_builder.h"
#include "convert/convert_picture.h"

namespace {

using mefa::bench::BenchDir;
using mefa::bench::ConvertFile;

std::string WriteJpeg(const std::string& name, int width, int height) {
  return BenchDir().Write(name, mefa::test::MakeJpeg(width, height, mefa::test::GradientRgb(width, height),
                                                     {.quality = 90}));
}

void BM_Convert256x256Jpeg(benchmark::State& state) {
  static const std::string path = WriteJpeg("photo.jpg", 256, 256);
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256Jpeg)->Unit(benchmark::kMicrosecond);

void BM_Convert256x256ProgressiveJpeg(benchmark::State& state) {
  static const std::string path = BenchDir().Write(
      "progressive.jpg",
      mefa::test::MakeJpeg(256, 256, mefa::test::GradientRgb(256, 256), {.quality = 90, .progressive = true}));
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256ProgressiveJpeg)->Unit(benchmark::kMicrosecond);

// The loader's share of a conversion: load and decode from memory.
void BM_Decode256x256Jpeg(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg =
      mefa::test::MakeJpeg(256, 256, mefa::test::GradientRgb(256, 256), {.quality = 90});
  for (auto _ : state) {
    mefa::TJPEGImage picture;
    mefa::TBytesStream stream(jpeg);
    picture.LoadFromStream(stream);
    mefa::TBitmap bitmap;
    bitmap.Assign(picture);
    benchmark::DoNotOptimize(bitmap.Handle());
  }
}
BENCHMARK(BM_Decode256x256Jpeg)->Unit(benchmark::kMicrosecond);

void BM_Refuse4000x3000Jpeg(benchmark::State& state) {
  static const std::string path = WriteJpeg("big.jpg", 4000, 3000);
  ConvertFile(state, path, mefa::ConversionResult::kRefused);
}
BENCHMARK(BM_Refuse4000x3000Jpeg)->Unit(benchmark::kMicrosecond);

}  // namespace
