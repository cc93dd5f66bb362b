// What the conversion benchmarks share: one temporary folder for their
// pictures, and a loop that runs the command on a file.
#pragma once

#include <string>

#include <benchmark/benchmark.h>

#include "support/temp_dir.h"
#include "convert/convert_picture.h"

namespace mefa::bench {

inline const test::TempDir& BenchDir() {
  static const test::TempDir dir;
  return dir;
}

inline void ConvertFile(benchmark::State& state, const std::string& path, ConversionResult expected) {
  const StatusSink ignore = [](const std::string&) {};
  for (auto _ : state) {
    if (ConvertPicture(path, ignore) != expected) state.SkipWithError("unexpected result");
  }
}

}  // namespace mefa::bench
