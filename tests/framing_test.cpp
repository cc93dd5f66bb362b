// Margins, trim and backgrounds, for every form: the margin per size, a
// drawing off-centre in a wide transparent border filling the square after
// a trim (held whole and reduced while decoded), the colours, and the
// hand-drawn size that keeps its pixels but gets the background.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "convert/icon_request.h"
#include "convert/icon_set.h"
#include "core/failures.h"
#include "scale/framing.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

int RunCli(const std::vector<std::string>& arguments, std::string* err = nullptr) {
  return RunConvertCli(
      arguments, [](std::string_view) {}, [&](std::string_view text) { if (err) *err += text; });
}

// A picture of width x height, transparent but for an opaque rectangle.
Bytes PictureWithBlock(std::uint32_t width, std::uint32_t height, int left, int top, int side, std::uint32_t rgba) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
  for (int y = top; y < top + side; ++y) {
    for (int x = left; x < left + side; ++x) pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = rgba;
  }
  return test::RgbaPng(width, height, pixels);
}

std::uint8_t AlphaAt(const Picture& p, int x, int y) { return p.Row(y)[4 * static_cast<std::size_t>(x) + 3]; }

// The widest band along the left edge, on the middle row, that is fully transparent.
int LeftBorder(const Picture& square) {
  int x = 0;
  while (x < square.Width() && AlphaAt(square, x, square.Height() / 2) == 0) ++x;
  return x;
}

TEST(Framing, PadLeavesItsShareOfEachSideTransparentRoundedPerSize) {
  struct Case {
    int size;
    int percent;
    int border;
  };
  const Case cases[] = {
      {16, 0, 0},  {16, 3, 0},   {16, 10, 2}, {16, 25, 4},   {20, 12, 2},
      {32, 10, 3}, {48, 25, 12}, {64, 40, 26}, {256, 40, 102}, {256, 1, 3},
  };
  TempDir dir;
  // Opaque edge to edge, so that the border is the margin alone.
  const std::string picture = dir.Write("full.png", PictureWithBlock(300, 300, 0, 0, 300, 0x336699FF));
  for (const Case& c : cases) {
    EXPECT_EQ(PadPixels(c.size, c.percent), c.border);
    std::string err;
    ASSERT_EQ(RunCli({"--sizes", std::to_string(c.size), "--pad", std::to_string(c.percent), picture}, &err), 0) << err;
    const auto entries = test::IconEntries(test::ReadFileBytes(dir.File("full.ico")));
    const Picture& square = entries.at(c.size);
    EXPECT_EQ(LeftBorder(square), c.border) << c.size << " at " << c.percent << "%";
    EXPECT_EQ(AlphaAt(square, c.border, c.border), 255) << "the corner inside the margin";
  }
}

TEST(Framing, TrimMakesAnOffCentreDrawingFillTheSquare) {
  struct Case {
    const char* name;
    Bytes picture;
  };
  const Case cases[] = {
      // Held whole.
      {"small.png", PictureWithBlock(200, 100, 150, 10, 20, 0xCC2200FF)},
      // Large enough to be reduced while decoded; the drawing on the reduced grid.
      {"large.png", PictureWithBlock(2000, 1000, 1280, 96, 384, 0xCC2200FF)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Write(c.name, c.picture);
    const std::string icon = dir.File(std::string(c.name).substr(0, std::string(c.name).find('.')) + ".ico");
    ASSERT_EQ(RunCli({"--sizes", "16,32", path}), 0);
    EXPECT_EQ(AlphaAt(test::IconEntries(test::ReadFileBytes(icon)).at(16), 0, 0), 0) << c.name << ": untrimmed";
    ASSERT_EQ(RunCli({"--sizes", "16,32", "--trim", path}), 0);
    for (const auto& [side, square] : test::IconEntries(test::ReadFileBytes(icon))) {
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) ASSERT_EQ(AlphaAt(square, x, y), 255) << c.name << " " << side << ": " << x << "," << y;
      }
    }
    // Trimmed and padded: the margin is around the drawing, not the picture.
    ASSERT_EQ(RunCli({"--sizes", "32", "--trim", "--pad", "25", path}), 0);
    EXPECT_EQ(LeftBorder(test::IconEntries(test::ReadFileBytes(icon)).at(32)), 8) << c.name;
  }
}

