// JPEG conversions through the shared command: a 256 × 256 colour picture
// converted whole, the decoder's share of that, and a 4000 × 3000 one
// refused from its header alone, through the command, from a file source
// and from memory. The refusal should stay under 50 µs in process.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "convert/convert_picture.h"
#include "core/byte_source.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "formats/jpeg.h"
#include "support/jpeg_builder.h"

namespace {

using mefa::bench::BenchDir;
using mefa::bench::ConvertFile;

std::vector<std::uint8_t> MakePhoto(int width, int height, bool progressive = false) {
  return mefa::test::MakeJpeg(width, height, mefa::test::GradientRgb(width, height),
                              {.quality = 90, .progressive = progressive});
}

// Made once for every benchmark that needs it: a real, whole file.
const std::vector<std::uint8_t>& Big() {
  static const std::vector<std::uint8_t> jpeg = MakePhoto(4000, 3000);
  return jpeg;
}

const std::string& BigPath() {
  static const std::string path = BenchDir().Write("big.jpg", Big());
  return path;
}

void BM_Convert256x256Jpeg(benchmark::State& state) {
  static const std::string path = BenchDir().Write("photo.jpg", MakePhoto(256, 256));
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256Jpeg)->Unit(benchmark::kMicrosecond);

void BM_Convert256x256ProgressiveJpeg(benchmark::State& state) {
  static const std::string path = BenchDir().Write("progressive.jpg", MakePhoto(256, 256, true));
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256ProgressiveJpeg)->Unit(benchmark::kMicrosecond);

// The decoder's share of a conversion: decoding from memory.
void BM_Decode256x256Jpeg(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = MakePhoto(256, 256);
  for (auto _ : state) {
    mefa::MemorySource source(jpeg);
    mefa::Picture picture = mefa::DecodeJpeg(source, mefa::kIconPictureLimits);
    benchmark::DoNotOptimize(picture.Bytes().data());
  }
}
BENCHMARK(BM_Decode256x256Jpeg)->Unit(benchmark::kMicrosecond);

void BM_Refuse4000x3000Jpeg(benchmark::State& state) {
  ConvertFile(state, BigPath(), mefa::ConversionResult::kRefused);
}
BENCHMARK(BM_Refuse4000x3000Jpeg)->Unit(benchmark::kMicrosecond);

// The refusal inside the decoder, with the open of the file counted.
void BM_Refuse4000x3000JpegFromFileSource(benchmark::State& state) {
  const std::string& path = BigPath();
  for (auto _ : state) {
    mefa::FileSource source(path);
    try {
      (void)mefa::DecodeJpeg(source, mefa::kIconPictureLimits);
      state.SkipWithError("not refused");
    } catch (const mefa::PictureTooLarge& refusal) {
      benchmark::DoNotOptimize(refusal.Size());
    }
  }
}
BENCHMARK(BM_Refuse4000x3000JpegFromFileSource)->Unit(benchmark::kMicrosecond);

void BM_Refuse4000x3000JpegFromMemory(benchmark::State& state) {
  const std::vector<std::uint8_t>& jpeg = Big();
  for (auto _ : state) {
    mefa::MemorySource source(jpeg);
    try {
      (void)mefa::DecodeJpeg(source, mefa::kIconPictureLimits);
      state.SkipWithError("not refused");
    } catch (const mefa::PictureTooLarge& refusal) {
      benchmark::DoNotOptimize(refusal.Size());
    }
  }
}
BENCHMARK(BM_Refuse4000x3000JpegFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
