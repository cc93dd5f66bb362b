// Taking icons apart: every kind of entry decoded (bitmaps of each depth,
// with and without mask data, PNGs), the names the PNGs get, the round
// trip through a set, and damaged icons.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "convert/extract.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/png.h"
#include "convert/icon_entry.h"
#include "icon/icon_set_writer.h"
#include "support/cli_run.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

// The test picture, 5 x 3 (odd, so rows are padded): a colour per pixel,
// a mask bit, and for 32-bit entries an alpha.
constexpr int kW = 5;
constexpr int kH = 3;
// Sets five of the 15 bits: x = 0 and 3 in row 0, x = 2 in row 1, x = 1 and 4 in row 2. The rows
// differ, so a mask read upside down or shifted shows up.
bool MaskAt(int x, int y) { return (x + y) % 3 == 0; }
// x + 2 * y runs from 0 to 8, so a palette of 16 or more has nine of its positions used, and
// smaller ones wrap: with 3 colours, pixel (4, 2) gets 8 % 3 = 2.
unsigned IndexAt(int x, int y, unsigned colours) { return static_cast<unsigned>(x + 2 * y) % colours; }
// Only (0, 0) gives 0. The sum passes 255 twice: (4, 1) gives 265, stored as 9, and (4, 2) gives
// 290, stored as 34. Pixel (3, 0) has its mask bit set yet alpha 180, which shows whether the mask
// is wrongly applied.
std::uint8_t AlphaAt(int x, int y) { return static_cast<std::uint8_t>((x * 60 + y * 25) % 256); }
// 0xRRGGBB of palette position i.
std::uint32_t PaletteColour(unsigned i) { return (0x102030u * (i + 1)) & 0xFFFFFFu; }
// Each channel stays within a byte for the 5 x 3 picture: red up to 200, green up to 180, blue
// from 200 down to 120. Pixel (4, 2) is 0xC8B478. A larger kW or kH could spill one channel into
// the next.
std::uint32_t DirectColour(int x, int y) {
  return static_cast<std::uint32_t>(x * 50) << 16 | static_cast<std::uint32_t>(y * 90) << 8 |
         static_cast<std::uint32_t>(200 - x * 20);
}

// Drives both BitmapEntry, which encodes the picture, and Expected, which works out the decoded
// pixels, so the two must read every field alike. The tests fill it by position, so the order of
// the fields matters: {8, 3} is 8 bits with 3 colours.
struct EntryRecipe {
  int bits = 32;
  unsigned colours_used = 0;  // header's count, 0: all
  bool real_alpha = false;    // 32-bit: AlphaAt, else all 0
  bool mask_data = true;      // the AND mask present
};

// Meant for depths up to 8 only; at 32 bits the shift would be undefined, so callers test the
// depth first. A 4-bit entry with no count has 1 << 4 = 16 colours.
unsigned PaletteSize(const EntryRecipe& r) { return r.colours_used != 0 ? r.colours_used : 1u << r.bits; }

