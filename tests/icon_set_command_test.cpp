// The icon-set command end to end: size lists and presets, pictures of any
// size and kind fitted into every size, what is left out, the limits, and
// the listing of what was written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "convert/icon_set.h"
#include "convert/picture_kind.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "formats/jpeg.h"
#include "icon/ico_listing.h"
#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

const std::vector<int> kWindows{16, 20, 24, 32, 40, 48, 64, 96, 256};

TEST(SizeList, PresetsAndListsParseSortedAndOnce) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> sizes;
  };
  const Case cases[] = {
      {"windows", kWindows},
      {"windows-all", std::vector<int>{16, 20, 24, 30, 32, 36, 40, 48, 60, 64, 72, 80, 96, 256}},
      {"minimal", std::vector<int>{16, 24, 32, 48, 256}},
      {"favicon", std::vector<int>{16, 32, 48}},
      {"mac", std::vector<int>{16, 32, 64, 128, 256, 512, 1024}},
      {"cursor", std::vector<int>{32, 48, 64, 96, 128}},
      {"48,16,32,16", std::vector<int>{16, 32, 48}},
      {"256", std::vector<int>{256}},
      {"16", std::vector<int>{16}},
      {"", std::nullopt},
      {"15", std::nullopt},
      {"257", std::vector<int>{257}},  // parsed; only an .icns holds it, and only some sizes
      {"1024", std::vector<int>{1024}},
      {"1025", std::nullopt},
      {"16,", std::nullopt},
      {",16", std::nullopt},
      {"16,,32", std::nullopt},
      {"16;32", std::nullopt},
      {" 16", std::nullopt},
      {"+16", std::nullopt},
      {"0x10", std::nullopt},
      {"Windows", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSizeList(c.text), c.sizes) << '"' << c.text << '"';
}

struct SetRun {
  ConversionResult result;
  std::vector<std::string> status;
  IcoListing listing;
};

SetRun ConvertSet(TempDir& dir, const std::string& name, const Bytes& picture, std::vector<int> sizes,
                  bool upscale = false) {
  const std::string path = dir.Write(name, picture);
  SetRun run{};
  run.result = ConvertToIconSet(path, IconSetRequest{std::move(sizes), upscale},
                                [&](const std::string& text) { run.status.push_back(text); });
  if (run.result == ConversionResult::kConverted) {
    const std::string icon = path.substr(0, path.size() - 4) + ".ico";
    run.listing = ListIco(test::ReadFileBytes(icon));
  }
  return run;
}

std::vector<int> EntrySizes(const IcoListing& listing) {
  std::vector<int> sizes;
  for (const IcoListingEntry& entry : listing.entries) {
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bits_per_pixel, 32);
    EXPECT_EQ(entry.png, entry.width == 256) << "only the 256 entry is PNG";
    EXPECT_TRUE(entry.warnings.empty());
    sizes.push_back(entry.width);
  }
  EXPECT_TRUE(listing.warnings.empty());
  return sizes;
}

// Every kind of picture, whatever its own depth, gives 32-bit entries.
TEST(IconSetCommand, EveryKindOfPictureGivesTheWholeSet) {
  std::vector<std::uint8_t> grey(300 * 300);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i);
  struct Case {
    const char* name;
    Bytes picture;
  };
  const Case cases[] = {
      {"rgba.png", test::PatternRgbaPng(300, 300)},
      {"photo.jpg", test::MakeJpeg(300, 300, test::GradientRgb(300, 300))},
      {"grey.jpg", test::MakeJpeg(300, 300, grey, {.coding = test::JpegCoding::kGrey})},
      {"pattern.gif", test::PatternGif(300, 300)},
      {"true.bmp", test::SolidBmp(300, 300, 24, 0x336699)},
      {"alpha.bmp", test::SolidBmp(300, 300, 32, 0x336699)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const SetRun run = ConvertSet(dir, c.name, c.picture, kWindows);
    ASSERT_EQ(run.result, ConversionResult::kConverted);
    EXPECT_EQ(EntrySizes(run.listing), kWindows);
    ASSERT_EQ(run.status.size(), 1u);
    EXPECT_EQ(run.status[0].rfind(kSuccessTextFirstLine, 0), 0u) << run.status[0];
  }
}

// The first pixel (top left) of a one-entry set whose entry is a bitmap:
// blue, green, red, alpha.
std::array<std::uint8_t, 4> TopLeftOfOnlyEntry(const Bytes& icon) {
  const ByteReader reader(icon);
  const std::uint32_t offset = reader.U32(18);
  const std::int32_t side = reader.I32(offset + 4);
  const std::size_t top_row = offset + 40 + static_cast<std::size_t>(side - 1) * static_cast<std::size_t>(side) * 4;
  return {icon.at(top_row), icon.at(top_row + 1), icon.at(top_row + 2), icon.at(top_row + 3)};
}

