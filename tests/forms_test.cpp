// Cursors and .icns files: the ARGB coding, the .icns layout and its
// table of contents, hotspots through the fit, our own readers, the
// companion's round trips, and the hotspot refused as a usage error.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "convert/cursor_hotspot.h"
#include "convert/icon_request.h"
#include "convert/icon_set.h"
#include "convert/list_icon.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/straight_bgra.h"
#include "icon/icns_argb.h"
#include "icon/icns_listing.h"
#include "icon/icns_writer.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"
#include "support/cli_run.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/square_pictures.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

using test::CliRun;
using test::RunCli;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

Picture Solid(int side, std::uint32_t bgra) {
  Picture square(side, side, PixelLayout::kBgra32);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      for (int c = 0; c < 4; ++c) square.Row(y)[4 * static_cast<std::size_t>(x) + static_cast<std::size_t>(c)] =
          static_cast<std::uint8_t>(bgra >> (8 * c));
    }
  }
  return square;
}

// As every form stores it: no colour under alpha 0.
Picture Cleared(Picture square) {
  for (int y = 0; y < square.Height(); ++y) {
    std::uint8_t* pixel = square.Row(y).data();
    for (int x = 0; x < square.Width(); ++x, pixel += 4) {
      if (pixel[3] == 0) pixel[0] = pixel[1] = pixel[2] = 0;
    }
  }
  return square;
}

// Runs longer than one code (130) and literals longer than one (128): a
// solid square, and a patterned one whose neighbours mostly differ.
TEST(IcnsArgb, CodesAndDecodesEveryRunAndLiteralLength) {
  std::vector<Picture> squares;
  squares.push_back(Solid(16, 0xFF102030));
  squares.push_back(Solid(32, 0x00000000));
  squares.push_back(test::PatternedSquare(16));
  squares.push_back(test::PatternedSquare(32));
  squares.push_back(test::PatternedSquare(1));
  for (const Picture& square : squares) {
    const Bytes data = EncodeIcnsArgb(square);
    ASSERT_EQ(std::string(data.begin(), data.begin() + 4), "ARGB");
    const Picture back = DecodeIcnsArgb(data, square.Width());
    EXPECT_EQ(test::LargestDifference(back, Cleared(ToStraightBgra(square))), 0) << "side " << square.Width();
  }
  // 32 × 32 of one value: per plane 7 runs of 130 and one of 114, two bytes each.
  EXPECT_EQ(EncodeIcnsArgb(Solid(32, 0xFF000000)).size(), 4u + 4 * 8 * 2);
}

TEST(IcnsArgb, DamagedDataFailsCleanly) {
  const Bytes data = EncodeIcnsArgb(test::PatternedSquare(16));
  for (std::size_t length = 0; length < data.size(); ++length) {
    EXPECT_THROW(DecodeIcnsArgb(std::span<const std::uint8_t>(data).first(length), 16), InvalidPicture) << length;
  }
  Bytes wrong_magic = data;
  wrong_magic[0] = 'a';
  EXPECT_THROW(DecodeIcnsArgb(wrong_magic, 16), InvalidPicture);
  // The same data read as a larger square runs out; as a smaller one, a run overshoots or data is left.
  EXPECT_THROW(DecodeIcnsArgb(data, 17), InvalidPicture);
}

