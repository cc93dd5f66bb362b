// Icon sets from pictures reduced while they are decoded: the entries
// against those fitted from the whole picture, and the memory it takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/icon_set.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"
#include "formats/gif.h"
#include "formats/png.h"
#include "icon/fit_square.h"
#include "support/gif_builder.h"
#include "support/icon_entries.h"
#include "support/largest_allocation.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Decode = std::function<Picture(ByteSource&, RowSink*)>;

// Small enough that the pictures below stay small, large enough that they
// take two odd box steps (403 → 202 → 101).
constexpr int kLargest = 48;
const std::vector<int> kSizesLargestFirst{48, 40, 32, 24, 20, 16};

std::vector<Picture> FitAll(SquareFitter& fitter) {
  std::vector<Picture> entries;
  for (const int size : kSizesLargestFirst) entries.push_back(fitter.Fit(size));
  return entries;
}

std::vector<Picture> FitWhole(const Bytes& file, const Decode& decode) {
  MemorySource source(file);
  const Picture picture = decode(source, nullptr);
  SquareFitter fitter(picture);
  return FitAll(fitter);
}

std::vector<Picture> FitStreamed(const Bytes& file, const Decode& decode) {
  MemorySource source(file);
  ReducingSink sink(kLargest);
  const Picture picture = decode(source, &sink);
  EXPECT_TRUE(sink.Taken());
  EXPECT_TRUE(picture.Empty());
  SquareFitter fitter(sink);
  return FitAll(fitter);
}

// Varied colour and alpha, fully transparent patches included, so that
// alpha weighting and odd edges both show.
std::vector<std::uint32_t> Pattern(int width, int height) {
  std::vector<std::uint32_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t alpha = (x / 7 + y / 5) % 4 == 0 ? 0 : static_cast<std::uint32_t>((x * 3 + y) % 256);
      rgba.push_back(static_cast<std::uint32_t>((x * 5) % 256) << 24 | static_cast<std::uint32_t>((y * 7) % 256) << 16 |
                     static_cast<std::uint32_t>((x ^ y) % 256) << 8 | alpha);
    }
  }
  return rgba;
}

Bytes WidePng(int width, int height, bool interlaced) {
  test::PngRecipe recipe;
  recipe.width = static_cast<std::uint32_t>(width);
  recipe.height = static_cast<std::uint32_t>(height);
  recipe.bit_depth = 16;
  recipe.interlaced = interlaced;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint16_t samples[4] = {static_cast<std::uint16_t>(x * 161), static_cast<std::uint16_t>(y * 229),
                                        static_cast<std::uint16_t>((x + y) * 97),
                                        static_cast<std::uint16_t>((x * y) % 3 == 0 ? 0 : 40000 + x)};
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
      recipe.pixels.insert(recipe.pixels.end(), bytes, bytes + sizeof(samples));
    }
  }
  return test::BuildPng(recipe);
}

Bytes PalettePng(int width, int height, bool interlaced) {
  test::PngRecipe recipe;
  recipe.width = static_cast<std::uint32_t>(width);
  recipe.height = static_cast<std::uint32_t>(height);
  recipe.colour_type = test::kPngPalette;
  recipe.interlaced = interlaced;
  for (std::uint32_t i = 0; i < 256; ++i) recipe.palette.push_back(i * 0x010305u & 0xffffffu);
  for (std::uint32_t i = 0; i < 256; ++i) recipe.palette_alpha.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) recipe.pixels.push_back(static_cast<std::uint8_t>((x / 3 + y * 11) % 256));
  }
  return test::BuildPng(recipe);
}

// A frame smaller than its screen and set off in it, so the rows around
// it (transparent) are delivered too; one index transparent.
Bytes OffsetGif(bool interlaced) {
  test::GifRecipe recipe;
  recipe.screen_width = 401;
  recipe.screen_height = 263;
  for (std::uint32_t i = 0; i < 256; ++i) recipe.global_colours.push_back(i * 0x030507u & 0xffffffu);
  test::GifFrameRecipe frame;
  frame.left = 13;
  frame.top = 9;
  frame.width = 371;
  frame.height = 241;
  frame.interlaced = interlaced;
  frame.transparent_index = 7;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) frame.indexes.push_back(static_cast<std::uint8_t>((x / 2 + y * 3) % 256));
  }
  recipe.frames.push_back(frame);
  return test::BuildGif(recipe);
}

