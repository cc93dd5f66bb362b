// The BMP decoder: every pixel format and header variant it accepts,
// run-length expansion, every way a file is refused, and the size check
// coming after every header check but before anything picture-sized.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/bmp.h"
#include "support/bmp_builder.h"
#include "support/largest_allocation.h"
#include "support/temp_dir.h"
#include "support/system_texts.h"

namespace mefa {
namespace {

using test::BI_BITFIELDS;
using test::BI_RGB;
using test::BI_RLE4;
using test::BI_RLE8;
using test::BmpRecipe;
using test::BuildBmp;
using test::RgbQuad;
using Bytes = std::vector<std::uint8_t>;

// Large enough for every well-formed test picture; the limits themselves
// are tested on their own.
constexpr PictureLimits kRoomy{4096, 4096 * 4096};

// Distinct, non-zero-heavy bytes, so that a misplaced or lost byte shows.
Bytes Pattern(std::size_t count, unsigned seed = 1) {
  // 37 is odd, so the product alone repeats only after 256 bytes, and the i >> 3 term shifts each
  // such block by 32. A row or block put in the wrong place therefore differs from the expected
  // one. With seed 1 the bytes start 1, 38, 75.
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 37 + (i >> 3));
  return bytes;
}

// Fourth bytes non-zero: they must not leak into the colours.
std::vector<RgbQuad> Palette(std::size_t count) {
  // Entry 2 becomes blue 2, green 253, red 14 and fourth byte 3. Blue alone tells up to 256
  // entries apart, so a table read with the wrong stride or start gives different colours.
  std::vector<RgbQuad> table(count);
  for (std::size_t i = 0; i < count; ++i) {
    table[i] = RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i % 3 + 1)};
  }
  return table;
}

// The palette a decoded picture should report: the same entries in the same order, with the fourth
// byte dropped.
std::vector<PaletteEntry> Entries(const std::vector<RgbQuad>& table) {
  std::vector<PaletteEntry> entries;
  for (const RgbQuad& quad : table) entries.push_back(PaletteEntry{quad.blue, quad.green, quad.red});
  return entries;
}

// Fields not set here keep the defaults of BmpRecipe. Callers change header_size, clr_used,
// size_image or off_bits afterwards, before BuildBmp is called.
BmpRecipe Recipe(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t compression = BI_RGB) {
  BmpRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.bit_count = bit_count;
  recipe.compression = compression;
  return recipe;
}

// The colours-used field is left alone. A table shorter than the bit count allows, such as 16
// entries at 8 bits, needs clr_used set by the caller as well, because zero there means the full
// table.
BmpRecipe Paletted(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::size_t colours) {
  BmpRecipe recipe = Recipe(width, height, bit_count);
  recipe.palette = Palette(colours);
  return recipe;
}

// The masks stand in the order red, green, blue, alpha. A mask of 0 means the channel is absent.
BmpRecipe BitFields(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::array<std::uint32_t, 4> masks,
                  std::uint32_t header_size = 40) {
  BmpRecipe recipe = Recipe(width, height, bit_count, BI_BITFIELDS);
  recipe.masks = masks;
  recipe.header_size = header_size;
  return recipe;
}

// Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes and take 12, and 5
// pixels at 1 bit fit in one byte and take 4.
std::size_t RowLength(std::int32_t width, int bit_count) {
  return static_cast<std::size_t>(PaddedRowBytes(static_cast<std::uint64_t>(width), bit_count));
}

// A negative height means rows stored top first, so its magnitude counts the rows. The most
// negative 32-bit height cannot be negated and must not be passed here.
std::size_t StoreBytes(std::int32_t width, std::int32_t height, int bit_count) {
  return RowLength(width, bit_count) * static_cast<std::size_t>(height < 0 ? -height : height);
}

Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The length must not exceed the current size, since resize would otherwise append zeros instead
// of cutting.
Bytes Truncated(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

// Overwrites four existing bytes in little-endian order, as BMP header fields are stored. Offsets
// count from the start of the file, so a field of the info header lies at 14 plus its own offset,
// and all four bytes must already exist.
void PutU32At(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each call reads through a new source, so one byte vector can be decoded several times under
// different limits without rewinding anything.
Picture Decode(const Bytes& file, const PictureLimits& limits = kRoomy) {
  MemorySource source(file);
  return DecodeBmp(source, limits);
}

// Stored rows (file order) as the picture's rows, top first.
Bytes TopFirst(const Bytes& stored, std::size_t row_length, int height, bool top_down) {
  Bytes rows;
  for (int y = 0; y < height; ++y) {
    // In a bottom-up file of 3 rows, picture row 0 is stored row 2. Whole rows are copied, padding
    // included, because the comparisons cover the padding too.
    const std::size_t from = static_cast<std::size_t>(top_down ? y : height - 1 - y) * row_length;
    rows.insert(rows.end(), stored.begin() + static_cast<std::ptrdiff_t>(from),
                stored.begin() + static_cast<std::ptrdiff_t>(from + row_length));
  }
  return rows;
}

Bytes PictureBytes(const Picture& picture) { return Bytes(picture.Bytes().begin(), picture.Bytes().end()); }

// Each pixel of a 32-bit picture as 0xAARRGGBB, top row first.
std::vector<std::uint32_t> Argb(const Picture& picture) {
  // Steps four bytes per pixel, so the picture must have a 32-bit layout. Where the fourth byte is
  // zero, the value reads as plain 0x00RRGGBB, which lets expected colours be written without
  // alpha.
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < picture.Height(); ++y) {
    const auto row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x) {
      const std::size_t at = static_cast<std::size_t>(x) * 4;
      pixels.push_back(static_cast<std::uint32_t>(row[at + 3]) << 24 | static_cast<std::uint32_t>(row[at + 2]) << 16 |
                       static_cast<std::uint32_t>(row[at + 1]) << 8 | row[at]);
    }
  }
  return pixels;
}

// --- What a decode came to --------------------------------------------------

struct Outcome {
  std::string failure;  // "" when it gave a picture
  std::string message;
  // Wider than the 32-bit header fields because a height of -2147483648 is reported as 2147483648,
  // which a 32-bit int cannot hold.
  long long width = 0;
  long long height = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest prints through this operator when two outcomes differ, so a failed comparison shows
// class, message and size.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (!outcome.failure.empty()) {
    return out << outcome.failure << " \"" << outcome.message << "\" " << outcome.width << " x " << outcome.height;
  }
  return out << outcome.width << " x " << outcome.height;
}

// The first class that matches gives the name. A Failure that matches none falls through to "other
// Failure", which the mutation sweep treats as an error in itself.
std::string ClassOf(const Failure& e) {
  if (dynamic_cast<const OpenFailure*>(&e)) return "OpenFailure";
  if (dynamic_cast<const ReadFailure*>(&e)) return "ReadFailure";
  if (dynamic_cast<const JpegFailure*>(&e)) return "JpegFailure";
  if (dynamic_cast<const InvalidPicture*>(&e)) return "InvalidPicture";
  if (dynamic_cast<const OutOfMemory*>(&e)) return "OutOfMemory";
  return "other Failure";
}

// Turns whatever a decode does into one comparable value. The std::exception handler comes last so
// that it cannot take what the two specific handlers are meant to name. Something thrown that is
// not a std::exception passes through and fails the test.
Outcome Capture(const std::function<Outcome()>& run) {
  try {
    return run();
  } catch (const Failure& e) {
    return Outcome{ClassOf(e), e.Message()};
  } catch (const PictureTooLarge& e) {
    // Carries the refused size in place of a message, so a test can check that the decoder
    // reported the dimensions the header declares.
    return Outcome{"PictureTooLarge", "", e.Size().width, e.Size().height};
  } catch (const std::exception& e) {
    return Outcome{"foreign exception", e.what()};
  }
}

// The default here is the icon limits, not the roomy ones Decode uses. The failure table relies on
// that: 257 × 1 is refused and 256 × 256 is accepted.
Outcome DecodeOutcome(const Bytes& file, const PictureLimits& limits = kIconPictureLimits) {
  return Capture([&] {
    const Picture picture = Decode(file, limits);
    return Outcome{"", "", picture.Width(), picture.Height()};
  });
}

