// GIF content through the GIF/PNG layer: probe, load and assignment to a
// bitmap. Every failure must be a clean mefa::Exception, the probe must
// agree with the load, and the bitmap must be a whole premultiplied 32-bit
// DIB. Other content is left to its own fuzz target.
#include <cstdint>
#include <span>

#include "imaging/wic_sniff.h"
#include "wic_fuzz_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (mefa::SniffWicContent(bytes) != mefa::WicContent::kGif) return 0;
  mefa::fuzz::ExerciseWicInput(bytes);
  return 0;
}
