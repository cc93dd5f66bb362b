// GIF content through its decoder, from memory with the icon limits, then
// into an icon, and through the rows path. Other content is left to its own fuzz target.
#include <cstdint>
#include <span>

#include "formats/gif.h"
#include "formats/sniff.h"
#include "gif_png_fuzz_exercise.h"
#include "rows_fuzz_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (mefa::SniffContent(bytes) != mefa::ContentType::kGif) return 0;
  mefa::fuzz::ExerciseGifOrPngInput(mefa::DecodeGif, bytes);
  mefa::fuzz::ExerciseRows(mefa::DecodeGifToSink, bytes);
  return 0;
}