// Decoding with no room at all: the size a file declares, or its header fault.
Outcome ProbeOutcome(const Bytes& file) { return DecodeOutcome(file, PictureLimits{0, 0}); }

// No failure and a size of 0 x 0, which is what a file of zero bytes decodes to. It is a success,
// not an error.
const Outcome kEmpty{};
Outcome ReadError() { return Outcome{"ReadFailure", "Stream read error"}; }
Outcome NotValid() { return Outcome{"InvalidPicture", "Bitmap image is not valid"}; }
Outcome TooLarge(long long width, long long height) { return Outcome{"PictureTooLarge", "", width, height}; }

// Every header check comes before the size check: with no room, a file
// fails in the same words as with room, and a picture it would give is
// refused as too large at that very size.
void ExpectProbeAgrees(const Bytes& file, const Outcome& decoded) {
  // Three cases: a failure must repeat exactly, including a size already refused; an empty picture
  // stays empty because it has no size to refuse; any other picture must be refused at its own
  // dimensions. A header check moved behind the size check would show up here as PictureTooLarge
  // in place of its own failure.
  const Outcome probed = ProbeOutcome(file);
  if (!decoded.failure.empty()) {
    EXPECT_EQ(probed, decoded);
  } else if (decoded.width == 0) {
    EXPECT_EQ(probed, kEmpty);
  } else {
    EXPECT_EQ(probed, TooLarge(decoded.width, decoded.height));
  }
}

// --- Rows kept as stored: indexed, 24-bit, plain 32-bit ---------------------

struct FormatCase {
  // One file and the picture it must become. The expected side is computed from the recipe and not
  // by the decoder.
  std::string name;
  Bytes file;
  int width = 0;
  int height = 0;
  PixelLayout layout = PixelLayout::kBgr24;
  std::vector<PaletteEntry> palette;  // indexed layouts only
  Bytes rows;                         // the picture's bytes, top row first
};

// A file whose pixel data fills its rows exactly.
FormatCase Exact(std::string name, BmpRecipe recipe, PixelLayout layout) {
  // Whatever pixels the caller put in the recipe are replaced, and only in this by-value copy.
  // Cases that need other pixel data must build the file again and set the expected rows
  // themselves.
  recipe.pixels = Pattern(StoreBytes(recipe.width, recipe.height, recipe.bit_count), 3);
  FormatCase c;
  c.name = std::move(name);
  c.file = BuildBmp(recipe);
  c.width = recipe.width;
  c.height = recipe.height < 0 ? -recipe.height : recipe.height;
  c.layout = layout;
  // A 24-bit file may carry a colour table as well, but its picture is expected to have no
  // palette, so the entries are taken for indexed layouts only.
  if (IsIndexed(layout)) c.palette = Entries(recipe.palette);
  // The sign of the height decides whether the rows are turned over, so one helper serves
  // bottom-up and top-down recipes alike.
  c.rows = TopFirst(recipe.pixels, RowLength(recipe.width, recipe.bit_count), c.height, recipe.height < 0);
  return c;
}

std::vector<FormatCase> FormatCases() {
  std::vector<FormatCase> cases;
  // Five pixels need 5 bits here, yet the row is 4 bytes. The unused bits and padding bytes hold
  // pattern data and must come through unchanged.
  cases.push_back(Exact("Rgb1", Paletted(5, 3, 1, 2), PixelLayout::kIndexed1));
  cases.push_back(Exact("Rgb4", Paletted(5, 3, 4, 16), PixelLayout::kIndexed4));
  cases.push_back(Exact("Rgb8", Paletted(5, 3, 8, 256), PixelLayout::kIndexed8));
  cases.push_back(Exact("TopDown8", Paletted(5, -3, 8, 256), PixelLayout::kIndexed8));
  cases.push_back(Exact("Rgb24", Recipe(3, 2, 24), PixelLayout::kBgr24));
  // The pattern gives every pixel a different fourth byte: all kept, as alpha.
  cases.push_back(Exact("Rgb32KeepsFourthBytesAsAlpha", Recipe(3, 2, 32), PixelLayout::kBgra32));
  {
    // Exact supplies the name, size and layout. Its file and rows still have non-zero fourth
    // bytes, so both are replaced below.
    FormatCase c = Exact("Rgb32FourthBytesAllZeroMeanNothing", Recipe(3, 2, 32), PixelLayout::kBgrx32);
    BmpRecipe recipe = Recipe(3, 2, 32);
    recipe.pixels = Pattern(24, 3);
    // Starts at 3 and steps by 4, which clears the fourth byte of each pixel. One byte left
    // non-zero would turn the expected layout into the one with alpha.
    for (std::size_t i = 3; i < recipe.pixels.size(); i += 4) recipe.pixels[i] = 0;
    c.file = BuildBmp(recipe);
    c.rows = TopFirst(recipe.pixels, 12, 2, false);
    cases.push_back(c);
  }
  cases.push_back(Exact("TopDown24", Recipe(3, -2, 24), PixelLayout::kBgr24));

  BmpRecipe core8 = Paletted(3, 2, 8, 256);
  // The 12-byte header goes with colour entries of three bytes, not four. Read with the wrong
  // entry size, both the palette and the start of the pixels would shift.
  core8.header_size = 12;
  cases.push_back(Exact("Core8ThreeByteTable", core8, PixelLayout::kIndexed8));
  BmpRecipe core24 = Recipe(3, 2, 24);
  core24.header_size = 12;
  cases.push_back(Exact("Core24", core24, PixelLayout::kBgr24));
  BmpRecipe v5_rgb = Recipe(3, 2, 24);
  // A 124-byte header has mask fields, but without bit-field compression they play no part and the
  // rows are kept as stored.
  v5_rgb.header_size = 124;
  cases.push_back(Exact("V5Header124Rgb24", v5_rgb, PixelLayout::kBgr24));

  // Colours-used 16 on an 8-bit file: 16 entries, pixels right after their 64 bytes.
  BmpRecipe short_table = Paletted(3, 2, 8, 16);
  // Without this count the decoder would expect 256 entries and take pixel bytes for colours. The
  // pattern also holds indices past the table, such as 40 in the second pixel, and these stay in
  // the rows as stored.
  short_table.clr_used = 16;
  cases.push_back(Exact("Rgb8With16Colours", short_table, PixelLayout::kIndexed8));
  BmpRecipe table24 = Paletted(3, 2, 24, 2);
  // The two entries lie between header and pixels. They must be stepped over even though a 24-bit
  // picture has no use for them, or the first 8 pixel bytes would be wrong.
  table24.clr_used = 2;
  cases.push_back(Exact("Rgb24CarriesATable", table24, PixelLayout::kBgr24));

  // The image-size field is recomputed for uncompressed rows, whatever it says.
  for (std::uint32_t wrong : {1u, 5u, 0xFFFFFFFFu}) {
    // The rows really take 24 bytes. A decoder that believed a field of 1 or 5 would leave most of
    // the picture zero, and one that believed 0xFFFFFFFF would look for data that is not there.
    BmpRecipe recipe = Recipe(3, 2, 24);
    recipe.size_image = wrong;
    cases.push_back(Exact("Rgb24WithSizeImage" + std::to_string(wrong), recipe, PixelLayout::kBgr24));
  }

  {  // The pixel offset leaves an 8-byte gap: the gap's bytes are read as pixels.
    BmpRecipe recipe = Recipe(3, 2, 24);
    recipe.pixels = Pattern(24, 5);
    // The headers end at byte 54 and the stated offset is 62. The decoder does not follow the
    // offset: it goes on reading straight after the headers.
    recipe.off_bits = 14 + 40 + 8;
    FormatCase c = Exact("OffBitsGapIsIgnored", recipe, PixelLayout::kBgr24);
    c.file = BuildBmp(recipe);
    // The gap gets bytes of its own, 0xA0 to 0xA7, so that the expected rows show it was read.
    for (std::size_t i = 0; i < 8; ++i) c.file[54 + i] = static_cast<std::uint8_t>(0xA0 + i);
    // The expected rows are the 24 bytes from 54 on: the 8 gap bytes and the first 16 pixel bytes.
    // The last 8 bytes of the file are left over.
    c.rows = TopFirst(Bytes(c.file.begin() + 54, c.file.begin() + 54 + 24), 12, 2, false);
    cases.push_back(c);
  }
  {  // Cut inside the pixel data: the top rows stay zero.
    FormatCase c = Exact("TruncatedPixelDataStaysZero", Recipe(3, 2, 24), PixelLayout::kBgr24);
    // Of the 24 pixel bytes 15 remain: the bottom row's 12 and 3 more, which are the first pixel
    // of the top row. The fill therefore starts at byte 3 of the top row, not at 0.
    c.file.resize(c.file.size() - 9);
    std::fill(c.rows.begin() + 3, c.rows.begin() + 12, 0);
    cases.push_back(c);
  }
  {
    FormatCase c = Exact("EndsRightAfterTable", Paletted(3, 2, 8, 256), PixelLayout::kIndexed8);
    // The file ends after 256 entries of 4 bytes, with no pixel byte at all. That is still a
    // picture, and all its indices are 0.
    c.file.resize(14 + 40 + 1024);
    std::fill(c.rows.begin(), c.rows.end(), 0);
    cases.push_back(c);
  }
  {
    FormatCase c = Exact("TrailingBytesIgnored", Recipe(3, 2, 24), PixelLayout::kBgr24);
    c.file = Concat(c.file, Bytes(10, 0xEE));
    cases.push_back(c);
  }
  return cases;
}