TEST(IcnsWriter, WritesEachTypeOfTheSizesGivenWithATableOfContents) {
  struct Case {
    std::vector<int> sides;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {{16, 32, 64, 128, 256, 512, 1024}, {"ic04", "ic05", "ic11", "ic12", "ic07", "ic08", "ic13", "ic09", "ic14", "ic10"}},
      {{256, 16}, {"ic04", "ic08", "ic13"}},
      {{64}, {"ic12"}},
  };
  for (const Case& c : cases) {
    const Bytes file = WriteIcns(test::PatternedSquares(c.sides));
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "icns");
    EXPECT_EQ(Be32(file, 4), file.size());
    ASSERT_EQ(std::string(file.begin() + 8, file.begin() + 12), "TOC ");
    EXPECT_EQ(Be32(file, 12), 8 + 8 * c.types.size());
    // The table names each element that follows, with its length.
    std::size_t at = 8 + Be32(file, 12);
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      const std::size_t toc = 16 + 8 * i;
      EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(toc), file.begin() + static_cast<std::ptrdiff_t>(toc) + 4), c.types[i]);
      EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at) + 4), c.types[i]);
      EXPECT_EQ(Be32(file, toc + 4), Be32(file, at + 4));
      at += Be32(file, at + 4);
    }
    EXPECT_EQ(at, file.size());
    // Our own reader sees the very pixels, at each type's size.
    for (const auto& [type, picture] : test::IcnsElements(file)) {
      const auto side = std::find_if(c.sides.begin(), c.sides.end(), [&](int s) { return s == picture.Width(); });
      ASSERT_NE(side, c.sides.end()) << type;
      EXPECT_EQ(test::LargestDifference(picture, Cleared(test::PatternedSquare(*side))), 0) << type;
    }
  }
}

TEST(IcnsWriter, RefusesWhatNoTypeHolds) {
  const auto refused = [](std::vector<Picture> entries) {
    EXPECT_THROW(WriteIcns(entries), InvalidPicture);
  };
  refused({});
  refused(test::PatternedSquares(std::vector<int>{48}));
  refused(test::PatternedSquares(std::vector<int>{32, 32}));
  std::vector<Picture> not_square;
  not_square.emplace_back(32, 16, PixelLayout::kBgra32);
  refused(std::move(not_square));
}

TEST(IcnsListing, ListsEachElementAndWarnsAboutWhatMacOsWouldNotRead) {
  const Bytes good = WriteIcns(test::PatternedSquares(std::vector<int>{16, 128}));
  // Header 8, table 24, then ic04 at 32 and ic07 after it.
  const std::size_t ic04_length = Be32(good, 36);
  const std::size_t ic07 = 32 + ic04_length;
  EXPECT_EQ(IcnsListingLines([&] { MemorySource s(good); return ListIcns(s); }()),
            (std::vector<std::string>{"TOC  16 bytes", "ic04 16x16 ARGB " + std::to_string(ic04_length - 8) + " bytes",
                                      "ic07 128x128 PNG " + std::to_string(good.size() - ic07 - 8) + " bytes"}));

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string warning;
  };
  const Case cases[] = {
      {"header length", [](Bytes& b) { b[7] ^= 1; }, "warning: the header gives the file's length as"},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 10); }, "  warning: the data runs past the end of the file"},
      {"element shorter than its header", [](Bytes& b) { b[37] = b[38] = 0; b[39] = 4; },
       "  warning: the element's length, 4, is shorter than its header"},
      {"table of contents", [](Bytes& b) { b[19] = '5'; }, "warning: the table of contents does not match the elements"},
      {"PNG in an ARGB type", [ic07](Bytes& b) { b[ic07 + 3] = '4'; }, "  warning: ic04 holds ARGB data, not PNG"},
      {"ARGB in a PNG type", [](Bytes& b) { b[35] = '7'; }, "  warning: ic07 holds PNG data, not ARGB"},
      {"PNG of another size", [ic07](Bytes& b) { b[ic07 + 3] = '8'; }, "  warning: the image is 128x128 but ic08 holds 256x256"},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    c.damage(file);
    MemorySource source(file);
    const std::vector<std::string> lines = IcnsListingLines(ListIcns(source));
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(c.warning); });
    EXPECT_TRUE(found) << c.name << ": " << ::testing::PrintToString(lines);
  }
  const Bytes not_icns{'i', 'c', 'o', 'n', 0, 0, 0, 8};
  MemorySource source(not_icns);
  EXPECT_THROW(ListIcns(source), InvalidPicture);
}

