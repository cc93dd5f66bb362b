// BMP conversions through the shared command, and the early refusal of an
// oversized picture.
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "support/bmp_builder.h"
#include "convert/convert_picture.h"

namespace {

using mefa::bench::BenchDir;
using mefa::bench::ConvertFile;

// The path is static because the benchmark library may call this function several times: the file
// is built and written once, before ConvertFile first runs.
void BM_Convert256x256Bmp24(benchmark::State& state) {
  static const std::string path = BenchDir().Write("b24.bmp", mefa::test::SolidBmp(256, 256, 24, 0x336699));
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256Bmp24)->Unit(benchmark::kMicrosecond);

// At 4 bytes a pixel the pixel data is 262,144 bytes, against 196,608 for the 24-bit picture of
// the same size.
void BM_Convert256x256Bmp32(benchmark::State& state) {
  static const std::string path = BenchDir().Write("b32.bmp", mefa::test::SolidBmp(256, 256, 32, 0x336699));
  ConvertFile(state, path, mefa::ConversionResult::kConverted);
}
BENCHMARK(BM_Convert256x256Bmp32)->Unit(benchmark::kMicrosecond);

// The pixels alone take 4000 × 3000 × 3 = 36,000,000 bytes on disk, and the expected result is a
// refusal.
void BM_Refuse4000x3000Bmp(benchmark::State& state) {
  static const std::string path = BenchDir().Write("big.bmp", mefa::test::SolidBmp(4000, 3000, 24, 0x336699));
  ConvertFile(state, path, mefa::ConversionResult::kRefused);
}
BENCHMARK(BM_Refuse4000x3000Bmp)->Unit(benchmark::kMicrosecond);

}  // namespace