// GoogleTest finds this overload by the argument's type and prints the name instead of dumping the
// whole struct.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class BmpFormats : public ::testing::TestWithParam<FormatCase> {};

// The file is decoded under the roomy limits for its contents and again under the icon limits for
// the probe comparison, so a new case must fit within the icon limits as well.
TEST_P(BmpFormats, KeepTheStoredRowsTopFirst) {
  const FormatCase& c = GetParam();
  const Picture picture = Decode(c.file);
  EXPECT_EQ(picture.Width(), c.width);
  EXPECT_EQ(picture.Height(), c.height);
  EXPECT_EQ(picture.Layout(), c.layout);
  EXPECT_EQ(picture.Palette(), c.palette);
  EXPECT_EQ(PictureBytes(picture), c.rows);
  ExpectProbeAgrees(c.file, DecodeOutcome(c.file));
}

// The row's name becomes part of the test name. GoogleTest requires these names to be unique
// within the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BmpFormats, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& row) { return row.param.name; });

// --- 16-bit and bit-field pixels, scaled to 8-bit channels -------------------

struct PackedCase {
  std::string name;
  BmpRecipe recipe;                       // one row, or two where the case needs them
  std::vector<std::uint32_t> stored;  // pixel values, in file order
  PixelLayout layout;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, top row first
};

// Lays pixel values out as file rows, low byte first. It works in whole bytes per pixel, so the
// bit count must be a multiple of 8.
Bytes StoredPixels(const BmpRecipe& recipe, const std::vector<std::uint32_t>& values) {
  const std::size_t bytes_per_pixel = recipe.bit_count / 8u;
  const std::size_t row_length = RowLength(recipe.width, recipe.bit_count);
  const int rows = recipe.height < 0 ? -recipe.height : recipe.height;
  // Starts from zeros, so padding is zero and pixels without a value are too.
  Bytes stored(row_length * static_cast<std::size_t>(rows), 0);
  // Values run on from row to row: with 3 pixels a row, value 3 lands at the start of the second
  // stored row, after the first row's padding.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t at = (i / static_cast<std::size_t>(recipe.width)) * row_length +
                           (i % static_cast<std::size_t>(recipe.width)) * bytes_per_pixel;
    for (std::size_t b = 0; b < bytes_per_pixel; ++b) stored[at + b] = static_cast<std::uint8_t>(values[i] >> (8 * b));
  }
  return stored;
}