// Transparency from every source survives into the set: tRNS of a
// palette PNG, a GIF's transparent index, a 32-bit BMP's alpha.
TEST(IconSetCommand, AlphaFromEveryKindOfSourceIsKept) {
  test::PngRecipe palette_png;
  palette_png.width = 16;
  palette_png.height = 16;
  palette_png.colour_type = test::kPngPalette;
  palette_png.pixels.assign(16 * 16, 1);
  palette_png.pixels[0] = 0;
  palette_png.palette = {0x112233, 0x445566};
  palette_png.palette_alpha = {0, 255};

  test::GifRecipe gif;
  gif.screen_width = 16;
  gif.screen_height = 16;
  gif.global_colours = {0x112233, 0x445566};
  test::GifFrameRecipe frame;
  frame.width = 16;
  frame.height = 16;
  frame.indexes.assign(16 * 16, 1);
  frame.indexes[0] = 0;
  frame.transparent_index = 0;
  gif.frames.push_back(frame);

  test::BmpRecipe bmp;
  bmp.width = 16;
  bmp.height = -16;  // top row first
  bmp.bit_count = 32;
  bmp.pixels.assign(16 * 16 * 4, 0xFF);
  bmp.pixels[0] = 10;
  bmp.pixels[1] = 20;
  bmp.pixels[2] = 30;
  bmp.pixels[3] = 128;

  struct Case {
    const char* name;
    Bytes picture;
    std::array<std::uint8_t, 4> top_left;
  };
  const Case cases[] = {
      {"palette.png", test::BuildPng(palette_png), {0, 0, 0, 0}},
      {"transparent.gif", test::BuildGif(gif), {0, 0, 0, 0}},
      {"alpha.bmp", test::BuildBmp(bmp), {10, 20, 30, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write(c.name, c.picture);
    ASSERT_EQ(ConvertToIconSet(path, IconSetRequest{{16}, false}, [](const std::string&) {}),
              ConversionResult::kConverted);
    const Bytes icon = test::ReadFileBytes(path.substr(0, path.size() - 4) + ".ico");
    EXPECT_EQ(TopLeftOfOnlyEntry(icon), c.top_left);
  }
}

TEST(IconSetCommand, SizesLargerThanThePictureAreLeftOutAndSaid) {
  TempDir dir;
  const SetRun run = ConvertSet(dir, "small.png", test::PatternRgbaPng(50, 30), kWindows);
  ASSERT_EQ(run.result, ConversionResult::kConverted);
  EXPECT_EQ(EntrySizes(run.listing), (std::vector<int>{16, 20, 24, 32, 40, 48}));
  ASSERT_EQ(run.status.size(), 2u);
  EXPECT_EQ(run.status[0], "Left out, as larger than the picture (50 x 30): 64, 96, 256.");
}

TEST(IconSetCommand, UpscaleMakesEverySize) {
  TempDir dir;
  const SetRun run = ConvertSet(dir, "small.png", test::PatternRgbaPng(50, 30), kWindows, true);
  ASSERT_EQ(run.result, ConversionResult::kConverted);
  EXPECT_EQ(EntrySizes(run.listing), kWindows);
  EXPECT_EQ(run.status.size(), 1u) << "nothing left out";
}

TEST(IconSetCommand, WhenNothingFitsThePicturesOwnSizeIsWritten) {
  TempDir dir;
  const SetRun run = ConvertSet(dir, "tiny.bmp", test::SolidBmp(12, 9, 24, 0x102030), {16, 32});
  ASSERT_EQ(run.result, ConversionResult::kConverted);
  ASSERT_EQ(run.listing.entries.size(), 1u);
  EXPECT_EQ(run.listing.entries[0].width, 12);
  EXPECT_EQ(run.listing.entries[0].height, 12);
  ASSERT_EQ(run.status.size(), 2u);
  EXPECT_EQ(run.status[0], "Left out, as larger than the picture (12 x 9): 16, 32. Written instead: 12.");
}

TEST(IconSetCommand, PicturesOverTheLimitsAreRefusedFromTheirHeader) {
  struct Case {
    const char* name;
    Bytes picture;
  };
  test::BmpRecipe too_wide;
  too_wide.width = 16385;
  too_wide.height = 1;
  too_wide.fill_pixels = false;
  test::BmpRecipe too_many_pixels;
  too_many_pixels.width = 10000;
  too_many_pixels.height = 10000;
  too_many_pixels.fill_pixels = false;
  const Case cases[] = {
      {"wide.bmp", test::BuildBmp(too_wide)},
      {"many.bmp", test::BuildBmp(too_many_pixels)},
      {"wide.png", test::WithPngSize(test::SolidRgbaPng(2, 2, 0xFF0000FF), 1, 16385)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const SetRun run = ConvertSet(dir, c.name, c.picture, kWindows);
    EXPECT_EQ(run.result, ConversionResult::kRefused);
    EXPECT_EQ(run.status, std::vector<std::string>{std::string(kSetRefusalText)});
  }
  // The largest side allowed is taken.
  TempDir dir;
  test::BmpRecipe widest;
  widest.width = 16384;
  widest.height = 2;
  const SetRun run = ConvertSet(dir, "widest.bmp", test::BuildBmp(widest), {16, 256});
  EXPECT_EQ(run.result, ConversionResult::kConverted);
}

TEST(IconSetCommand, FailuresAndTypesAreTheOneImageCommandsOwn) {
  TempDir dir;
  const SetRun unknown = ConvertSet(dir, "notes.txt", {'h', 'i'}, kWindows);
  EXPECT_EQ(unknown.result, ConversionResult::kUnsupportedType);
  // Sets name what they read: a name of none of ours is read for its content.
  EXPECT_EQ(unknown.status, std::vector<std::string>{std::string(kSetUnsupportedTypeText)});
  try {
    ConvertSet(dir, "broken.bmp", {'B', 'M', 0, 0}, kWindows);
    ADD_FAILURE() << "a broken picture converted";
  } catch (const ReadFailure& failure) {
    EXPECT_EQ(failure.Message(), kStreamReadError);
  }
  try {
    ConvertSet(dir, "empty.bmp", {}, kWindows);
    ADD_FAILURE() << "an empty picture converted";
  } catch (const InvalidPicture& failure) {
    EXPECT_EQ(failure.Message(), kIconImageNotValid);
  }
}

// libjpeg scales by 1/2, 1/4 or 1/8 while decoding, never below what was asked.
TEST(JpegReducedScale, DecodesAtTheSmallestScaleStillLargeEnough) {
  struct Case {
    int width;
    int height;
    int at_least;
    int decoded_width;
    int decoded_height;
  };
  const Case cases[] = {
      {4000, 3000, 512, 1000, 750},  // 1/8 would give 500
      {2048, 1024, 512, 512, 256},   // 1/4 exactly
      {1100, 900, 512, 550, 450},
      {600, 600, 512, 600, 600},     // no room to reduce
      {1024, 1024, 0, 1024, 1024},   // not asked
      {300, 4100, 256, 38, 513},     // the longer side counts
  };
  for (const Case& c : cases) {
    const Bytes jpeg = test::MakeJpeg(c.width, c.height, test::SolidSamples(c.width, c.height, {90, 120, 200}),
                                      {.subsample = false});
    MemorySource source(jpeg);
    const Picture picture = DecodeJpeg(source, kIconSetLimits, c.at_least);
    EXPECT_EQ(picture.Width(), c.decoded_width) << c.width << " x " << c.height << " at least " << c.at_least;
    EXPECT_EQ(picture.Height(), c.decoded_height);
  }
}

TEST(IconSetCli, SizesOptionWritesTheSetAndListReadsItBack) {
  TempDir dir;
  const std::string picture = dir.Write("logo.png", test::PatternRgbaPng(512, 256));
  std::string out;
  std::string err;
  const TextOut to_out = [&](std::string_view text) { out += text; };
  const TextOut to_err = [&](std::string_view text) { err += text; };
  ASSERT_EQ(RunConvertCli({"--sizes", "favicon", picture}, to_out, to_err), kExitAllConverted) << err;
  out.clear();
  ASSERT_EQ(RunConvertCli({"--list", dir.File("logo.ico")}, to_out, to_err), kExitAllConverted) << err;
  EXPECT_EQ(out.substr(0, out.find('\n')), dir.File("logo.ico") + ":");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
  EXPECT_NE(out.find("16x16 32 bpp BMP"), std::string::npos) << out;
  EXPECT_NE(out.find("48x48 32 bpp BMP"), std::string::npos) << out;

  err.clear();
  const std::string not_icon = dir.Write("not.ico", {'n', 'o'});
  EXPECT_EQ(RunConvertCli({"--list", not_icon, dir.File("logo.ico")}, to_out, to_err), kExitSomeNotConverted);
  EXPECT_EQ(err, "mefa-pix-convert: " + not_icon + ": " + std::string(kNotAnIconFile) + ".\n");
}

}  // namespace
}  // namespace mefa
