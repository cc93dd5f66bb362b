// Builds GIF files in memory with giflib's encoder, for tests and
// benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace mefa::test {

struct GifFrameRecipe {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  bool interlaced = false;
  // 0xRRGGBB entries; padded with black to a power of two. Empty: none.
  std::vector<std::uint32_t> local_colours;
  // Colour indexes, top row first (the builder writes interlaced rows in
  // their stored order).
  std::vector<std::uint8_t> indexes;
  // A graphic control block is written before the frame when >= 0.
  int transparent_index = -1;
};

struct GifRecipe {
  int screen_width = 1;
  int screen_height = 1;
  std::vector<std::uint32_t> global_colours;  // as local_colours
  std::vector<GifFrameRecipe> frames;
};

std::vector<std::uint8_t> BuildGif(const GifRecipe& recipe);

// A picture of varied pixels through a 256-colour table, one transparent
// index (for sizes and timing).
std::vector<std::uint8_t> PatternGif(int width, int height);

}  // namespace mefa::test