// Channels are scaled to 0..255 with rounding to the nearest. For example, 0x8410 under the 565
// masks is red 16, green 32, blue 16, which become 132, 130 and 132, written 0x848284.
std::vector<PackedCase> PackedCases() {
  constexpr std::array<std::uint32_t, 4> k565{0xF800, 0x07E0, 0x001F, 0};
  constexpr std::array<std::uint32_t, 4> k8888{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // Pictures in this layout have a fourth byte of 0, so their expected values are written without
  // an alpha part. The other layout is expected where an alpha mask exists and at least one pixel
  // has alpha bits set.
  constexpr auto X = PixelLayout::kBgrx32;
  constexpr auto A = PixelLayout::kBgra32;
  // 16 of 31 scales to 132, 32 of 63 to 130.
  return {
      {"Rgb16Is555TopBitIgnored", Recipe(5, 1, 16), {0x7C00, 0x03E0, 0x001F, 0x8000, 0x4210}, X,
       {0xFF0000, 0x00FF00, 0x0000FF, 0, 0x848484}},
      {"BitFields565", BitFields(4, 1, 16, k565), {0xF800, 0x07E0, 0x001F, 0x8410}, X,
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
      // 8 of 15 scales to 136, 1 of 15 to 17; bits outside the masks count for nothing.
      {"BitFields444", BitFields(4, 1, 16, {0x0F00, 0x00F0, 0x000F, 0}), {0x0F00, 0x0080, 0x0001, 0xF000}, X,
       {0xFF0000, 0x008800, 0x000011, 0}},
      // No alpha mask in a 40-byte header: the fourth byte is dropped.
      {"BitFields32", BitFields(2, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0}), {0x80112233, 0x00445566}, X,
       {0x112233, 0x445566}},
      // A 10-bit channel scales down: 512 of 1023 to 128; a zero mask gives 0.
      {"BitFields32TenBitRedNoBlue", BitFields(2, 1, 32, {0x3FF00000, 0x000FFC00, 0, 0}),
       {0x3FF00000, 0x20000000 | 0x000FFC00}, X,
       {0xFF0000, 0x80FF00}},
      {"V2Header52BitFields565", BitFields(4, 1, 16, k565, 52), {0xF800, 0x07E0, 0x001F, 0x8410}, X,
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
      {"V3Header56WithAlphaMask", BitFields(2, 1, 32, k8888, 56), {0x80112233, 0x00445566}, A,
       {0x80112233, 0x00445566}},
      // An alpha mask that no pixel uses: the picture has no alpha.
      {"V3Header56AlphaMaskUnused", BitFields(2, 1, 32, k8888, 56), {0x00112233, 0x00445566}, X,
       {0x112233, 0x445566}},
      {"V3Header56SixteenBitWithAlphaBit", BitFields(2, 1, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 56),
       {0x8000 | 0x7C00, 0x03E0}, A, {0xFFFF0000, 0x0000FF00}},
      {"V4Header108BitFields32", BitFields(2, 1, 32, k8888, 108), {0xFF010203, 0x7F040506}, A,
       {0xFF010203, 0x7F040506}},
      // The header's own masks decide the channels: red and blue swapped.
      {"V4Header108OwnMasksSwapRedAndBlue", BitFields(2, 1, 32, {0xFF, 0xFF00, 0xFF0000, 0}, 108),
       {0x00112233, 0x00000001}, X, {0x332211, 0x010000}},
      {"V5Header124BitFields565", BitFields(4, 1, 16, k565, 124), {0xF800, 0x07E0, 0x001F, 0x8410}, X,
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
      {"TopDownBitFields565", BitFields(2, -2, 16, k565), {0xF800, 0x07E0, 0x001F, 0}, X,
       {0xFF0000, 0x00FF00, 0x0000FF, 0}},
      {"BottomUpRgb16", Recipe(2, 2, 16), {0x7C00, 0x03E0, 0x001F, 0}, X, {0x0000FF, 0, 0xFF0000, 0x00FF00}},
  };
}

void PrintTo(const PackedCase& c, std::ostream* out) { *out << c.name; }

class BmpPackedPixels : public ::testing::TestWithParam<PackedCase> {};

// The table gives pixel values instead of bytes, so the file is put together here. Comparing
// through Argb also checks that the fourth byte is zero where the picture has no alpha.
TEST_P(BmpPackedPixels, ScaleEachChannelToEightBits) {
  const PackedCase& c = GetParam();
  BmpRecipe recipe = c.recipe;
  recipe.pixels = StoredPixels(recipe, c.stored);
  const Bytes file = BuildBmp(recipe);
  const Picture picture = Decode(file);
  EXPECT_EQ(picture.Width(), recipe.width);
  EXPECT_EQ(picture.Height(), std::abs(recipe.height));
  EXPECT_EQ(picture.Layout(), c.layout);
  EXPECT_EQ(Argb(picture), c.argb);
  ExpectProbeAgrees(file, DecodeOutcome(file));
}

INSTANTIATE_TEST_SUITE_P(Table, BmpPackedPixels, ::testing::ValuesIn(PackedCases()),
                         [](const ::testing::TestParamInfo<PackedCase>& row) { return row.param.name; });

TEST(Bmp, BitFieldImageSizeBoundsThePixelsTaken) {
  const std::array<std::uint32_t, 4> k565{0xF800, 0x07E0, 0x001F, 0};
  // Two rows of 8 bytes (3 pixels and padding).
  const std::vector<std::uint32_t> values{0xF800, 0x07E0, 0x001F, 0x001F, 0xF800, 0x07E0};
  {  // Claiming more than the rows hold: the rows take their own size.
    BmpRecipe recipe = BitFields(3, 2, 16, k565);
    // The rows take 16 bytes and 24 bytes of pattern follow. With the field claiming 100, taking
    // more than the rows hold would spill those extra bytes into the picture.
    recipe.pixels = Concat(StoredPixels(recipe, values), Pattern(24, 9));
    recipe.size_image = 100;
    EXPECT_EQ(Argb(Decode(BuildBmp(recipe))),
              (std::vector<std::uint32_t>{0x0000FF, 0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00, 0x0000FF}));
  }
  {  // Claiming 10 bytes: the bottom row and one pixel of the top; the rest zero.
    BmpRecipe recipe = BitFields(3, 2, 16, k565);
    recipe.pixels = StoredPixels(recipe, values);
    // The bottom row uses 8 of the 10 bytes and the other 2 are one 16-bit pixel. All 16 bytes are
    // in the file, so the zeros come from the field and not from a short file.
    recipe.size_image = 10;
    EXPECT_EQ(Argb(Decode(BuildBmp(recipe))),
              (std::vector<std::uint32_t>{0x0000FF, 0, 0, 0xFF0000, 0x00FF00, 0x0000FF}));
  }
}

TEST(Bmp, TopDownAndBottomUpShowTheSamePicture) {
  const std::vector<std::uint32_t> colours{0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x010203};
  BmpRecipe bottom_up = Recipe(3, 2, 24);
  // The colours are given top row first and the helper stores them bottom row first: the last
  // check finds the first colour, red, at the top left.
  bottom_up.pixels = test::Bgr24Rows(3, 2, colours);
  BmpRecipe top_down = bottom_up;
  top_down.height = -2;
  // The same rows in the other order.
  top_down.pixels.assign(bottom_up.pixels.begin() + 12, bottom_up.pixels.end());
  // Each row is 12 bytes, 9 of colour and 3 of padding, so the two halves of the 24 bytes trade
  // places.
  top_down.pixels.insert(top_down.pixels.end(), bottom_up.pixels.begin(), bottom_up.pixels.begin() + 12);

  const Picture up = Decode(BuildBmp(bottom_up));
  const Picture down = Decode(BuildBmp(top_down));
  EXPECT_EQ(down.Width(), up.Width());
  EXPECT_EQ(down.Height(), up.Height());
  EXPECT_EQ(PictureBytes(down), PictureBytes(up));
  ASSERT_EQ(up.Height(), 2);
  // Bytes within a pixel run blue, green, red, so index 2 is the red of the first pixel. This
  // fixed check would catch both decodes being upside down in the same way.
  EXPECT_EQ(up.Row(0)[2], 0xFF);  // top-left pixel is red
}

// A file cut inside its second stored row: the first stored row and the
// part of the second that arrived land where the row order puts them;
// everything else stays zero.
struct CutCase {
  std::string name;
  std::uint16_t bit_count;
  bool top_down;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class BmpCutShort : public ::testing::TestWithParam<CutCase> {};

TEST_P(BmpCutShort, KeepsTheRowsThatArrivedInPlace) {
  const CutCase& c = GetParam();
  constexpr int kWidth = 3;
  constexpr int kHeight = 4;
  // The 8-bit cases need a full colour table before the pixels. The others go straight from header
  // to pixels.
  BmpRecipe recipe = c.bit_count == 8 ? Paletted(kWidth, kHeight, 8, 256) : Recipe(kWidth, kHeight, c.bit_count);
  if (c.top_down) recipe.height = -kHeight;
  const std::size_t row_length = RowLength(kWidth, c.bit_count);
  // Every row is filled, so a zero row in the result can only come from the cut.
  recipe.pixels = Pattern(row_length * kHeight, 7);
  // Whole pixels only, so that a 16-bit pixel is either there or not.
  const std::size_t arrived = row_length + (c.bit_count / 8u);
  // The size without pixels is headers plus table, and the bytes that arrived are added to it. At
  // 24 bits this is 102 - 48 + 15 = 69 bytes.
  const Bytes file = Truncated(BuildBmp(recipe), BuildBmp(recipe).size() - recipe.pixels.size() + arrived);

  Bytes stored(recipe.pixels.begin(), recipe.pixels.begin() + static_cast<std::ptrdiff_t>(arrived));
  stored.resize(recipe.pixels.size(), 0);
  BmpRecipe whole = recipe;
  whole.pixels = stored;
  // The same rows with the missing bytes given as zeros: what the cut file must show.
  const Picture expected = Decode(BuildBmp(whole));
  const Picture picture = Decode(file);
  EXPECT_EQ(picture.Layout(), expected.Layout());
  EXPECT_EQ(PictureBytes(picture), PictureBytes(expected));

  // And independently of the decoder: which picture rows hold anything.
  const int first_row = c.top_down ? 0 : kHeight - 1;
  const int second_row = c.top_down ? 1 : kHeight - 2;
  for (int y = 0; y < kHeight; ++y) {
    const auto row = picture.Row(y);
    const bool any = std::any_of(row.begin(), row.end(), [](std::uint8_t b) { return b != 0; });
    EXPECT_EQ(any, y == first_row || y == second_row) << "row " << y;
  }
  // Only here is one pixel 3 bytes kept as stored, so the bytes can be compared directly. The
  // 16-bit rows are converted to 32-bit pixels, and an 8-bit pixel is a single byte.
  if (c.bit_count == 24) {
    const auto second = picture.Row(second_row);
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 3, recipe.pixels.begin() + row_length));
    EXPECT_TRUE(std::all_of(second.begin() + 3, second.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BmpCutShort,
                         ::testing::Values(CutCase{"BottomUp24", 24, false}, CutCase{"TopDown24", 24, true},
                                           CutCase{"BottomUp8", 8, false}, CutCase{"TopDown8", 8, true},
                                           CutCase{"BottomUp16", 16, false}, CutCase{"TopDown16", 16, true}),
                         [](const ::testing::TestParamInfo<CutCase>& row) { return row.param.name; });

// --- Run-length pictures ----------------------------------------------------

constexpr std::uint32_t kBack = 0x102030;  // colour-table entry 0
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kBlack = 0x000000;

// Each entry is blue, green, red and a zero byte. Index 0 is the background that uncovered pixels
// take, 1 is red, 2 green and 3 blue. Index 4 and up lie beyond the table.
const std::vector<RgbQuad> kRlePalette{{0x30, 0x20, 0x10, 0}, {0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}};

// The expected pixels are listed top row first although run-length data starts with the bottom
// row, so the rows appear in the opposite order to the codes.
struct RleCase {
  std::string name;
  std::uint32_t compression;
  int width;
  int height;
  Bytes data;
  std::vector<std::uint32_t> top_row_first;  // 0xRRGGBB
  std::uint32_t size_image = 0xFFFFFFFF;     // the default: as long as the data
};

// The codes come in pairs. A non-zero first byte repeats the second that many times; 0,0 ends the
// line; 0,1 ends the bitmap; 0,2 moves right and up by the next two bytes; 0,n with n of 3 or more
// is followed by n literal pixels, padded to an even number of bytes.
std::vector<RleCase> RleCases() {
  // One letter per colour keeps each expected row readable. B is palette entry 0 and shows where
  // nothing was drawn; K is black, which an index outside the table gives.
  const std::uint32_t B = kBack, R = kRed, G = kGreen, U = kBlue, K = kBlack;
  // In the delta case, 1,1 draws red at column 0 of the bottom row and leaves the position at
  // column 1. Then 0,2,2,1 moves to column 3 one row up, where 1,2 draws green. In the case that
  // runs past the row end, 6,1 draws four pixels and drops two, and the following 1,2 is dropped
  // too because the row is still full.
  return {
      {"Rle8RunsAndEndsOfLine", BI_RLE8, 4, 3, {3, 1, 0, 0, 4, 2, 0, 0, 2, 3, 0, 1},
       {U, U, B, B, G, G, G, G, R, R, R, B}},
      {"Rle8AbsoluteModeSkipsItsPadding", BI_RLE8, 4, 2, {0, 3, 1, 2, 3, 0, 1, 1, 0, 1},
       {B, B, B, B, R, G, U, R}},
      {"Rle8DeltaSkipsPixels", BI_RLE8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1},
       {B, B, B, B, B, B, B, G, R, B, B, B}},
      {"Rle8EndOfBitmapLeavesTheRest", BI_RLE8, 4, 2, {4, 1, 0, 1, 4, 2},
       {B, B, B, B, R, R, R, R}},
      {"Rle8DataRunningOut", BI_RLE8, 4, 3, {4, 1, 0, 0, 2, 2},
       {B, B, B, B, G, G, B, B, R, R, R, R}},
      {"Rle8AbsoluteRunCutShort", BI_RLE8, 4, 1, {0, 4, 1, 2}, {R, G, B, B}},
      {"Rle8IndexBeyondTableIsBlack", BI_RLE8, 4, 1, {2, 9, 0, 1}, {K, K, B, B}},
      {"Rle8RunPastRowEndIsDropped", BI_RLE8, 4, 2, {6, 1, 1, 2, 0, 1}, {B, B, B, B, R, R, R, R}},
      {"Rle8ReadsNoMoreThanSizeImage", BI_RLE8, 4, 2, {4, 1, 0, 0, 4, 2}, {B, B, B, B, R, R, R, R}, 2},
      // Image size 0: row length × height = 4 bytes are taken, the third run is not.
      {"Rle8SizeImageZeroTakesTheRows", BI_RLE8, 4, 1, {1, 1, 1, 2, 1, 3}, {R, G, B, B}, 0},
      {"Rle8DeltaOffThePictureEndsIt", BI_RLE8, 2, 2, {1, 1, 0, 2, 0, 9, 1, 2}, {B, B, R, B}},
      {"Rle4RunAlternatesNibbles", BI_RLE4, 5, 1, {5, 0x12, 0, 1}, {R, G, R, G, R}},
      {"Rle4AbsoluteNibblesAndPadding", BI_RLE4, 5, 2, {0, 5, 0x12, 0x31, 0x20, 0x00, 0, 0, 2, 0x33, 0, 1},
       {U, U, B, B, B, R, G, U, R, G}},
      {"Rle4AbsoluteEvenBytesNoPadding", BI_RLE4, 4, 2, {0, 4, 0x12, 0x31, 0, 0, 1, 0x22, 0, 1},
       {G, B, B, B, R, G, U, R}},
  };
}

void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

class RleFormats : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleFormats, ExpandIntoThirtyTwoBitPixels) {
  const RleCase& c = GetParam();
  BmpRecipe recipe = Recipe(c.width, c.height, c.compression == BI_RLE8 ? 8 : 4, c.compression);
  recipe.palette = kRlePalette;
  // The table has four entries. A count of 0 would stand for the full table, and the run-length
  // codes would be read as colours.
  recipe.clr_used = static_cast<std::uint32_t>(kRlePalette.size());
  recipe.pixels = c.data;
  // 0xFFFFFFFF serves as the marker for "use the data's own length". A case cannot ask for that
  // very value in the file.
  recipe.size_image = c.size_image == 0xFFFFFFFF ? static_cast<std::uint32_t>(c.data.size()) : c.size_image;
  const Bytes file = BuildBmp(recipe);

  const Picture picture = Decode(file);
  EXPECT_EQ(picture.Layout(), PixelLayout::kBgrx32);
  // Colours are looked up while the runs are expanded, so the picture has no palette left to
  // carry.
  EXPECT_TRUE(picture.Palette().empty());
  // These two stop the test on a mismatch, because the loops below index rows by the expected size
  // and would run past a smaller picture.
  ASSERT_EQ(picture.Width(), c.width);
  ASSERT_EQ(picture.Height(), c.height);
  std::vector<std::uint32_t> seen;
  for (int y = 0; y < c.height; ++y) {
    const auto row = picture.Row(y);
    for (int x = 0; x < c.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(x) * 4;
      EXPECT_EQ(row[at + 3], 0);
      seen.push_back(static_cast<std::uint32_t>(row[at + 2]) << 16 | static_cast<std::uint32_t>(row[at + 1]) << 8 |
                     row[at]);
    }
  }
  EXPECT_EQ(seen, c.top_row_first);
  ExpectProbeAgrees(file, DecodeOutcome(file));
}

INSTANTIATE_TEST_SUITE_P(Table, RleFormats, ::testing::ValuesIn(RleCases()),
                         [](const ::testing::TestParamInfo<RleCase>& row) { return row.param.name; });

TEST(Bmp, RunLengthPixelsAreBlueGreenRedZero) {
  // Colours-used 0: the full 256-entry table; entry 0 (black) fills the rest.
  BmpRecipe recipe = Recipe(2, 1, 8, BI_RLE8);
  // Entries start out as zeros, so only entry 5 has a colour, and its three values differ to show
  // the byte order.
  recipe.palette = std::vector<RgbQuad>(256);
  recipe.palette[5] = RgbQuad{1, 2, 3, 0};
  // One run of one pixel, with no end marker. The second pixel is not covered and takes entry 0.
  recipe.pixels = {1, 5};
  EXPECT_EQ(PictureBytes(Decode(BuildBmp(recipe))), (Bytes{1, 2, 3, 0, 0, 0, 0, 0}));
}

// A source that counts the bytes it hands out.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(std::span<const std::uint8_t> bytes) : inner_(bytes) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  std::uint64_t Position() const override { return inner_.Position(); }
  void Seek(std::uint64_t position) override { inner_.Seek(position); }
  std::size_t Read(std::span<std::uint8_t> into) override {
    const std::size_t count = inner_.Read(into);
    // Counts the bytes delivered, not the bytes asked for, and seeking adds nothing. Skipped data
    // therefore does not show in the total, and data read twice counts twice.
    handed_out_ += count;
    return count;
  }
  std::uint64_t HandedOut() const { return handed_out_; }

 private:
  MemorySource inner_;
  std::uint64_t handed_out_ = 0;
};

TEST(Bmp, RunLengthDataIsReadOnlyToItsEndMarker) {
  // An image size of nearly 4 GiB and 8 MiB of data behind the marker.
  BmpRecipe recipe = Recipe(4, 2, 8, BI_RLE8);
  recipe.palette = kRlePalette;
  recipe.clr_used = 4;
  recipe.size_image = 0xFFFFFFF0;
  // Four red pixels on the bottom row, end of line, four green on the top row, end of bitmap: 8
  // bytes in all.
  const Bytes runs{4, 1, 0, 0, 4, 2, 0, 1};
  recipe.pixels = Concat(runs, Bytes(8u << 20, 0x03));
  const Bytes file = BuildBmp(recipe);
  // The headers and table come first, then the 8 bytes of runs. This is the file offset just
  // behind the end marker.
  const std::size_t marker_end = file.size() - recipe.pixels.size() + runs.size();

  CountingSource source(file);
  Picture picture;
  // The picture is declared outside the lambda so that it can be checked afterwards, while the
  // measurement covers just the decode.
  const std::size_t largest =
      testing::LargestAllocationDuring([&] { picture = DecodeBmp(source, kIconPictureLimits); });
  EXPECT_EQ(Argb(picture), (std::vector<std::uint32_t>{kGreen, kGreen, kGreen, kGreen, kRed, kRed, kRed, kRed}));
  // Left just past the marker, having fetched at most a small block beyond it.
  EXPECT_EQ(source.Position(), marker_end);
  EXPECT_LT(source.HandedOut(), marker_end + 64 * 1024);
  // Allocation tracking may not be present in a build. The largest size is checked only where it
  // was really measured.
  if (testing::LargestAllocationAvailable()) {
    EXPECT_LT(largest, 64u * 1024);
  }
}

// A file of `size` bytes given as its first and last bytes with zeros
// between, as a sparse file reads; counts the bytes it hands out.
class SparseSource final : public ByteSource {
 public:
  // The size must be at least head and tail together. Otherwise the two overlap and the head's
  // bytes win.
  SparseSource(Bytes head, std::uint64_t size, Bytes tail) : head_(std::move(head)), tail_(std::move(tail)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override { return position_; }
  // A seek past the end stops at the end, which keeps size_ - position_ in Read from wrapping
  // below zero.
  void Seek(std::uint64_t position) override { position_ = std::min(position, size_); }
  std::size_t Read(std::span<std::uint8_t> into) override {
    // The minimum is taken in 64 bits before narrowing, so a huge file does not lose its upper
    // bits. At the end of the file the count is 0.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - position_));
    // With an empty tail this equals the file size, so no position reaches it and everything
    // behind the head reads as zero.
    const std::uint64_t tail_start = size_ - tail_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t at = position_ + i;
      into[i] = at < head_.size() ? head_[at] : at >= tail_start ? tail_[at - tail_start] : std::uint8_t{0};
    }
    position_ += count;
    handed_out_ += count;
    return count;
  }
  std::uint64_t HandedOut() const { return handed_out_; }

 private:
  Bytes head_;
  Bytes tail_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t handed_out_ = 0;
};

struct LongHeaderCase {
  std::string name;
  BmpRecipe recipe;          // with the header size it really uses
  std::uint32_t claimed = 0;  // the header size the file states
};

// A header may claim to run on (up to the whole file); only the fields in
// use are read, the rest is skipped unread and nothing of its size is held.
TEST(Bmp, LongHeadersAreSkippedNotRead) {
  BmpRecipe paletted = Paletted(4, 4, 8, 256);
  paletted.pixels = Pattern(StoreBytes(4, 4, 8));
  BmpRecipe rgb = Recipe(4, 4, 24);
  rgb.pixels = Pattern(StoreBytes(4, 4, 24), 5);
  // The negative height makes this one top-down, and its 124-byte header carries the masks. The
  // fields that matter must be read in full before the rest is skipped.
  BmpRecipe v5 = BitFields(4, -4, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124);
  v5.pixels = Pattern(StoreBytes(4, 4, 32), 9);
  const std::vector<LongHeaderCase> cases{
      {"Rgb24Claims255MiB", rgb, 255u << 20},
      {"Paletted8Claims1MiB", paletted, 1u << 20},
      {"V5BitFieldsClaims16MiB", v5, 16u << 20},
  };
  for (const LongHeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = BuildBmp(c.recipe);
    // 14 bytes of file header plus the info header: 54 or 138. The head is cut here, so the tail
    // begins with the colour table, or with the pixels if there is none.
    const std::size_t header_end = 14 + c.recipe.header_size;
    Bytes head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header_end));
    PutU32At(head, 14, c.claimed);
    const Bytes tail(file.begin() + static_cast<std::ptrdiff_t>(header_end), file.end());
    // The claimed header length replaces the real one, so the table and pixels sit where the
    // stated size says. The bytes between read as zeros.
    const std::uint64_t size = 14 + std::uint64_t{c.claimed} + tail.size();
    SparseSource source(head, size, tail);
    Picture picture;
    const std::size_t largest = testing::LargestAllocationDuring([&] { picture = DecodeBmp(source, kIconPictureLimits); });
    // The short file with its true header size is the reference, so the long claim must change
    // nothing in the picture.
    EXPECT_EQ(PictureBytes(picture), PictureBytes(Decode(file)));
    EXPECT_EQ(source.Position(), size);
    // With 1 MiB to 255 MiB of claimed header, a total this small shows that the extra length was
    // passed by seeking and not by reading.
    EXPECT_LT(source.HandedOut(), 64u * 1024);
    if (testing::LargestAllocationAvailable()) {
      EXPECT_LT(largest, 64u * 1024);
    }

    // Claiming more than the file holds fails as a cut-off file does, also unread.
    SparseSource short_source(head, 14 + std::uint64_t{c.claimed} - 1, {});
    try {
      (void)DecodeBmp(short_source, kIconPictureLimits);
      ADD_FAILURE() << "no failure";
    } catch (const ReadFailure& failure) {
      EXPECT_EQ(failure.Message(), kStreamReadError);
    }
    EXPECT_LT(short_source.HandedOut(), 64u * 1024);
  }
}