// A bitmap entry of the test picture as a writer would store it.
Bytes BitmapEntry(const EntryRecipe& r) {
  Bytes out;
  // The 40-byte bitmap header, little-endian. The damage tests overwrite fields by their offset
  // from here: width at 4, height at 8, compression at 16, colour count at 32.
  PutU32(out, 40);
  PutU32(out, kW);
  // An icon's bitmap header counts the colour rows and the mask rows together, so 3 rows are
  // stored as 6. It stays doubled even when the recipe leaves the mask out.
  PutU32(out, 2 * kH);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(r.bits));
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, r.bits <= 8 ? r.colours_used : 0);
  PutU32(out, 0);
  if (r.bits <= 8) {
    // Little-endian 0x00RRGGBB puts blue, green, red and a zero byte in the file, the order of a
    // bitmap palette.
    for (unsigned i = 0; i < PaletteSize(r); ++i) PutU32(out, PaletteColour(i));
  }
  // Rows are padded to a multiple of 4 bytes: five 24-bit pixels need 15 and take 16, five 1-bit
  // pixels need 5 bits and take 4 bytes.
  const auto row_bytes = static_cast<std::size_t>(PaddedRowBytes(kW, r.bits));
  // Bitmap rows are stored from the bottom up, so the last picture row goes first.
  for (int y = kH - 1; y >= 0; --y) {
    Bytes row(row_bytes, 0);
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t rgb = DirectColour(x, y);
      const auto at = static_cast<std::size_t>(x);
      switch (r.bits) {
        case 1:
        case 4:
        case 8: {
          const std::size_t bit = at * static_cast<std::size_t>(r.bits);
          // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 3 starts at bit
          // 12: byte 1, shift 8 - 4 - 4 = 0, the low half. At 8 bits the shift is always 0.
          row[bit / 8] |= static_cast<std::uint8_t>(IndexAt(x, y, PaletteSize(r)) << (8 - r.bits - static_cast<int>(bit % 8)));
          break;
        }
        case 16: {
          // Keeps the top five bits of each channel and leaves bit 15 clear. 0xC8B478 becomes 25,
          // 22 and 15, packed as 0x66CF and stored as CF 66.
          const unsigned v = ((rgb >> 19) & 31u) << 10 | ((rgb >> 11) & 31u) << 5 | ((rgb >> 3) & 31u);
          row[2 * at] = static_cast<std::uint8_t>(v);
          row[2 * at + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: {
          const std::size_t size = static_cast<std::size_t>(r.bits / 8);
          row[size * at] = static_cast<std::uint8_t>(rgb);
          row[size * at + 1] = static_cast<std::uint8_t>(rgb >> 8);
          row[size * at + 2] = static_cast<std::uint8_t>(rgb >> 16);
          if (r.bits == 32) row[4 * at + 3] = r.real_alpha ? AlphaAt(x, y) : 0;
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // Without mask data the entry simply ends after the colour rows; nothing in the header says so.
  if (r.mask_data) {
    const auto mask_row = static_cast<std::size_t>(PaddedRowBytes(kW, 1));
    for (int y = kH - 1; y >= 0; --y) {
      Bytes row(mask_row, 0);
      for (int x = 0; x < kW; ++x) {
        // A set bit means transparent. Mask rows run bottom up and are padded like the colour
        // rows, whatever the entry's depth.
        if (MaskAt(x, y)) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  return out;
}

// 0xRRGGBBAA the entry should decode to.
std::uint32_t Expected(const EntryRecipe& r, int x, int y) {
  std::uint32_t rgb = DirectColour(x, y);
  if (r.bits <= 8) rgb = PaletteColour(IndexAt(x, y, PaletteSize(r)));
  if (r.bits == 16) {
    // Spreads 5 bits over 8 by repeating the top three at the bottom, so 31 becomes 255 and 0
    // stays 0. Here 25 becomes 200 | 6 = 206, not the 200 that was encoded.
    const auto widen = [](std::uint32_t v) { return (v << 3 | v >> 2) & 0xFF; };
    rgb = widen((rgb >> 19) & 31u) << 16 | widen((rgb >> 11) & 31u) << 8 | widen((rgb >> 3) & 31u);
  }
  std::uint32_t alpha = r.mask_data && MaskAt(x, y) ? 0 : 255;
  // Real alpha replaces whatever the mask gave. A 32-bit entry whose alpha is all 0 keeps the
  // mask's 0 or 255 instead.
  if (r.bits == 32 && r.real_alpha) alpha = AlphaAt(x, y);
  // A fully transparent pixel is expected as all zeros, its colour dropped, whether the mask or
  // the alpha made it so.
  return alpha == 0 ? 0 : rgb << 8 | alpha;
}

// Turns the stored blue, green, red, alpha bytes into 0xRRGGBBAA for comparing with Expected. It
// needs a kBgra32 picture and a position inside it, as it checks neither. Each byte is widened to
// unsigned before its shift, so a red of 128 or more does not reach a sign bit.
std::uint32_t PixelAt(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.Row(y).data() + 4 * static_cast<std::size_t>(x);
  return std::uint32_t{p[2]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 8 | p[3];
}

// What the directory claims about an entry, kept apart from the data, which has its own header.
// Nothing makes the two agree.
struct Directory {
  int width;
  int height;
  int bits;
  Bytes data;
};

// Header, directory, then each entry's data in order.
Bytes Ico(const std::vector<Directory>& entries) {
  Bytes out;
  PutU16(out, 0);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(entries.size()));
  // Data starts after the 6-byte header and 16 bytes per entry: at 38 for two entries. The offset
  // then grows by each entry's size, so the data must be appended in directory order.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Directory& e : entries) {
    // One byte per side, so 256 is stored as 0, which the icon format reads as 256.
    out.push_back(static_cast<std::uint8_t>(e.width & 0xFF));
    out.push_back(static_cast<std::uint8_t>(e.height & 0xFF));
    out.push_back(0);
    out.push_back(0);
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(e.bits));
    PutU32(out, static_cast<std::uint32_t>(e.data.size()));
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Directory& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

TEST(IcoEntry, EveryBitmapDepthWithAndWithoutMask) {
  struct Case {
    const char* name;
    EntryRecipe recipe;
  };
  const Case cases[] = {
      {"1-bit", {1}},
      {"4-bit", {4}},
      {"8-bit, 3 colours used", {8, 3}},
      {"8-bit, full palette", {8}},
      {"16-bit 5-5-5", {16}},
      {"24-bit", {24}},
      {"32-bit with alpha (the mask plays no part)", {32, 0, true}},
      {"32-bit, alpha all 0: the mask gives it", {32, 0, false}},
      {"4-bit without mask data", {4, 0, false, false}},
      {"24-bit without mask data", {24, 0, false, false}},
      {"32-bit with alpha, without mask data", {32, 0, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = DecodeIconEntry(BitmapEntry(c.recipe));
    // Size and layout are asserted before any pixel is read, because PixelAt would otherwise read
    // outside the picture. A failed assert ends the whole test, so later cases do not run.
    ASSERT_EQ(picture.Width(), kW);
    ASSERT_EQ(picture.Height(), kH);
    ASSERT_EQ(picture.Layout(), PixelLayout::kBgra32);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) EXPECT_EQ(PixelAt(picture, x, y), Expected(c.recipe, x, y)) << x << "," << y;
    }
  }
}

TEST(IcoEntry, PngEntriesOfAnyKindComeOutRgba) {
  test::PngRecipe palette;
  palette.width = 3;
  palette.height = 1;
  palette.colour_type = test::kPngPalette;
  palette.pixels = {0, 1, 2};
  palette.palette = {0xFF0000, 0x00FF00, 0x0000FF};
  // Alpha per palette position. Position 1 is green with alpha 0 and must come out as plain 0;
  // position 2 keeps its full blue beside alpha 128, so colours are not multiplied by alpha.
  palette.palette_alpha = {255, 0, 128};
  const Picture picture = DecodeIconEntry(test::BuildPng(palette));
  ASSERT_EQ(picture.Width(), 3);
  EXPECT_EQ(PixelAt(picture, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(picture, 1, 0), 0u);
  EXPECT_EQ(PixelAt(picture, 2, 0), 0x0000FF80u);
}

// Every truncation and every byte flipped of a palette entry and a PNG
// entry: a picture or one of our failures, never more.
TEST(IcoEntry, DamagedEntriesFailCleanly) {
  const Bytes bitmap = BitmapEntry({4});
  const Bytes png = test::RgbaPng(3, 2, {0x11223344u, 0, 0xFFFFFFFFu, 0x80808080u, 0x01020304u, 0xA0B0C0D0u});
  // Swallows a decoded picture and the three expected failures alike. Any other exception escapes
  // and fails the test.
  const auto outcome = [](const Bytes& data) {
    try {
      DecodeIconEntry(data);
    } catch (const InvalidPicture&) {
    } catch (const ReadFailure&) {
    } catch (const PictureTooLarge&) {
    }
  };
  for (const Bytes* entry : {&bitmap, &png}) {
    // Stops one byte short of the whole entry. The 4-bit entry has 40 + 64 + 12 + 12 = 128 bytes,
    // so the cuts fall in the header, palette, colour rows and mask in turn.
    for (std::size_t length = 0; length < entry->size(); ++length) {
      outcome(Bytes(entry->begin(), entry->begin() + static_cast<std::ptrdiff_t>(length)));
    }
    for (std::size_t i = 0; i < entry->size(); ++i) {
      Bytes flipped = *entry;
      flipped[i] ^= 0xFF;
      outcome(flipped);
    }
  }
  // Named cases with their outcome.
  const auto with = [&bitmap](std::size_t at, std::uint32_t value) {
    Bytes data = bitmap;
    for (std::size_t i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return data;
  };
  EXPECT_THROW(DecodeIconEntry(with(0, 0x7FFFFFFF)), InvalidPicture);  // header longer than the data
  EXPECT_THROW(DecodeIconEntry(with(32, 17)), InvalidPicture);         // 17 colours for 4 bits
  EXPECT_THROW(DecodeIconEntry(with(16, 2)), InvalidPicture);          // compressed
  // 0xFFFFFFFA is -6 as a signed number: the right doubled height, but negative.
  EXPECT_THROW(DecodeIconEntry(with(8, 0xFFFFFFFA)), InvalidPicture);  // top-down
  EXPECT_THROW(DecodeIconEntry(with(4, 0x7FFFFFFF)), PictureTooLarge);
  // Half of 2050 is 1025 rows, one above the limit. The data holds only 3 rows, so the size has to
  // be judged before the missing rows are noticed.
  EXPECT_THROW(DecodeIconEntry(with(8, 2 * 1025)), PictureTooLarge);
}

TEST(Extract, NamesBySizeThenDepthThenNumber) {
  const auto shape = [](std::int64_t width, std::int64_t height, int bits) {
    return ExtractedShape{width, height, bits, std::nullopt};
  };
  const std::vector<ExtractedShape> shapes{shape(16, 16, 32), shape(32, 32, 8),   shape(32, 32, 32),  shape(48, 48, 32),
                                           shape(48, 48, 32), shape(256, 256, 32), shape(32, 16, 4)};
  EXPECT_EQ(ExtractedNames("/p/app", shapes),
            (std::vector<std::string>{"/p/app-16.png", "/p/app-32-8bpp.png", "/p/app-32-32bpp.png",
                                      "/p/app-48-32bpp-1.png", "/p/app-48-32bpp-2.png", "/p/app-256.png",
                                      "/p/app-32x16.png"}));
  // A cursor's entries carry their hotspots, 0,0 too, last.
  const std::vector<ExtractedShape> cursor{{32, 32, 32, Hotspot{0, 0}},
                                           {48, 48, 32, Hotspot{4, 65535}},
                                           {48, 48, 32, Hotspot{5, 1}},
                                           {64, 32, 32, Hotspot{3, 2}}};
  EXPECT_EQ(ExtractedNames("/p/arrow", cursor),
            (std::vector<std::string>{"/p/arrow-32-hotspot-0,0.png", "/p/arrow-48-32bpp-1-hotspot-4,65535.png",
                                      "/p/arrow-48-32bpp-2-hotspot-5,1.png", "/p/arrow-64x32-hotspot-3,2.png"}));
}

using test::CliRun;
using test::RunCli;

Picture ReadPng(const std::string& path) {
  const Bytes bytes = test::ReadFileBytes(path);
  // Always 8-bit RGBA: depth 8, colour type 6.
  EXPECT_GE(bytes.size(), 26u);
  // EXPECT_GE does not stop the function, so this guards the reads. The two bytes follow the
  // 8-byte signature, the chunk's length and type (8) and the width and height (8), hence 24 and
  // 25.
  if (bytes.size() >= 26) {
    EXPECT_EQ(bytes[24], 8);
    EXPECT_EQ(bytes[25], 6);
  }
  MemorySource source(bytes);
  return DecodePng(source, kIconSetLimits);
}

TEST(Extract, EveryEntryBesideTheIconAsRgbaPng) {
  TempDir dir;
  const EntryRecipe depth8{8, 3};
  const EntryRecipe depth32{32, 0, true};
  const EntryRecipe depth1{1};
  const Bytes png = test::RgbaPng(2, 2, {0xFF000080u, 0, 0x00FF00FFu, 0x0000FF01u});
  // Three entries share 5x3 and so get their depth in the name, while the 2x2 PNG does not. The
  // capital extension must be dropped like a small one.
  const std::string icon = dir.Write("App.ICO", Ico({{kW, kH, 8, BitmapEntry(depth8)},
                                                     {kW, kH, 32, BitmapEntry(depth32)},
                                                     {2, 2, 32, png},
                                                     {kW, kH, 1, BitmapEntry(depth1)}}));
  const CliRun run = RunCli({"--extract", icon});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "Entry 1 (5x3, 8 bpp BMP) saved in: " + dir.File("App-5x3-8bpp.png") + "\n" +
                         "Entry 2 (5x3, 32 bpp BMP) saved in: " + dir.File("App-5x3-32bpp.png") + "\n" +
                         "Entry 3 (2x2, 32 bpp PNG) saved in: " + dir.File("App-2.png") + "\n" +
                         "Entry 4 (5x3, 1 bpp BMP) saved in: " + dir.File("App-5x3-1bpp.png") + "\n");
  const std::pair<const char*, EntryRecipe> bitmaps[] = {
      {"App-5x3-8bpp.png", depth8}, {"App-5x3-32bpp.png", depth32}, {"App-5x3-1bpp.png", depth1}};
  for (const auto& [name, recipe] : bitmaps) {
    SCOPED_TRACE(name);
    const Picture picture = ReadPng(dir.File(name));
    ASSERT_EQ(picture.Width(), kW);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) EXPECT_EQ(PixelAt(picture, x, y), Expected(recipe, x, y));
    }
  }
  const Picture from_png = ReadPng(dir.File("App-2.png"));
  EXPECT_EQ(PixelAt(from_png, 0, 0), 0xFF000080u);
  EXPECT_EQ(PixelAt(from_png, 1, 1), 0x0000FF01u);
}

// A set we wrote, taken apart and built again from its PNGs, holds the
// same pixels: through the writer, and through the companion's -o, which
// takes a picture of exactly a size unscaled.
TEST(Extract, RoundTripThroughASetGivesBackTheSamePixels) {
  TempDir dir;
  std::vector<Picture> entries;
  for (const int side : {16, 32, 256}) {
    Picture picture(side, side, PixelLayout::kBgra32);
    for (int y = 0; y < side; ++y) {
      std::uint8_t* p = picture.Row(y).data();
      for (int x = 0; x < side; ++x, p += 4) {
        const auto a = static_cast<std::uint8_t>((x * 17 + y * 5) % 256);
        // Leaves pixels of alpha 0 without a colour. Extraction gives such pixels back as all
        // zeros, so a colour set here would be lost and the byte comparisons below would fail.
        if (a == 0) continue;
        p[0] = static_cast<std::uint8_t>(x * 7);
        p[1] = static_cast<std::uint8_t>(y * 3);
        p[2] = static_cast<std::uint8_t>(x ^ y);
        p[3] = a;
      }
    }
    entries.push_back(std::move(picture));
  }
  const Bytes original = WriteIconSet(entries);
  const std::string icon = dir.Write("set.ico", original);
  ASSERT_EQ(RunCli({"--extract", icon}).status, 0);

  std::vector<Picture> extracted;
  for (const char* name : {"set-16.png", "set-32.png", "set-256.png"}) extracted.push_back(ReadPng(dir.File(name)));
  // Compares whole files, which is stricter than comparing pixels: the names above must be in the
  // order the entries were written.
  EXPECT_EQ(WriteIconSet(extracted), original);

  const CliRun again = RunCli({"--sizes", "16,32,256", "-o", dir.File("again.ico"), dir.File("set-16.png"),
                            dir.File("set-32.png"), dir.File("set-256.png")});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(test::ReadFileBytes(dir.File("again.ico")), original);
}

TEST(Extract, DamagedIcons) {
  const Bytes good = BitmapEntry({24});
  Bytes past_end = Ico({{kW, kH, 24, good}, {kW, kH, 24, good}});
  // Byte 30 is the low byte of the second entry's length, changed from 100 to 255. Its data starts
  // at 138, so it would end at 393 in a file of 238 bytes.
  past_end[6 + 16 + 8] = 0xFF;  // the second entry's length runs past the end
  Bytes huge = Ico({{kW, kH, 24, good}, {kW, kH, 24, good}});
  // The first entry's data starts at 38 and its width at 42, so byte 45 is the width's highest.
  // The directory still says 5.
  huge[6 + 32 + 7] = 0x10;  // the first entry's width now 0x10000005
  struct Case {
    const char* name;
    Bytes file;
    int status;
    std::vector<std::string> written;
    std::string error;  // a part of standard error
  };
  // One bad entry gives status 1 but does not stop the others: in both two-entry cases the good
  // one is still written. The last case is an .icns named x.ico, so the kind of file is told from
  // its content.
  const Case cases[] = {
      {"not an icon", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, 1, {}, "Not an icon file"},
      {"a cursor cut short", Bytes{0, 0, 2, 0, 1, 0}, 1, {}, "Not an icon file"},
      {"directory past the end", Bytes{0, 0, 1, 0, 5, 0, 0, 0}, 1, {}, "Not an icon file"},
      {"an entry past the end", past_end, 1, {"x-5x3-24bpp-1.png"}, "Entry 2 (5x3, 24 bpp BMP) not extracted: Icon image is not valid"},
      {"an entry too large", huge, 1, {"x-5x3.png"}, "not extracted: larger than 1024 pixels a side"},
      {"an .icns of a table of contents alone",
       Bytes{'i', 'c', 'n', 's', 0, 0, 0, 16, 'T', 'O', 'C', ' ', 0, 0, 0, 8}, 1, {},
       "x.ico: The icon holds no PNG or ARGB image to extract"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so no file of an earlier case is counted.
    TempDir dir;
    const std::string icon = dir.Write("x.ico", c.file);
    const CliRun run = RunCli({"--extract", icon});
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename() != "x.ico") files.push_back(entry.path().filename().string());
    }
    // The folder is listed in no set order. The comparison holds because each case expects at most
    // one file; one with more would need sorting.
    EXPECT_EQ(files, c.written);
  }
}

// The test creates none of the named files, so the refusal has to come from the arguments alone.
// Its status is 2, where a damaged icon gives 1.
TEST(Extract, GoesWithNoOtherOption) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--extract", "--sizes", "16", "a.ico"}, {"--list", "--extract", "a.ico"},
        {"--extract", "-o", "b.ico", "a.ico"}}) {
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--extract does not go with"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace mefa
