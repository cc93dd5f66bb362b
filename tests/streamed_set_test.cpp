// Icon sets from pictures reduced while they are decoded: the entries
// against those fitted from the whole picture, and the memory it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/icon_from_sources.h"
#include "convert/icon_set.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"
#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/gif_or_png.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "scale/fit_square.h"
#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/icon_entries.h"
#include "support/jpeg_builder.h"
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

// Stored BMP rows of any depth: a 4-byte-padded row per line, in file
// order (bottom-up unless the height is negative).
test::BmpRecipe StoredBmp(int width, int height, int bit_count, bool top_down) {
  test::BmpRecipe recipe;
  recipe.width = width;
  recipe.height = top_down ? -height : height;
  recipe.bit_count = static_cast<std::uint16_t>(bit_count);
  if (bit_count <= 8) {
    for (int i = 0; i < (1 << bit_count); ++i) {
      recipe.palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                                static_cast<std::uint8_t>(255 - i), 0});
    }
  }
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * bit_count + 31) / 32 * 4;
  for (int stored = 0; stored < height; ++stored) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
      recipe.pixels.push_back(static_cast<std::uint8_t>((i * 13 + static_cast<std::size_t>(stored) * 7) ^ (i / 9)));
    }
  }
  return recipe;
}

Bytes Bmp(int width, int height, int bit_count, bool top_down = false) {
  return test::BuildBmp(StoredBmp(width, height, bit_count, top_down));
}

// 32-bit rows whose fourth bytes are all zero: opaque, not transparent.
Bytes OpaqueBmp32() {
  test::BmpRecipe recipe = StoredBmp(403, 277, 32, false);
  for (std::size_t i = 3; i < recipe.pixels.size(); i += 4) recipe.pixels[i] = 0;
  return test::BuildBmp(recipe);
}

// Bit fields with an alpha mask (5-5-5-1 and a 10-10-10-2 layout).
Bytes BitFieldBmp(int bit_count, std::array<std::uint32_t, 4> masks) {
  test::BmpRecipe recipe = StoredBmp(277, 403, bit_count, false);
  recipe.header_size = 56;
  recipe.compression = test::BI_BITFIELDS;
  recipe.masks = masks;
  return test::BuildBmp(recipe);
}

// The file ends a third of the way up: the rows above stay zero.
Bytes TruncatedBmp() {
  Bytes file = Bmp(403, 277, 24);
  file.resize(file.size() - file.size() * 2 / 3);
  return file;
}

// RLE8 drawing runs, literals, early line ends and deltas (across and up
// several rows), ending before the top row: the pen's rows and the skipped
// ones (palette entry 0) must all arrive.
Bytes RleBmp() {
  const int width = 403;
  const int height = 277;
  test::BmpRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.bit_count = 8;
  recipe.compression = test::BI_RLE8;
  for (int i = 0; i < 256; ++i) {
    recipe.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 5),
                              static_cast<std::uint8_t>(i * 11), 0});
  }
  Bytes& data = recipe.pixels;
  for (int y = 0; y < 250; ++y) {
    int x = 0;
    if (y % 17 == 5) {
      data.insert(data.end(), {0, 2, 40, 3});  // 40 across, 3 rows up
      y += 2;
      x = 40;
    }
    while (x < width - (y % 5) * 30) {
      const int run = std::min(1 + (x * 7 + y) % 60, width - x);
      if (run > 3 && (x + y) % 3 == 0) {
        data.insert(data.end(), {0, static_cast<std::uint8_t>(run)});
        for (int i = 0; i < run; ++i) data.push_back(static_cast<std::uint8_t>(x + i * y));
        if (run % 2 != 0) data.push_back(0);
      } else {
        data.insert(data.end(), {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(y + x)});
      }
      x += run;
    }
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  recipe.size_image = static_cast<std::uint32_t>(data.size());
  return test::BuildBmp(recipe);
}

std::vector<std::uint8_t> JpegSamples(int width, int height, int channels) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) samples.push_back(static_cast<std::uint8_t>((x * (c + 1) + y * (3 - c)) ^ (x / 16)));
    }
  }
  return samples;
}

Bytes Jpeg(test::JpegCoding coding, int channels, bool progressive = false) {
  test::JpegOptions options;
  options.coding = coding;
  options.progressive = progressive;
  return test::MakeJpeg(403, 277, JpegSamples(403, 277, channels), options);
}

struct StreamCase {
  std::string name;
  Bytes file;
  Decode decode;
  // Top-down rows are halved exactly as the whole picture is; rows in pass
  // order (or bottom row first) are summed in another order, so may round
  // a level apart.
  bool exact;
};

Picture Png(ByteSource& source, RowSink* sink) {
  return sink != nullptr ? DecodePngToSink(source, kIconSetLimits, *sink) : DecodePng(source, kIconSetLimits);
}

Picture Gif(ByteSource& source, RowSink* sink) {
  return sink != nullptr ? DecodeGifToSink(source, kIconSetLimits, *sink) : DecodeGif(source, kIconSetLimits);
}

Picture BmpDecode(ByteSource& source, RowSink* sink) {
  return sink != nullptr ? DecodeBmpToSink(source, kIconSetLimits, *sink) : DecodeBmp(source, kIconSetLimits);
}

Picture JpegDecode(ByteSource& source, RowSink* sink) { return DecodeJpeg(source, kIconSetLimits, 0, sink); }