// --- Sizes over the limits --------------------------------------------------

struct HugeCase {
  std::string name;
  BmpRecipe recipe;
};

TEST(Bmp, HugeDeclaredSizesAreRefusedBeforeAnyPictureSizedAllocation) {
  // Headers and colour tables only: no pixel data behind them.
  const auto header_only = [](BmpRecipe recipe) {
    // The file ends after headers and table. The size check must therefore not depend on pixel
    // data being present.
    recipe.fill_pixels = false;
    // The table must be complete, or the decode would stop with a read error before it reached the
    // size check.
    if (recipe.bit_count <= 8) recipe.palette = Palette(std::size_t{1} << recipe.bit_count);
    return recipe;
  };
  BmpRecipe core = header_only(Recipe(16384, 16384, 24));
  core.header_size = 12;
  BmpRecipe rle_with_data = header_only(Recipe(16384, 16384, 8, BI_RLE8));
  // A megabyte of run data does follow in this case. The allocation bound below is also 1 MiB, so
  // loading the data whole before the size check would be caught.
  rle_with_data.pixels = Bytes(1u << 20, 0x11);
  const std::vector<HugeCase> cases{
      {"Rgb24", header_only(Recipe(16384, 16384, 24))},
      {"TopDown32", header_only(Recipe(16384, -16384, 32))},
      {"Indexed8", header_only(Recipe(16384, 16384, 8))},
      {"Indexed1", header_only(Recipe(16384, 16384, 1))},
      {"BitFields16", header_only(BitFields(16384, 16384, 16, {0xF800, 0x07E0, 0x001F, 0}))},
      {"V5BitFields32", header_only(BitFields(16384, 16384, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124))},
      {"Rle8", header_only(Recipe(16384, 16384, 8, BI_RLE8))},
      {"Rle4", header_only(Recipe(16384, 16384, 4, BI_RLE4))},
      {"Rle8WithAMegabyteOfData", rle_with_data},
      {"Core24", core},
  };
  for (const HugeCase& c : cases) {
    // Built before the measurement starts, so the file's own memory does not count toward the
    // decoder's.
    const Bytes file = BuildBmp(c.recipe);
    // Icon limits refuse the sides; 16384 × 1 allows them but not the pixel count.
    for (const PictureLimits& limits : {kIconPictureLimits, PictureLimits{16384, 1}}) {
      SCOPED_TRACE(c.name + " max side " + std::to_string(limits.max_side));
      Outcome outcome;
      const std::size_t largest = testing::LargestAllocationDuring([&] { outcome = DecodeOutcome(file, limits); });
      EXPECT_EQ(outcome, TooLarge(16384, 16384));
      if (testing::LargestAllocationAvailable()) {
        // Even the smallest of these pictures, at 1 bit per pixel, needs 2048 × 16384 bytes, which
        // is 32 MiB. The bound separates small header and table buffers from picture memory.
        EXPECT_LT(largest, 1u << 20);
      }
    }
  }
}

