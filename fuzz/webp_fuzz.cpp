// WebP content through its decoder, from memory with the icon limits, then
// into an icon: stills, lossy or lossless, and animations' first frames.
// Other content is left to its own fuzz target.
#include <cstdint>
#include <span>

#include "formats/sniff.h"
#include "formats/webp.h"
#include "gif_png_fuzz_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (mefa::SniffContent(bytes) != mefa::ContentType::kWebp) return 0;
  // The same promises as GIF and PNG: straight alpha, nothing coloured
  // under alpha 0, a refusal naming the size decoded.
  mefa::fuzz::ExerciseGifOrPngInput(mefa::DecodeWebp, bytes);
  return 0;
}