// Every byte of a small .icns changed in turn: the listing and the
// decoding of each element list or fail with our own failures, never
// read outside the file.
TEST(IcnsListing, EveryByteChangedListsOrFailsCleanly) {
  const Bytes good = WriteIcns(test::PatternedSquares(std::vector<int>{16, 32}));
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(good[at] ^ 0x80)}) {
      Bytes file = good;
      file[at] = value;
      MemorySource source(file);
      try {
        const IcnsListing listing = ListIcns(source);
        IcnsListingLines(listing);
        for (const IcnsListingElement& element : listing.elements) {
          if (element.kind != "ARGB" || element.known == nullptr || std::uint64_t{element.offset} + element.bytes > file.size()) {
            continue;
          }
          try {
            DecodeIcnsArgb(std::span<const std::uint8_t>(file).subspan(element.offset, element.bytes), element.known->side);
          } catch (const InvalidPicture&) {
          }
        }
      } catch (const InvalidPicture&) {
      } catch (const ReadFailure&) {
      }
    }
  }
}

// A pixel of a picture decoded at its own size, by its centre.
Hotspot MapHotspot(Hotspot point, const PixelRect& crop, int size, int pad_percent) {
  return FittedHotspot({point.x + 0.5, point.y + 0.5}, {{crop.width, crop.height}, 1, crop}, size, pad_percent);
}

// Pixel centres map to pixel centres, through the crop and the margin,
// rounded, and clamped to the square.
TEST(Hotspot, MapsThroughTheSameFitAsThePixels) {
  struct Case {
    Hotspot point;
    PixelRect crop;
    int size;
    int pad;
    Hotspot expected;
  };
  const Case cases[] = {
      {{3, 2}, {0, 0, 64, 64}, 64, 0, {3, 2}},       // own size: unchanged
      {{3, 2}, {0, 0, 64, 64}, 32, 0, {1, 1}},       // 1.25, 0.75
      {{3, 2}, {0, 0, 64, 64}, 48, 0, {2, 1}},       // 2.125, 1.375
      {{63, 63}, {0, 0, 64, 64}, 32, 0, {31, 31}},   // the last pixel stays the last
      {{0, 0}, {0, 0, 64, 32}, 32, 0, {0, 8}},       // a wide picture sits lower
      {{0, 0}, {0, 0, 64, 64}, 32, 10, {3, 3}},      // the margin, 3 px
      {{10, 10}, {20, 20, 16, 16}, 16, 0, {0, 0}},   // left of a trim: clamped
      {{40, 40}, {20, 20, 16, 16}, 32, 0, {31, 31}}, // right of it: clamped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapHotspot(c.point, c.crop, c.size, c.pad), c.expected)
        << c.point.x << "," << c.point.y << " at " << c.size << " pad " << c.pad;
  }
}

// A 64 × 64 arrow: red where x >= y, in the left 40 columns.
Bytes ArrowPng() {
  std::vector<std::uint32_t> rgba(64 * 64, 0);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (x >= y) rgba[static_cast<std::size_t>(y * 64 + x)] = 0xE02010FFu;
    }
  }
  return test::RgbaPng(64, 64, rgba);
}

TEST(Cursor, HotspotsAreWrittenPerEntryAndReadBack) {
  TempDir dir;
  const std::string arrow = dir.Write("arrow.png", ArrowPng());
  const CliRun run = RunCli({"--sizes", "cursor", "--hotspot", "3,2", "--upscale", "-o", dir.File("arrow.cur"), arrow});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bytes cursor = test::ReadFileBytes(dir.File("arrow.cur"));
  EXPECT_EQ(cursor[2], 2) << "directory type 2";
  const IcoListing listing = ListIco(cursor);
  EXPECT_TRUE(listing.cursor);
  EXPECT_EQ(ListingLines(listing),
            (std::vector<std::string>{"32x32 32 bpp BMP 4264 bytes, hotspot 1,1", "48x48 32 bpp BMP 9640 bytes, hotspot 2,1",
                                      "64x64 32 bpp BMP 16936 bytes, hotspot 3,2",
                                      "96x96 32 bpp BMP 38056 bytes, hotspot 5,3",
                                      "128x128 32 bpp BMP 67624 bytes, hotspot 7,5"}));
  // The entries are the icon's very pixels.
  ASSERT_EQ(RunCli({"--sizes", "cursor", "--upscale", "-o", dir.File("arrow.ico"), arrow}).status, 0);
  const auto icon = test::IconEntries(test::ReadFileBytes(dir.File("arrow.ico")));
  for (const auto& [side, picture] : test::IconEntries(cursor)) {
    EXPECT_EQ(test::LargestDifference(picture, icon.at(side)), 0) << side;
  }
}