// --- Failures ---------------------------------------------------------------

struct FailureCase {
  std::string name;
  Bytes file;
  Outcome decode;  // with icon limits
  Outcome probe;   // with no room at all
};

// The header checks that come after the colour table need the file to
// carry its whole table.
BmpRecipe WithTable(BmpRecipe recipe) {
  // 4 bits give 16 entries and 8 bits give 256. Above 8 bits the recipe is returned unchanged.
  if (recipe.bit_count <= 8) recipe.palette = Palette(std::size_t{1} << recipe.bit_count);
  return recipe;
}

Bytes Valid24() { return BuildBmp(Recipe(3, 2, 24)); }
Bytes Valid8() { return BuildBmp(Paletted(3, 2, 8, 256)); }

// Only the stated size at offset 14 changes. The 40 bytes that follow stay as they were, so the
// outcome depends on that number alone.
Bytes WithHeaderSize(std::uint32_t header_size) {
  Bytes file = Valid24();
  PutU32At(file, 14, header_size);
  return file;
}

// The field is patched after building, so table and pixels keep the layout the recipe gave them.
// That allows a header that contradicts its file.
Bytes WithField(BmpRecipe recipe, std::size_t offset, std::uint32_t value) {
  Bytes file = BuildBmp(recipe);
  PutU32At(file, offset, value);
  return file;
}