// What a .gif or .png name holds, whatever it is: BMP and JPEG content opaque.
Picture ByContent(ByteSource& source, RowSink* sink) {
  return sink != nullptr ? DecodeGifOrPngToSink(source, kIconSetLimits, sink) : DecodeGifOrPng(source, kIconSetLimits);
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
      {"bmp 24-bit bottom-up", Bmp(403, 277, 24), BmpDecode, true},
      {"bmp 24-bit top-down", Bmp(277, 403, 24, true), BmpDecode, true},
      {"bmp 1-bit", Bmp(403, 277, 1), BmpDecode, true},
      {"bmp 4-bit", Bmp(277, 403, 4), BmpDecode, true},
      {"bmp 8-bit", Bmp(403, 277, 8), BmpDecode, true},
      {"bmp 32-bit with alpha", Bmp(403, 277, 32), BmpDecode, true},
      {"bmp 32-bit opaque", OpaqueBmp32(), BmpDecode, true},
      {"bmp 16-bit bit fields", BitFieldBmp(16, {0x7C00, 0x03E0, 0x001F, 0x8000}), BmpDecode, true},
      {"bmp 32-bit bit fields", BitFieldBmp(32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}), BmpDecode, true},
      {"bmp truncated", TruncatedBmp(), BmpDecode, true},
      {"bmp rle8", RleBmp(), BmpDecode, false},
      {"jpeg colour", Jpeg(test::JpegCoding::kYCbCr, 3), JpegDecode, true},
      {"jpeg progressive", Jpeg(test::JpegCoding::kYCbCr, 3, true), JpegDecode, true},
      {"jpeg grey", Jpeg(test::JpegCoding::kGrey, 1), JpegDecode, true},
      {"jpeg cmyk", Jpeg(test::JpegCoding::kAdobeCmyk, 4), JpegDecode, true},
      {"bmp with alpha under a png name", Bmp(403, 277, 32), ByContent, true},
      {"bmp rle8 under a png name", RleBmp(), ByContent, false},
      {"jpeg under a png name", Jpeg(test::JpegCoding::kYCbCr, 3), ByContent, true},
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

// A large RLE8 picture: every row long runs, then its end.
Bytes LargeRleBmp(int width, int height) {
  test::BmpRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.bit_count = 8;
  recipe.compression = test::BI_RLE8;
  for (int i = 0; i < 256; ++i) recipe.palette.push_back({static_cast<std::uint8_t>(i), 0, 0, 0});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 200) {
      recipe.pixels.insert(recipe.pixels.end(), {static_cast<std::uint8_t>(std::min(200, width - x)),
                                                 static_cast<std::uint8_t>(x / 200 + y)});
    }
    recipe.pixels.insert(recipe.pixels.end(), {0, 0});
  }
  recipe.size_image = static_cast<std::uint32_t>(recipe.pixels.size());
  return test::BuildBmp(recipe);
}

// The set command on a 12-megapixel picture of each format holds nothing
// near its 36 to 48 MB of pixels: the largest block is the box level (or
// a JPEG decoded at a quarter of its size), the rest rows.
TEST(StreamedSetTest, SetModeHoldsNoPictureSizedBuffer) {
  if (!testing::LargestAllocationAvailable()) GTEST_SKIP() << "allocation watch not available here";
  const int width = 4000;
  const int height = 3000;
  const std::vector<std::pair<std::string, Bytes>> files{
      {"large.png", test::PatternRgbaPng(width, height)},
      {"large.gif", test::PatternGif(width, height)},
      {"large.bmp", test::SolidBmp(width, height, 24, 0x336699)},
      {"large-rle.bmp", LargeRleBmp(width, height)},
      {"large.jpg", test::MakeJpeg(width, height, test::GradientRgb(width, height))},
      {"bmp-named.png", test::SolidBmp(width, height, 32, 0x336699)},
      {"jpeg-named.png", test::MakeJpeg(width, height, test::GradientRgb(width, height))},
  };
  test::TempDir dir;
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.Write(name, file);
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
    EXPECT_LT(peak, std::size_t{width} * height * 3 / 2);
  }
}

// Among several sources, a large picture is reduced while decoded, just as
// a lone one is: the same entries, and no picture-sized block.
TEST(StreamedSetTest, SeveralSourcesReduceALargePictureAsOnePictureDoes) {
  test::TempDir dir;
  const std::string large = dir.Write("large.png", test::PatternRgbaPng(4000, 3000));
  const std::string small = dir.Write("small.png", test::RgbaPng(16, 16, Pattern(16, 16)));
  const IconSetRequest request{{16, 32, 48}, false};
  const auto quiet = [](const std::string&) {};
  ASSERT_EQ(ConvertToIconSet(large, request, quiet), ConversionResult::kConverted);
  ConversionResult result{};
  const auto convert = [&] { result = ConvertSourcesToIcon({small, large}, dir.File("app.ico"), request, quiet); };
  if (testing::LargestAllocationAvailable()) {
    EXPECT_LE(testing::LargestAllocationDuring(convert), std::size_t{16} << 20);
  } else {
    convert();
  }
  ASSERT_EQ(result, ConversionResult::kConverted);
  const std::map<int, Picture> alone = test::IconEntries(test::ReadFileBytes(dir.File("large.ico")));
  const std::map<int, Picture> among = test::IconEntries(test::ReadFileBytes(dir.File("app.ico")));
  for (const int size : {32, 48}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(test::LargestDifference(alone.at(size), among.at(size)), 0);
  }
}

}  // namespace
}  // namespace mefa