struct StreamCase {
  std::string name;
  Bytes file;
  Decode decode;
  // Top-down rows are halved exactly as the whole picture is; rows in pass
  // order are summed in another order, so may round a level apart.
  bool exact;
};

Picture Png(ByteSource& source, RowSink* sink) {
  return sink != nullptr ? DecodePngToSink(source, kIconSetLimits, *sink) : DecodePng(source, kIconSetLimits);
}

Picture Gif(ByteSource& source, RowSink* sink) {
  return sink != nullptr ? DecodeGifToSink(source, kIconSetLimits, *sink) : DecodeGif(source, kIconSetLimits);
}

std::vector<StreamCase> Cases() {
  return {
      {"png rgba", test::RgbaPng(403, 277, Pattern(403, 277)), Png, true},
      {"png rgba interlaced", test::RgbaPng(403, 277, Pattern(403, 277), true), Png, false},
      {"png 16-bit", WidePng(277, 403, false), Png, true},
      {"png 16-bit interlaced", WidePng(277, 403, true), Png, false},
      {"png palette interlaced", PalettePng(390, 201, true), Png, false},
      {"gif offset frame", OffsetGif(false), Gif, true},
      {"gif offset frame interlaced", OffsetGif(true), Gif, false},
  };
}

TEST(StreamedSetTest, EntriesMatchThoseFromTheWholePicture) {
  for (const StreamCase& test_case : Cases()) {
    SCOPED_TRACE(test_case.name);
    const std::vector<Picture> whole = FitWhole(test_case.file, test_case.decode);
    const std::vector<Picture> streamed = FitStreamed(test_case.file, test_case.decode);
    ASSERT_EQ(whole.size(), streamed.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(kSizesLargestFirst[i]);
      const int difference = test::LargestDifference(whole[i], streamed[i]);
      EXPECT_LE(difference, test_case.exact ? 0 : 1);
    }
  }
}

// A picture the largest size would not halve is left to the decoder, and
// a sink that did not get every row gives no fitter.
TEST(StreamedSetTest, SmallPicturesAreDeclinedAndMissingRowsFail) {
  const Bytes small = test::RgbaPng(150, 120, Pattern(150, 120));
  MemorySource source(small);
  ReducingSink sink(kLargest);
  const Picture picture = DecodePngToSink(source, kIconSetLimits, sink);
  EXPECT_FALSE(sink.Taken());
  EXPECT_EQ(picture.Width(), 150);

  ReducingSink partial(kLargest);
  ASSERT_TRUE(partial.Begin({403, 277, PixelLayout::kBgra32, {}, false}));
  const Bytes row(403 * 4, 0);
  partial.Put(0, row, 0, 1);
  EXPECT_THROW(partial.Put(2, row, 0, 1), InvalidPicture);  // out of order
  EXPECT_THROW(SquareFitter{partial}, InvalidPicture);
}

// The set command on a 12-megapixel picture holds nothing near its
// 48 MB of pixels: the largest block is the box level, the rest rows.
TEST(StreamedSetTest, SetModeHoldsNoPictureSizedBuffer) {
  if (!testing::LargestAllocationAvailable()) GTEST_SKIP() << "allocation watch not available here";
  const int width = 4000;
  const int height = 3000;
  test::TempDir dir;
  const std::string path = dir.Write("large.png", test::PatternRgbaPng(width, height));
  ConversionResult result{};
  const std::size_t peak = testing::PeakHeldDuring([&] {
    const std::size_t largest = testing::LargestAllocationDuring([&] {
      result = ConvertToIconSet(path, IconSetRequest{*ParseSizeList("windows"), false}, [](const std::string&) {});
    });
    // 1000 × 750 floats of four channels, 12 MB, rounded to huge pages.
    EXPECT_LE(largest, std::size_t{16} << 20);
  });
  EXPECT_EQ(result, ConversionResult::kConverted);
  EXPECT_LE(peak, std::size_t{24} << 20);
  EXPECT_LT(peak, std::size_t{width} * height * 4 / 2);
}

}  // namespace
}  // namespace mefa