std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  // Most cases fail alike with and without room, so the probe outcome defaults to the decode
  // outcome. The decode argument is copied, not moved, because the next initialiser still reads
  // it.
  auto add = [&](std::string name, Bytes file, Outcome decode, std::optional<Outcome> probe = std::nullopt) {
    cases.push_back(FailureCase{std::move(name), std::move(file), decode, probe.value_or(decode)});
  };
  add("EmptyFileIsAnEmptyPicture", {}, kEmpty);
  add("TenBytes", Truncated(Valid24(), 10), ReadError());
  add("OnlyTheFileHeader", Truncated(Valid24(), 14), ReadError());
  {
    Bytes ba = Valid24();
    ba[1] = 'A';
    add("SignatureBA", ba, NotValid());
    // At 20 bytes the info header is cut as well. Getting the invalid-picture outcome and not a
    // read error pins the order: signature first.
    add("SignatureBAFailsBeforeTheShortHeader", Truncated(ba, 20), NotValid());
  }
  {
    Bytes planes0 = Valid8();
    // Byte 26 is the low byte of the plane count, 12 bytes into the info header. Only a count of 1
    // is accepted.
    planes0[26] = 0;
    add("Planes0", planes0, NotValid());
    Bytes planes2 = Valid8();
    planes2[26] = 2;
    add("Planes2", planes2, NotValid());
    // The table has 100 of its 1024 bytes, so a plane check placed after the table would report a
    // read error instead.
    add("Planes2FailsBeforeTheShortTable", Truncated(planes2, 14 + 40 + 100), NotValid());
  }
  add("EndsInsideInfoHeader", Truncated(Valid24(), 14 + 20), ReadError());
  {
    BmpRecipe core = Paletted(3, 2, 8, 256);
    core.header_size = 12;
    add("EndsInsideCoreHeader", Truncated(BuildBmp(core), 14 + 8), ReadError());
    // Cuts after 100 three-byte entries and one byte of the next, so the cut falls inside an
    // entry.
    add("EndsInsideCoreTable", Truncated(BuildBmp(core), 14 + 12 + 3 * 100 + 1), ReadError());
    core.width = 0;
    add("CoreWidth0", BuildBmp(core), NotValid());
    // The width is put back so that the next case has a zero height as its single fault.
    core.width = 3;
    core.height = 0;
    add("CoreHeight0", BuildBmp(core), NotValid());
  }
  // With a 40-byte header the masks follow it as 12 separate bytes, and 6 of them are present.
  add("EndsInsideMasks", Truncated(BuildBmp(BitFields(2, 2, 16, {0xF800, 0x07E0, 0x1F, 0})), 14 + 40 + 6), ReadError());
  add("EndsInsideColourTable", Truncated(Valid8(), 14 + 40 + 4 * 100 + 2), ReadError());
  // The accepted sizes are 12 and those from 40 up. These values test below 12, between the two,
  // and just short of 40.
  for (std::uint32_t size : {0u, 4u, 11u, 16u, 39u}) {
    add("HeaderSize" + std::to_string(size), WithHeaderSize(size), NotValid());
  }
  // The size itself is allowed, since headers may be long. The failure is that the file ends
  // first, so it is a read error and not an invalid picture.
  add("HeaderSizeBeyondTheFile", WithHeaderSize(0xFFFFFFFF), ReadError());
  add("HeaderSize200BeyondTheFile", WithHeaderSize(200), ReadError());
  // Above 40 bytes the masks are expected inside the header, and three of them need 40 + 12 = 52
  // bytes.
  for (std::uint32_t size : {44u, 48u}) {
    add("BitFieldsHeader" + std::to_string(size) + "WithoutRoomForMasks",
        BuildBmp(BitFields(2, 2, 16, {0xF800, 0x07E0, 0x1F, 0}, size)), NotValid());
  }
  // Offset 14 + 32 is the colours-used field. 256 is the largest count accepted.
  add("257Colours", WithField(Paletted(3, 2, 8, 256), 14 + 32, 257), NotValid());
  // The limit holds for 24-bit files too. The outcome is an invalid picture and not a read error,
  // so the count is judged before a table of that size is read.
  add("ClrUsedAtTheLimit", WithField(Recipe(3, 2, 24), 14 + 32, 0xFFFFFFFF), NotValid());
  add("Rle8With4Bits", BuildBmp(WithTable(Recipe(4, 2, 4, BI_RLE8))), NotValid());
  add("Rle4With8Bits", BuildBmp(WithTable(Recipe(4, 2, 8, BI_RLE4))), NotValid());
  add("Rle8TopDown", BuildBmp(WithTable(Recipe(4, -2, 8, BI_RLE8))), NotValid());
  add("Rle4TopDown", BuildBmp(WithTable(Recipe(4, -2, 4, BI_RLE4))), NotValid());
  // The table is read before the bit count is judged.
  add("BadBitCountWithShortTableIsAReadError",
      Truncated(WithField(Recipe(3, 2, 3), 14 + 32, 4), 14 + 40 + 6), ReadError());
  for (std::uint32_t compression : {4u, 5u, 6u, 11u, 0xFFFFFFFFu}) {
    add("Compression" + std::to_string(compression), BuildBmp(Recipe(3, 2, 24, compression)), NotValid());
  }
  add("Width0", BuildBmp(Recipe(0, 2, 24)), NotValid());
  add("WidthNegative", BuildBmp(Recipe(-3, 2, 24)), NotValid());
  add("Height0", BuildBmp(Recipe(3, 0, 24)), NotValid());
  for (std::uint16_t bits : {0, 2, 3, 12, 48, 64, 0xFFFF}) {
    add("Rgb" + std::to_string(bits) + "Bits", BuildBmp(Recipe(3, 2, bits)), NotValid());
  }
  // Bit fields are accepted with 16 or 32 bits per pixel. The full table is supplied so that the
  // indexed cases get as far as that check.
  for (std::uint16_t bits : {1, 8, 24}) {
    add("BitFields" + std::to_string(bits) + "Bits",
        BuildBmp(WithTable(BitFields(3, 2, bits, {0xF800, 0x07E0, 0x1F, 0}))), NotValid());
  }
  // Sizes no picture can have are refused at the size they declare, with
  // no pixel data behind them.
  const auto header_only = [](std::int32_t width, std::int32_t height, std::uint16_t bit_count) {
    BmpRecipe recipe = Recipe(width, height, bit_count);
    recipe.fill_pixels = false;
    return BuildBmp(recipe);
  };
  add("Declared30000x30000", header_only(30000, 30000, 24), TooLarge(30000, 30000));
  // One row of 2147483647 pixels at 4 bytes is nearly 8 GiB, so the size check has to work in 64
  // bits to refuse it at the right dimensions.
  add("DeclaredWidestRow", header_only(0x7FFFFFFF, 1, 32), TooLarge(0x7FFFFFFF, 1));
  // The magnitude is one more than the largest 32-bit int. The expected height shows that the sign
  // is removed in a wider type.
  add("DeclaredHeightMostNegative", header_only(1, std::numeric_limits<std::int32_t>::min(), 24),
      TooLarge(1, 2147483648LL));
  {
    BmpRecipe rle = WithTable(Recipe(50000, 50000, 8, BI_RLE8));
    // The data is just an end marker, which would be a valid, all-background picture if the size
    // were allowed.
    rle.pixels = {0, 1};
    add("RunLengthDeclared50000x50000", BuildBmp(rle), TooLarge(50000, 50000));
  }
  // Just over the icon limits: only the probe differs from a picture.
  add("Declared257x1", BuildBmp(Recipe(257, 1, 24)), TooLarge(257, 1));
  // 256 is the largest side the icon limits accept, so this is a picture with room. It is the one
  // case whose probe outcome has to be given separately.
  add("Declared256x256IsAPicture", BuildBmp(Recipe(256, -256, 24)), Outcome{"", "", 256, 256}, TooLarge(256, 256));
  return cases;
}

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class BmpFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BmpFailures, DecodeAndProbeFailTheSameWay) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(DecodeOutcome(c.file), c.decode);
  EXPECT_EQ(ProbeOutcome(c.file), c.probe);
}

