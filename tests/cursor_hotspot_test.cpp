// A cursor's hotspot: counted in the picture's own pixels whatever scale it
// is decoded at, kept by pictures drawn for a size, carried by names, and
// refused as a usage error when it lies outside its picture.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/cursor_hotspot.h"
#include "core/straight_bgra.h"
#include "icon/ico_listing.h"
#include "support/cli_run.h"
#include "support/icon_entries.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {

// Failures print "3,2", not the bytes.
void PrintTo(const Hotspot& hotspot, std::ostream* out) { *out << hotspot.x << "," << hotspot.y; }

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::CliRun;
using test::RunCli;
using test::TempDir;

// Each entry's hotspot, by size.
std::map<int, Hotspot> Hotspots(const std::string& cursor) {
  std::map<int, Hotspot> by_size;
  for (const IcoListingEntry& entry : ListIco(test::ReadFileBytes(cursor)).entries) {
    by_size[static_cast<int>(entry.width)] = {entry.hotspot_x, entry.hotspot_y};
  }
  return by_size;
}

std::string Text(Hotspot h) { return std::to_string(h.x) + "," + std::to_string(h.y); }

TEST(HotspotInName, TheEndOfTheNameLessItsExtension) {
  const std::pair<std::string, std::optional<Hotspot>> cases[] = {
      {"/p/arrow-32-hotspot-3,2.png", Hotspot{3, 2}},
      {"/p/arrow-48-32bpp-2-hotspot-0,65535.png", Hotspot{0, 65535}},
      {"/p/arrow-hotspot-3,2", Hotspot{3, 2}},
      {"/p/a-hotspot-1,2-hotspot-3,4.png", Hotspot{3, 4}},
      {"/p/arrow-32.png", std::nullopt},
      {"/p/arrow-hotspot-65536,0.png", std::nullopt},
      {"/p/arrow-hotspot-3,2-x.png", std::nullopt},
      {"/p/arrow-hotspot-3,2.tar.png", std::nullopt},
      {"/p/arrow-hotspot-3.png", std::nullopt},
      {"/p/arrow-HOTSPOT-3,2.png", std::nullopt},
      {"/p/hotspot-3,2.png", std::nullopt},
      {"/p/x-hotspot-3,2/arrow.png", std::nullopt},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(HotspotInName(path), expected) << path;
}

// Which pixels a hotspot counts in when there are several sources, and how
// it reaches the others.
TEST(CursorHotspots, AskedNamedOrCarriedOver) {
  struct Case {
    const char* what;
    std::optional<Hotspot> asked;
    std::vector<std::pair<std::string, PictureSize>> sources;
    std::vector<Hotspot> expected;  // the pixel each point falls in, in its source
  };
  const Case cases[] = {
      {"asked: the first's pixel, carried in proportion", Hotspot{4, 4},
       {{"/p/a16.png", {16, 16}}, {"/p/a64.png", {64, 64}}, {"/p/wide.png", {64, 32}}},
       {{4, 4}, {18, 18}, {18, 9}}},
      {"asked: names are not read", Hotspot{1, 1},
       {{"/p/a-hotspot-9,9.png", {16, 16}}, {"/p/b-hotspot-30,30.png", {32, 32}}}, {{1, 1}, {3, 3}}},
      {"named: each its own, the rest carry the first's", std::nullopt,
       {{"/p/a-hotspot-3,5.png", {16, 16}}, {"/p/b.png", {64, 64}}, {"/p/c-hotspot-40,8.png", {64, 64}}},
       {{3, 5}, {14, 22}, {40, 8}}},
      {"neither: 0,0 everywhere", std::nullopt, {{"/p/a.png", {16, 16}}, {"/p/b-hotspot-7,7.png", {32, 32}}, {"/p/c.png", {300, 200}}},
       {{0, 0}, {7, 7}, {9, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorHotspots hotspots(c.asked);
    for (const auto& [path, own] : c.sources) hotspots.Add(path, own);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const PicturePoint point = hotspots.Of(i);
      EXPECT_EQ((Hotspot{static_cast<int>(point.x), static_cast<int>(point.y)}), c.expected[i]) << i;
    }
  }
}

// The same picture as a PNG and as a JPEG, which is decoded at a quarter of
// its size for a cursor's sizes: the hotspot is in the picture's own pixels
// in both.
TEST(CursorHotspotCli, AJpegDecodedSmallerCountsItsOwnPixels) {
  TempDir dir;
  for (const auto& [width, height] : {std::pair{1200, 1200}, std::pair{1200, 800}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    const Bytes samples = test::GradientRgb(width, height);
    std::vector<std::uint32_t> rgba;
    for (std::size_t i = 0; i < samples.size(); i += 3) {
      rgba.push_back(std::uint32_t{samples[i]} << 24 | std::uint32_t{samples[i + 1]} << 16 | samples[i + 2] << 8 | 0xFF);
    }
    const std::string png = dir.Write(size + ".png", test::RgbaPng(width, height, rgba));
    const Bytes jpeg_bytes = test::MakeJpeg(width, height, samples);
    const std::string jpeg = dir.Write(size + ".jpg", jpeg_bytes);
    const std::string sniffed = dir.Write(size + "-jpeg.png", jpeg_bytes);  // read for what it holds
    const std::vector<std::vector<std::string>> framings{{}, {"--pad", "10"}};
    for (const std::vector<std::string>& framing : framings) {
      for (const Hotspot hotspot : {Hotspot{200, 200}, Hotspot{1000, height * 5 / 6}, Hotspot{width - 1, height - 1}}) {
        SCOPED_TRACE(Text(hotspot) + (framing.empty() ? "" : " --pad 10"));
        std::map<std::string, std::map<int, Hotspot>> by_file;
        for (const std::string& picture : {png, jpeg, sniffed}) {
          std::vector<std::string> arguments{"--sizes", "cursor", "--hotspot", Text(hotspot), "-o", dir.File("a.cur")};
          arguments.insert(arguments.end(), framing.begin(), framing.end());
          arguments.push_back(picture);
          const CliRun run = RunCli(arguments);
          ASSERT_EQ(run.status, 0) << run.err;
          by_file[picture] = Hotspots(dir.File("a.cur"));
        }
        ASSERT_EQ(by_file[png].size(), 5u);
        EXPECT_EQ(by_file[jpeg], by_file[png]);
        EXPECT_EQ(by_file[sniffed], by_file[png]);
      }
    }
    // Beside the picture too.
    ASSERT_EQ(RunCli({"--sizes", "cursor", "--format", "cur", "--hotspot", "200,200", jpeg}).status, 0);
    EXPECT_EQ(Hotspots(dir.File(size + ".cur")).at(128), (width == height ? Hotspot{21, 21} : Hotspot{21, 42}));
    // Outside: the picture's own size is said.
    const CliRun outside = RunCli({"--sizes", "cursor", "--hotspot", std::to_string(width) + ",0", "-o", dir.File("b.cur"), jpeg});
    EXPECT_EQ(outside.status, 2);
    EXPECT_EQ(outside.err, "mefa-pix-convert: " + jpeg + ": the hotspot " + std::to_string(width) +
                               ",0 lies outside the picture (" + std::to_string(width) + " x " +
                               std::to_string(height) + ")\n");
  }
}

// A 64 × 64 drawing and the same drawing made by hand for 16 (a quarter of
// its size), each with a transparent border of an eighth of its side.
Bytes Framed(int side, std::uint32_t colour, int height = 0) {
  const int rows = height != 0 ? height : side;
  const int border = side / 8;
  std::vector<std::uint32_t> rgba(static_cast<std::size_t>(side * rows), 0);
  for (int y = border; y < rows - border; ++y) {
    for (int x = border; x < side - border; ++x) rgba[static_cast<std::size_t>(y * side + x)] = colour;
  }
  return test::RgbaPng(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(rows), rgba);
}

std::uint8_t AlphaAt(const Picture& square, Hotspot at) {
  return ToStraightBgra(square).Row(at.y)[4 * static_cast<std::size_t>(at.x) + 3];
}

// A picture drawn for a size goes in unscaled, untrimmed and without a
// margin: its hotspot too. Among several sources, --hotspot is in the
// first one's pixels, carried to the others in proportion.
TEST(CursorHotspotCli, APictureDrawnForASizeKeepsItsHotspot) {
  TempDir dir;
  const std::string a16 = dir.Write("a16.png", Framed(16, 0x2040E0FFu));
  const std::string a64 = dir.Write("a64.png", Framed(64, 0xE02010FFu));
  const std::string wide16 = dir.Write("wide16.png", Framed(16, 0x20E040FFu, 12));
  struct Case {
    std::vector<std::string> arguments;  // before the sources
    std::vector<std::string> sources;
    std::map<int, Hotspot> expected;
  };
  const Case cases[] = {
      // 4,4 is 18,18 of a64, whose trim leaves 8..55: (18 - 8) × 32 / 48.
      {{"--sizes", "16,32", "--trim", "--hotspot", "4,4"}, {a16, a64}, {{16, {4, 4}}, {32, {6, 6}}}},
      // The margin of 3 px at 32 leaves 26: 3 + (18 - 8) × 26 / 48.
      {{"--sizes", "16,32", "--trim", "--pad", "10", "--hotspot", "4,4"}, {a16, a64}, {{16, {4, 4}}, {32, {8, 8}}}},
      {{"--sizes", "16,32", "--hotspot", "4,4"}, {a16, a64}, {{16, {4, 4}}, {32, {9, 9}}}},
      // In a64's pixels: 16,16 is 4.1 of a16's.
      {{"--sizes", "16,32", "--trim", "--hotspot", "16,16"}, {a64, a16}, {{16, {4, 4}}, {32, {5, 5}}}},
      // Put in 2 px lower, as its pixels are; 4.5 of 12 rows is 24 of a64's 64.
      {{"--sizes", "16,32", "--trim", "--hotspot", "4,4"}, {wide16, a64}, {{16, {4, 6}}, {32, {6, 10}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", dir.File("t.cur")});
    arguments.insert(arguments.end(), c.sources.begin(), c.sources.end());
    SCOPED_TRACE(testing::PrintToString(arguments));
    const CliRun run = RunCli(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Hotspots(dir.File("t.cur")), c.expected);
    // On the drawing, not on its transparent border.
    const std::map<int, Picture> entries = test::IconEntries(test::ReadFileBytes(dir.File("t.cur")));
    for (const auto& [size, hotspot] : c.expected) EXPECT_NE(AlphaAt(entries.at(size), hotspot), 0) << size;
  }
}

// Without --hotspot a source's name may carry its own; one outside its
// picture is a usage error naming that source.
TEST(CursorHotspotCli, NamesCarryHotspotsAndAreChecked) {
  TempDir dir;
  const std::string hand = dir.Write("hand-hotspot-3,5.png", Framed(16, 0x2040E0FFu));
  const std::string big = dir.Write("big.png", Framed(64, 0xE02010FFu));
  const std::string big_named = dir.Write("big-hotspot-40,8.png", Framed(64, 0xE02010FFu));
  struct Case {
    std::vector<std::string> arguments;
    std::string written;
    std::map<int, Hotspot> expected;
  };
  const std::string cursor = dir.File("t.cur");
  const Case cases[] = {
      {{"--sizes", "16,32", "-o", cursor, hand, big}, cursor, {{16, {3, 5}}, {32, {7, 11}}}},
      {{"--sizes", "16,32", "-o", cursor, big_named, hand}, cursor, {{16, {3, 5}}, {32, {20, 4}}}},
      {{"--sizes", "16,32", "--hotspot", "1,1", "-o", cursor, hand, big_named}, cursor, {{16, {1, 1}}, {32, {3, 3}}}},
      {{"--sizes", "16", "--format", "cur", hand}, dir.File("hand-hotspot-3,5.cur"), {{16, {3, 5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CliRun run = RunCli(c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Hotspots(c.written), c.expected);
  }
  const std::string outside = dir.Write("small-hotspot-16,0.png", Framed(16, 0x2040E0FFu));
  const CliRun run = RunCli({"--sizes", "16,32", "-o", dir.File("u.cur"), big, outside});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "mefa-pix-convert: " + outside + ": the hotspot 16,0 its name gives lies outside the picture (16 x 16)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("u.cur")));
  // Icons have no hotspot: the name is only a name.
  EXPECT_EQ(RunCli({"--sizes", "16,32", "-o", dir.File("u.ico"), big, outside}).status, 0);
}

}  // namespace
}  // namespace mefa
