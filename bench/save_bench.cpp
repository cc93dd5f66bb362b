// What the disk syncs cost a save: the same save of an icon's bytes with
// and without them, side by side in one run. fsync waits on the disk, not
// the processor, so the times are wall-clock. The folder must be on a real
// disk (a tmpfs makes fsync free): MEFA_SAVE_BENCH_DIR, else the current
// folder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "save/replace_file_seam.h"

namespace {

namespace fs = std::filesystem;
using mefa::detail::Durability;

fs::path BenchFolder() {
  const char* chosen = std::getenv("MEFA_SAVE_BENCH_DIR");
  static const fs::path folder = fs::path(chosen && *chosen ? chosen : ".") / "mefa-save-bench";
  fs::create_directories(folder);
  return folder;
}

void Save(benchmark::State& state, Durability durability) {
  const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0x5A);
  const std::string target = (BenchFolder() / "icon.ico").string();
  mefa::detail::ReplaceFileContentsWith(target, bytes, mefa::detail::WriteAll, durability);  // an existing target
  for (auto _ : state) {
    mefa::detail::ReplaceFileContentsWith(target, bytes, mefa::detail::WriteAll, durability);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::error_code ignored;
  fs::remove_all(BenchFolder(), ignored);
}

void BM_SaveSynced(benchmark::State& state) { Save(state, Durability::kSyncToDisk); }
void BM_SaveUnsynced(benchmark::State& state) { Save(state, Durability::kSkipDiskSync); }

// 4 KiB: a few small images; 64 KiB: a typical 256-pixel PNG icon; 1 MiB:
// a large uncompressed one.
BENCHMARK(BM_SaveSynced)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveUnsynced)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