INSTANTIATE_TEST_SUITE_P(Table, BmpFailures, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

TEST(Bmp, MissingFileNamesItsAbsolutePath) {
  test::TempDir dir;
  const std::string path = dir.File("missing.bmp");
  try {
    // The constructor itself throws, so a missing file is reported before any decoding starts.
    FileSource source(path);
    FAIL() << "opened a missing file";
  } catch (const OpenFailure& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + test::FileNotFoundText());
  }
}

TEST(Bmp, DecodesFromAFile) {
  test::TempDir dir;
  const std::string path = dir.Write("p.bmp", test::SolidBmp(5, 4, 24, 0x336699));
  FileSource source(path);
  const Picture picture = DecodeBmp(source, kIconPictureLimits);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 4);
  // Row 3 is the last of the four, and byte 2 of its first pixel is the red part of 0x336699.
  EXPECT_EQ(picture.Row(3)[2], 0x33);
}

TEST(Bmp, FailedDecodeLeavesThePreviousPicture) {
  Picture picture = Decode(Valid24());
  const Bytes before = PictureBytes(picture);
  // The three files fail at different stages: inside the colour table, at the bit count check, and
  // inside the file header.
  for (const Bytes& bad : {Truncated(Valid8(), 14 + 40 + 10), BuildBmp(Recipe(3, 2, 3)), Truncated(Valid24(), 10)}) {
    // The exception leaves DecodeBmp before the assignment takes place, so the old picture must
    // keep its size and bytes.
    EXPECT_THROW(picture = Decode(bad), Failure);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(PictureBytes(picture), before);
  }
}

TEST(Bmp, DecodesFromTheSourcesPosition) {
  const Bytes file = Concat(Bytes(7, 0x55), Valid24());
  MemorySource source(file);
  // The decoder starts where the source stands. Starting from byte 0 would meet the 0x55 filler
  // and fail on the signature.
  source.Seek(7);
  try {
    DecodeBmp(source, PictureLimits{0, 0});
    FAIL() << "no room, yet a picture";
  } catch (const PictureTooLarge& e) {
    EXPECT_EQ(e.Size(), (PictureSize{3, 2}));
  }
  // The refused attempt has already read the headers and moved the position, so the source must be
  // set back before a second try.
  source.Seek(7);
  const Picture picture = DecodeBmp(source, kIconPictureLimits);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_EQ(source.Position(), file.size());
}

// --- Mutation sweep ---------------------------------------------------------

// A decoded picture must be whole: sides positive, rows all there.
void ExpectSoundPicture(const Picture& picture, bool run_length) {
  // An empty picture is a valid result and has no rows or layout worth checking.
  if (picture.Empty()) return;
  EXPECT_GT(picture.Width(), 0);
  EXPECT_GT(picture.Height(), 0);
  EXPECT_EQ(picture.RowBytes(),
            PaddedRowBytes(static_cast<std::uint64_t>(picture.Width()), BitsPerPixel(picture.Layout())));
  // Rows lie one after another with their padding and nothing before, between or after them. Code
  // that steps by RowBytes relies on this.
  EXPECT_EQ(picture.Bytes().size(), picture.RowBytes() * static_cast<std::size_t>(picture.Height()));
  EXPECT_LE(picture.Palette().size(), 256u);
  if (run_length) {
    EXPECT_EQ(BitsPerPixel(picture.Layout()), 32);
  }
}

// Any picture or any named failure is acceptable here, since the sweeps do not predict which one a
// damaged file gives. The checks run inside the captured function because the picture exists only
// there.
void ExpectCleanOutcome(const Bytes& file, bool run_length) {
  const Outcome decoded = Capture([&] {
    const Picture picture = Decode(file, kIconPictureLimits);
    ExpectSoundPicture(picture, run_length);
    return Outcome{"", "", picture.Width(), picture.Height()};
  });
  EXPECT_NE(decoded.failure, "foreign exception") << decoded.message;
  // A Failure without a name in ClassOf means the decoder let out a class the tests do not expect
  // from it.
  EXPECT_NE(decoded.failure, "other Failure") << decoded.message;
  ExpectProbeAgrees(file, decoded);
}

struct Fixture {
  std::string name;
  Bytes file;
  // Set when every picture decoded from this file must have 32-bit pixels.
  bool run_length = false;
};

std::vector<Fixture> SweepFixtures() {
  BmpRecipe rgb24 = Recipe(3, 2, 24);
  rgb24.pixels = test::Bgr24Rows(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x010203});
  BmpRecipe paletted = Paletted(3, 2, 8, 4);
  paletted.clr_used = 4;
  // Three indices and one padding byte per row. Index 3 is the last of the four entries.
  paletted.pixels = {0, 1, 2, 0, 3, 2, 1, 0};
  BmpRecipe bit_fields = BitFields(2, 2, 16, {0xF800, 0x07E0, 0x001F, 0});
  bit_fields.pixels = Pattern(8, 4);
  BmpRecipe rle8 = Recipe(4, 3, 8, BI_RLE8);
  rle8.palette = kRlePalette;
  rle8.clr_used = 4;
  // Holds one of each code: runs, an end of line, a literal stretch of 3 with its padding byte, a
  // delta and the end of the bitmap. A flip or cut thus reaches each branch of the expansion.
  rle8.pixels = {3, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 1, 2, 0, 1};
  rle8.size_image = static_cast<std::uint32_t>(rle8.pixels.size());
  return {{"rgb24", BuildBmp(rgb24)}, {"paletted8", BuildBmp(paletted)},
          {"bitfields16", BuildBmp(bit_fields)}, {"rle8", BuildBmp(rle8), true}};
}

TEST(Bmp, EveryFlippedByteDecodesCleanlyOrFailsCleanly) {
  for (const Fixture& fixture : SweepFixtures()) {
    // The undamaged file goes first, so a broken fixture shows up separately from its mutations.
    ExpectCleanOutcome(fixture.file, fixture.run_length);
    for (std::size_t i = 0; i < fixture.file.size(); ++i) {
      SCOPED_TRACE(fixture.name + " byte " + std::to_string(i));
      Bytes mutated = fixture.file;
      // Inverts all eight bits, so the byte is certain to change, and a zero high byte of a size
      // field becomes 0xFF.
      mutated[i] ^= 0xFF;
      // A flipped compression field may turn the file into another kind.
      ExpectCleanOutcome(mutated, fixture.run_length && (i < 14 + 16 || i >= 14 + 20));
    }
  }
}

TEST(Bmp, EveryTruncationDecodesCleanlyOrFailsCleanly) {
  for (const Fixture& fixture : SweepFixtures()) {
    // Runs from the empty file to one byte short of the whole. Length 0 must give the empty
    // picture, and the full length is covered by the flip test.
    for (std::size_t length = 0; length < fixture.file.size(); ++length) {
      SCOPED_TRACE(fixture.name + " cut at " + std::to_string(length));
      ExpectCleanOutcome(Truncated(fixture.file, length), fixture.run_length);
    }
  }
}

}  // namespace
}  // namespace mefa
