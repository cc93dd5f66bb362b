#include "support/png_builder.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace mefa::test {
namespace {

struct SpngContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void Check(int result, const char* what) {
  if (result != 0) throw std::runtime_error(std::string("PNG builder: ") + what + ": " + spng_strerror(result));
}

std::size_t RowBytes(const PngRecipe& recipe) {
  int channels = 1;
  if (recipe.colour_type == kPngRgb) channels = 3;
  if (recipe.colour_type == kPngGreyAlpha) channels = 2;
  if (recipe.colour_type == kPngRgba) channels = 4;
  return (static_cast<std::size_t>(recipe.width) * static_cast<std::size_t>(channels) * recipe.bit_depth + 7) / 8;
}

void PutBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::vector<std::uint8_t> WithPngSize(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height) {
  if (png.size() < 33) throw std::runtime_error("PNG builder: too short for a header");
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  PutBigEndian(png, 29, Crc32(png.data() + 12, 17));
  return png;
}

std::vector<std::uint8_t> BuildPng(const PngRecipe& recipe) {
  std::unique_ptr<spng_ctx, SpngContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw std::runtime_error("PNG builder: no encoder");
  spng_ctx* ctx = context.get();
  Check(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1), "to buffer");

  spng_ihdr header{};
  header.width = recipe.width;
  header.height = recipe.height;
  header.bit_depth = recipe.bit_depth;
  header.color_type = recipe.colour_type;
  header.interlace_method = recipe.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
  Check(spng_set_ihdr(ctx, &header), "IHDR");

  if (!recipe.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(recipe.palette.size());
    for (std::size_t i = 0; i < recipe.palette.size(); ++i) {
      plte.entries[i].red = static_cast<std::uint8_t>(recipe.palette[i] >> 16);
      plte.entries[i].green = static_cast<std::uint8_t>(recipe.palette[i] >> 8);
      plte.entries[i].blue = static_cast<std::uint8_t>(recipe.palette[i]);
    }
    Check(spng_set_plte(ctx, &plte), "PLTE");
  }
  if (!recipe.palette_alpha.empty() || recipe.transparent_colour) {
    spng_trns trns{};
    trns.n_type3_entries = static_cast<std::uint32_t>(recipe.palette_alpha.size());
    if (!recipe.palette_alpha.empty()) {
      std::memcpy(trns.type3_alpha, recipe.palette_alpha.data(), recipe.palette_alpha.size());
    }
    if (recipe.transparent_colour) {
      trns.gray = (*recipe.transparent_colour)[0];
      trns.red = (*recipe.transparent_colour)[0];
      trns.green = (*recipe.transparent_colour)[1];
      trns.blue = (*recipe.transparent_colour)[2];
    }
    Check(spng_set_trns(ctx, &trns), "tRNS");
  }

  std::vector<std::uint8_t> pixels = recipe.pixels;
  if (pixels.empty()) pixels.assign(RowBytes(recipe) * recipe.height, 0);
  Check(spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), "encode");

  std::size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &length, &error);
  Check(error, "buffer");
  std::vector<std::uint8_t> file(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  std::free(buffer);
  return file;
}

std::vector<std::uint8_t> RgbaPng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& rgba,
                                  bool interlaced) {
  PngRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.interlaced = interlaced;
  for (const std::uint32_t pixel : rgba) {
    for (int shift = 24; shift >= 0; shift -= 8) recipe.pixels.push_back(static_cast<std::uint8_t>(pixel >> shift));
  }
  return BuildPng(recipe);
}

std::vector<std::uint8_t> SolidRgbaPng(std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
  return RgbaPng(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, rgba));
}

std::vector<std::uint8_t> PatternRgbaPng(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint32_t> rgba;
  rgba.reserve(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t red = (x * 7) & 0xFF;
      const std::uint32_t green = (y * 5) & 0xFF;
      const std::uint32_t blue = ((x ^ y) * 3) & 0xFF;
      const std::uint32_t alpha = ((x + y) * 2) & 0xFF;
      rgba.push_back(red << 24 | green << 16 | blue << 8 | alpha);
    }
  }
  return RgbaPng(width, height, rgba);
}

}  // namespace mefa::test