TEST(Cursor, AHotspotOutsideThePictureIsAUsageError) {
  TempDir dir;
  const std::string arrow = dir.Write("arrow.png", ArrowPng());
  const CliRun one = RunCli({"--sizes", "32", "--format", "cur", "--hotspot", "64,0", arrow});
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.err, "mefa-pix-convert: " + arrow + ": the hotspot 64,0 lies outside the picture (64 x 64)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("arrow.cur")));
  const CliRun several = RunCli({"--sizes", "32", "--hotspot", "0,64", "-o", dir.File("a.cur"), arrow, arrow});
  EXPECT_EQ(several.status, 2);
  EXPECT_NE(several.err.find("the hotspot 0,64 lies outside the picture"), std::string::npos) << several.err;
  // The last pixel is inside.
  EXPECT_EQ(RunCli({"--sizes", "32", "--format", "cur", "--hotspot", "63,63", arrow}).status, 0);
  EXPECT_EQ(ListingLines(ListIco(test::ReadFileBytes(dir.File("arrow.cur")))),
            std::vector<std::string>{"32x32 32 bpp BMP 4264 bytes, hotspot 31,31"});
}

TEST(Forms, FormatFollowsTheNameOrTheOption) {
  TempDir dir;
  const std::string arrow = dir.Write("arrow.png", ArrowPng());
  struct Case {
    std::vector<std::string> arguments;
    std::string written;
    std::string magic;
  };
  const Case cases[] = {
      {{"--sizes", "32", "-o", dir.File("x.ICNS"), arrow}, "x.ICNS", "icns"},
      {{"--sizes", "32", "-o", dir.File("y.Cur"), arrow}, "y.Cur", std::string("\0\0\2\0", 4)},
      {{"--sizes", "32", "-o", dir.File("z.ico"), arrow}, "z.ico", std::string("\0\0\1\0", 4)},
      {{"--sizes", "32", "--format", "icns", arrow}, "arrow.icns", "icns"},
      {{"--sizes", "32", "--format", "ico", arrow}, "arrow.ico", std::string("\0\0\1\0", 4)},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(dir.File(c.written)), std::string::npos) << run.out;
    const Bytes file = test::ReadFileBytes(dir.File(c.written));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), c.magic) << c.written;
  }
}

// A picture whose every pixel differs, some fully transparent, and a
// transparent border of `border` px for --trim to cut.
Bytes Busy(std::uint32_t width, std::uint32_t height, std::uint32_t border = 0) {
  std::vector<std::uint32_t> rgba(width * height, 0);
  for (std::uint32_t y = border; y < height - border; ++y) {
    for (std::uint32_t x = border; x < width - border; ++x) {
      const std::uint32_t i = y * width + x;
      rgba[i] = static_cast<std::uint32_t>(i * 2654435761u) | (i % 7 == 0 ? 0 : 0x80);
    }
  }
  return test::RgbaPng(width, height, rgba);
}