TEST(Framing, NothingToTrimIsSaidClearly) {
  TempDir dir;
  const std::string path = dir.Write("clear.png", PictureWithBlock(40, 40, 0, 0, 0, 0));
  std::string err;
  EXPECT_EQ(RunCli({"--sizes", "16", "--trim", path}, &err), 1);
  EXPECT_EQ(err, "mefa-pix-convert: The picture is fully transparent: there is nothing to trim to.\n");
  err.clear();
  EXPECT_EQ(RunCli({"--sizes", "16", "--trim", "-o", dir.File("a.icns"), path, path}, &err), 1);
  EXPECT_EQ(err, "mefa-pix-convert: " + path + ": The picture is fully transparent: there is nothing to trim to.\n");
}

TEST(Colour, NamesAndHexParse) {
  struct Case {
    const char* text;
    std::optional<Colour> colour;
  };
  const Case cases[] = {
      {"#203040", Colour{0x20, 0x30, 0x40, 255}},
      {"#20304080", Colour{0x20, 0x30, 0x40, 0x80}},
      {"#ABCdef", Colour{0xAB, 0xCD, 0xEF, 255}},
      {"white", Colour{255, 255, 255, 255}},
      {"RebeccaPurple", Colour{0x66, 0x33, 0x99, 255}},
      {"lightgoldenrodyellow", Colour{0xFA, 0xFA, 0xD2, 255}},
      {"transparent", Colour{0, 0, 0, 0}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#xyzxyz", std::nullopt},
      {"203040", std::nullopt},
      {"red ", std::nullopt},
      {"blu", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColour(c.text), c.colour) << '"' << c.text << '"';
}

// Half-covering white over black is 0.5 in linear light, sRGB 188, not the
// 128 that blending the stored bytes would give.
TEST(Framing, BackgroundIsBlendedInLinearLight) {
  Picture square(3, 1, PixelLayout::kBgra32);
  const std::uint8_t pixels[] = {255, 255, 255, 128, 10, 20, 30, 255, 0, 0, 0, 0};
  std::copy(std::begin(pixels), std::end(pixels), square.Row(0).begin());
  PutOnBackground(square, Colour{0, 0, 0, 255});
  EXPECT_EQ(std::vector<std::uint8_t>(square.Row(0).begin(), square.Row(0).begin() + 12),
            (std::vector<std::uint8_t>{188, 188, 188, 255, 10, 20, 30, 255, 0, 0, 0, 255}));
  // A see-through background: alpha combined, the margin takes its colour.
  Picture clear(1, 1, PixelLayout::kBgra32);
  PutOnBackground(clear, Colour{0x20, 0x30, 0x40, 0x80});
  EXPECT_EQ(std::vector<std::uint8_t>(clear.Row(0).begin(), clear.Row(0).begin() + 4),
            (std::vector<std::uint8_t>{0x40, 0x30, 0x20, 0x80}));
}

TEST(Framing, AHandDrawnSizeKeepsItsPixelsButGetsTheBackground) {
  TempDir dir;
  // 16 × 16: a transparent frame around an opaque block.
  const std::string small = dir.Write("app16.png", PictureWithBlock(16, 16, 4, 4, 8, 0x10E040FF));
  const std::string large = dir.Write("app.png", PictureWithBlock(64, 64, 0, 0, 64, 0x10E040FF));
  std::string err;
  ASSERT_EQ(RunCli({"--sizes", "16,32", "--pad", "25", "--background", "#203040", "-o", dir.File("app.ico"), small, large},
                   &err),
            0)
      << err;
  const auto entries = test::IconEntries(test::ReadFileBytes(dir.File("app.ico")));
  const Picture& sixteen = entries.at(16);
  // Unscaled, no margin: the block still starts at 4, the frame is the background.
  EXPECT_EQ(std::vector<std::uint8_t>(sixteen.Row(4).begin() + 16, sixteen.Row(4).begin() + 20),
            (std::vector<std::uint8_t>{0x40, 0xE0, 0x10, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(sixteen.Row(3).begin() + 16, sixteen.Row(3).begin() + 20),
            (std::vector<std::uint8_t>{0x40, 0x30, 0x20, 255}));
  // Fitted, with its margin of 8 in the background's colour.
  const Picture& big = entries.at(32);
  EXPECT_EQ(std::vector<std::uint8_t>(big.Row(16).begin() + 7 * 4, big.Row(16).begin() + 9 * 4),
            (std::vector<std::uint8_t>{0x40, 0x30, 0x20, 255, 0x40, 0xE0, 0x10, 255}));
}

}  // namespace
}  // namespace mefa
