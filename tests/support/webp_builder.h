// Builds WebP files in memory with libwebp's own encoder, for tests.
#pragma once

#include <cstdint>
#include <vector>

namespace mefa::test {

// Pixels are 0xRRGGBBAA, top row first. A lossy picture with any pixel
// not opaque carries its alpha in an ALPH chunk (lossless), under VP8X.
std::vector<std::uint8_t> LossyWebp(int width, int height, const std::vector<std::uint32_t>& rgba, float quality = 90);
std::vector<std::uint8_t> LosslessWebp(int width, int height, const std::vector<std::uint32_t>& rgba);

// One frame of an animation: its place on the canvas (x and y even, as
// the format stores halves) and its pixels, encoded lossless.
struct WebpFrame {
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
  std::vector<std::uint32_t> rgba;
};
// VP8X, ANIM and one ANMF per frame, assembled here around frames the
// encoder made.
std::vector<std::uint8_t> AnimatedWebp(int canvas_width, int canvas_height, const std::vector<WebpFrame>& frames);

// Only the first bytes of a file whose first chunk declares this size:
// VP8X (a canvas, animated or not), VP8 or VP8L.
enum class WebpHeadKind { kVp8x, kVp8xAnimated, kVp8, kVp8l };
std::vector<std::uint8_t> WebpHeadOnly(WebpHeadKind kind, int width, int height);

}  // namespace mefa::test
