// Benchmark entry point: the same process settings as the programs.
#include <benchmark/benchmark.h>

#include "core/allocator_tuning.h"

int main(int argc, char** argv) {
  mefa::TuneAllocatorForPictures();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