// Taken apart and built again from the PNGs with -o and the same sizes,
// the PNGs in any order: the same bytes, for every way a cursor can be made
// (each PNG's name carries its entry's hotspot).
TEST(Forms, ExtractedAndRebuiltGivesTheSameFile) {
  struct Case {
    std::vector<std::string> options;  // --sizes first
    std::vector<std::string> sources;
    std::string name;
  };
  const Case cases[] = {
      {{"--sizes", "mac", "--upscale"}, {"wide.png"}, "app.icns"},
      {{"--sizes", "cursor", "--upscale"}, {"tall.png"}, "plain.cur"},
      {{"--sizes", "16,32,256"}, {"tall.png"}, "png.cur"},
      {{"--sizes", "cursor", "--hotspot", "150,100"}, {"tall.png"}, "hotspot.cur"},
      {{"--sizes", "cursor", "--trim", "--hotspot", "40,60"}, {"bordered.png"}, "trim.cur"},
      {{"--sizes", "cursor", "--pad", "10"}, {"tall.png"}, "pad.cur"},
      {{"--sizes", "cursor", "--pad", "25", "--hotspot", "299,299"}, {"tall.png"}, "pad-corner.cur"},
      {{"--sizes", "cursor", "--upscale", "--hotspot", "7,9"}, {"small.png"}, "upscale.cur"},
      {{"--sizes", "cursor", "--background", "navy", "--hotspot", "3,3"}, {"tall.png"}, "background.cur"},
      {{"--sizes", "16,32,48,64", "--trim", "--pad", "10", "--hotspot", "5,6"}, {"hand16.png", "bordered.png"},
       "several.cur"},
      {{"--sizes", "16,32,48", "--hotspot", "2,2"}, {"hand16.png", "hand48.png", "small.png"}, "hand.cur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("wide.png", Busy(300, 200));
    dir.Write("tall.png", Busy(300, 300));
    dir.Write("bordered.png", Busy(300, 300, 30));
    dir.Write("small.png", Busy(40, 40));
    dir.Write("hand16.png", Busy(16, 16));
    dir.Write("hand48.png", Busy(48, 44));
    std::vector<std::string> make = c.options;
    make.insert(make.end(), {"-o", dir.File(c.name)});
    for (const std::string& source : c.sources) make.push_back(dir.File(source));
    const CliRun made = RunCli(make);
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::create_directory(dir.path() / "apart");
    const std::string icon = dir.File("apart/" + c.name);
    std::filesystem::copy_file(dir.File(c.name), icon);
    const CliRun extract = RunCli({"--extract", icon});
    ASSERT_EQ(extract.status, 0) << extract.err;
    // Smallest first, the opposite of the sizes the originals came from.
    // (The folder's own listing order differs by system.)
    const std::string prefix = c.name.substr(0, c.name.find('.')) + "-";
    std::vector<std::pair<int, std::string>> pngs;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "apart")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix)) pngs.emplace_back(std::stoi(name.substr(prefix.size())), entry.path().string());
    }
    std::sort(pngs.begin(), pngs.end());
    std::vector<std::string> again{"--sizes", c.options[1], "-o", dir.File("again-" + c.name)};
    for (const auto& [size, path] : pngs) again.push_back(path);
    ASSERT_GT(again.size(), 4u);
    const CliRun rebuilt = RunCli(again);
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_EQ(test::ReadFileBytes(dir.File("again-" + c.name)), test::ReadFileBytes(icon));
    if (c.name.ends_with(".cur")) {
      EXPECT_EQ(ListingLines(ListIco(test::ReadFileBytes(dir.File("again-" + c.name)))),
                ListingLines(ListIco(test::ReadFileBytes(icon))));
    }
  }
}

TEST(Forms, ListingNamesEachIcnsElement) {
  TempDir dir;
  const std::string arrow = dir.Write("arrow.png", ArrowPng());
  ASSERT_EQ(RunCli({"--sizes", "16,32,64", "-o", dir.File("a.icns"), arrow}).status, 0);
  const std::vector<std::string> lines = ListIconFile(dir.File("a.icns"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "TOC  32 bytes");
  EXPECT_TRUE(lines[1].starts_with("ic04 16x16 ARGB ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("ic05 32x32 ARGB ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("ic11 32x32 PNG ")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("ic12 64x64 PNG ")) << lines[4];
}

}  // namespace
}  // namespace mefa
