// The BMP loader: every pixel format and header variant it accepts, run-length
// expansion, every way a file is refused, and the probe agreeing with the
// load on all of them.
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

#include "imaging/bitmap.h"
#include "imaging/bmp_loader.h"
#include "imaging/errors.h"
#include "imaging/streams.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using test::BmpSpec;
using test::BuildBmp;
using Bytes = std::vector<std::uint8_t>;

// Distinct, non-zero-heavy bytes, so that a misplaced or lost byte shows.
Bytes Pattern(std::size_t count, unsigned seed = 1) {
  // Steps of 37 modulo 256, plus one more every eighth byte. Seed 3 gives 3, 40, 77, and byte 8 is
  // 3 + 296 + 1 = 300, stored as 44.
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 37 + (i >> 3));
  return bytes;
}

// Fourth bytes non-zero: a 40-byte header's table keeps them as stored.
std::vector<RgbQuad> Palette(std::size_t count) {
  // Entries are blue, green, red and a fourth byte that cycles through 1, 2, 3. Entry 2 is {2,
  // 253, 14, 3}, so swapped channels or a cleared fourth byte show in a comparison.
  std::vector<RgbQuad> table(count);
  for (std::size_t i = 0; i < count; ++i) {
    table[i] = RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i % 3 + 1)};
  }
  return table;
}

// The table expected from a 12-byte header: its entries have three bytes in the file, so the
// fourth one comes out as 0.
std::vector<RgbQuad> WithoutFourthBytes(std::vector<RgbQuad> table) {
  for (RgbQuad& entry : table) entry.reserved = 0;
  return table;
}

BmpSpec Spec(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t compression = BI_RGB) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bit_count = bit_count;
  spec.compression = compression;
  return spec;
}

// Rows are padded to four bytes: 3 pixels of 24 bits take 9 bytes, stored as 12, so two rows need
// 24. The height may be negative, but not the most negative value, whose negation does not fit.
std::size_t StoreBytes(std::int32_t width, std::int32_t height, int bit_count) {
  return static_cast<std::size_t>(DibRowLength(width, bit_count)) * static_cast<std::size_t>(height < 0 ? -height : height);
}

Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The length must not exceed the present size, or resize would append zeros instead of cutting.
Bytes Truncated(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

// Writes little-endian, as BMP fields are stored. Four bytes must exist from the offset on;
// nothing checks it.
void PutU32At(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// --- What a probe or a load came to ----------------------------------------

struct Outcome {
  std::string failure;  // "" when no exception
  std::string message;
  // Wider than the 32-bit fields of the file: a height of -2147483648 is declared as 2147483648,
  // which a signed 32-bit number cannot hold.
  long long width = 0;
  long long height = 0;
  // Set only by a load that returned a store. A probe leaves it false, so outcomes of the two
  // cannot be compared directly when the load succeeds.
  bool has_store = false;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Lets a failed expectation print the outcome in readable form.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (!outcome.failure.empty()) return out << outcome.failure << " \"" << outcome.message << "\"";
  return out << outcome.width << " x " << outcome.height << (outcome.has_store ? " (store)" : " (no store)");
}

// The first match wins, so a class that derives from another one listed here has to be tested
// before its base.
std::string ClassOf(const Exception& e) {
  if (dynamic_cast<const EFOpenError*>(&e)) return "EFOpenError";
  if (dynamic_cast<const EReadError*>(&e)) return "EReadError";
  if (dynamic_cast<const EJPEG*>(&e)) return "EJPEG";
  if (dynamic_cast<const EInvalidGraphic*>(&e)) return "EInvalidGraphic";
  if (dynamic_cast<const EOutOfMemory*>(&e)) return "EOutOfMemory";
  return "other mefa::Exception";
}

// Turns whatever the run throws into a comparable value. The library's own exceptions are caught
// first and keep their class; any other standard exception becomes "foreign exception", which the
// sweeps below treat as an error.
Outcome Capture(const std::function<Outcome()>& run) {
  try {
    return run();
  } catch (const Exception& e) {
    return Outcome{ClassOf(e), e.Message()};
  } catch (const std::exception& e) {
    return Outcome{"foreign exception", e.what()};
  }
}

Outcome ProbeOutcome(const Bytes& file) {
  return Capture([&] {
    TBytesStream stream(file);
    const DeclaredSize size = ProbeBmp(stream);
    return Outcome{"", "", size.width, size.height, false};
  });
}

HBITMAP Load(const Bytes& file) {
  TBytesStream stream(file);
  return LoadBmpStore(stream);
}

Outcome LoadOutcome(const Bytes& file) {
  return Capture([&] {
    const HBITMAP store = Load(file);
    // An empty file gives no store and no exception; the default outcome stands for that and
    // equals kEmpty.
    if (!store) return Outcome{};
    return Outcome{"", "", store->Width(), store->Height(), true};
  });
}

const Outcome kEmpty{};
Outcome ReadError() { return Outcome{"EReadError", "Stream read error"}; }
Outcome NotValid() { return Outcome{"EInvalidGraphic", "Bitmap image is not valid"}; }
Outcome OutOfMemory() { return Outcome{"EOutOfMemory", "Out of memory"}; }
Outcome Declared(long long width, long long height) { return Outcome{"", "", width, height, false}; }

// The probe must refuse exactly what the load refuses, in the same words,
// except that it allocates nothing and so never runs out of memory.
void ExpectProbeAgrees(const Bytes& file, const Outcome& loaded) {
  // Three cases: a load that succeeded needs a probe with the same size, one that ran out of
  // memory needs only a probe without failure, and any other failure must match in class and
  // message.
  const Outcome probed = ProbeOutcome(file);
  if (loaded.failure.empty() || loaded.failure == "EOutOfMemory") {
    EXPECT_TRUE(probed.failure.empty()) << probed;
    if (loaded.failure.empty()) {
      // Declared rebuilds the size without the store flag, which a probe never sets.
      EXPECT_EQ(probed, Declared(loaded.width, loaded.height));
    }
  } else {
    EXPECT_EQ(probed, loaded);
  }
}

// --- Formats and header variants -------------------------------------------

struct FormatCase {
  std::string name;
  Bytes file;
  int width = 0;
  int height = 0;
  TPixelFormat format = TPixelFormat::pfDevice;
  std::uint32_t bi_size = 40;
  std::int32_t bi_height = 0;  // as stored: negative for top-down
  std::uint32_t clr_used = 0;
  std::uint32_t size_image = 0;
  std::vector<RgbQuad> table;
  Bytes bits;  // the whole pixel store
  // The bytes of the info header beyond its first 40; empty for 12- and 40-byte headers.
  Bytes header_tail;
  // Filled only for a 40-byte header with bit fields. Longer headers hold their masks in
  // header_tail, and these stay zero.
  std::array<std::uint32_t, 3> masks{};
};

// A file whose pixel data fills its store exactly.
FormatCase Exact(std::string name, BmpSpec spec, TPixelFormat format) {
  // Replaces any pixels the caller set. A case that needs other data has to rebuild its file from
  // its own spec afterwards, as several below do.
  spec.pixels = Pattern(StoreBytes(spec.width, spec.height, spec.bit_count), 3);
  FormatCase c;
  c.name = std::move(name);
  c.file = BuildBmp(spec);
  c.width = spec.width;
  c.height = spec.height < 0 ? -spec.height : spec.height;
  c.format = format;
  // A 12-byte header is widened on loading, so the store reports 40.
  c.bi_size = spec.header_size == 12 ? 40 : spec.header_size;
  c.bi_height = spec.height;
  // Taken from the length of the palette, not from the count written in the file's header.
  c.clr_used = static_cast<std::uint32_t>(spec.palette.size());
  // The store's true byte count, whatever size the spec writes into the file; cases where the
  // loader keeps the file's value overwrite this.
  c.size_image = static_cast<std::uint32_t>(spec.pixels.size());
  c.table = spec.header_size == 12 ? WithoutFourthBytes(spec.palette) : spec.palette;
  c.bits = spec.pixels;
  // With a 40-byte header the three masks follow the header as separate values, so they are
  // expected in their own field.
  if (spec.header_size == 40 && spec.compression == BI_BITFIELDS) {
    c.masks = {spec.masks[0], spec.masks[1], spec.masks[2]};
  }
  if (spec.header_size > 40) {
    // Skips the 14-byte file header and the first 40 bytes of the info header: a 52-byte header
    // leaves 12 bytes, from offset 54 up to 66.
    c.header_tail.assign(c.file.begin() + 14 + 40, c.file.begin() + 14 + spec.header_size);
  }
  return c;
}

// Leaves clr_used alone. A caller that passes fewer colours than the bit count allows must set it
// too, or the header would not tell how long the table is.
BmpSpec Paletted(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::size_t colours) {
  BmpSpec spec = Spec(width, height, bit_count);
  spec.palette = Palette(colours);
  return spec;
}

// The masks are red, green, blue and alpha, in that order.
BmpSpec BitFields(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::array<std::uint32_t, 4> masks,
                  std::uint32_t header_size = 40) {
  BmpSpec spec = Spec(width, height, bit_count, BI_BITFIELDS);
  spec.masks = masks;
  spec.header_size = header_size;
  return spec;
}

// Each entry pairs a file with the store it must become. Most come straight from Exact; the blocks
// at the end start from its result and then patch the file, the expected bits or both.
std::vector<FormatCase> FormatCases() {
  std::vector<FormatCase> cases;
  cases.push_back(Exact("Rgb1", Paletted(5, 3, 1, 2), TPixelFormat::pf1bit));
  cases.push_back(Exact("Rgb4", Paletted(5, 3, 4, 16), TPixelFormat::pf4bit));
  cases.push_back(Exact("Rgb8", Paletted(5, 3, 8, 256), TPixelFormat::pf8bit));
  // Without masks, 16-bit pixels have five bits per channel, hence the 15-bit format.
  cases.push_back(Exact("Rgb16Is555", Spec(3, 2, 16), TPixelFormat::pf15bit));
  cases.push_back(Exact("BitFields565", BitFields(3, 2, 16, {0xF800, 0x07E0, 0x001F, 0}), TPixelFormat::pf16bit));
  cases.push_back(Exact("BitFields444IsCustom", BitFields(3, 2, 16, {0x0F00, 0x00F0, 0x000F, 0}), TPixelFormat::pfCustom));
  cases.push_back(Exact("Rgb24", Spec(3, 2, 24), TPixelFormat::pf24bit));
  // The pattern gives every pixel a different fourth byte; all are kept.
  cases.push_back(Exact("Rgb32KeepsFourthBytes", Spec(3, 2, 32), TPixelFormat::pf32bit));
  // Even the usual 8-8-8 masks make a 32-bit picture custom when they are given as bit fields;
  // only the plain form is pf32bit.
  cases.push_back(Exact("BitFields32IsCustom", BitFields(2, 2, 32, {0xFF0000, 0xFF00, 0xFF, 0}), TPixelFormat::pfCustom));
  cases.push_back(Exact("TopDown24", Spec(3, -2, 24), TPixelFormat::pf24bit));

  // The source palette has non-zero fourth bytes, and Exact expects them as 0 for this header
  // size.
  BmpSpec core8 = Paletted(3, 2, 8, 256);
  core8.header_size = 12;
  cases.push_back(Exact("Core8WidensTable", core8, TPixelFormat::pf8bit));
  BmpSpec core24 = Spec(3, 2, 24);
  core24.header_size = 12;
  cases.push_back(Exact("Core24", core24, TPixelFormat::pf24bit));

  cases.push_back(Exact("V2Header52BitFields565", BitFields(3, 2, 16, {0xF800, 0x07E0, 0x001F, 0}, 52), TPixelFormat::pf16bit));
  cases.push_back(Exact("V3Header56WithAlphaMask", BitFields(2, 2, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 56), TPixelFormat::pfCustom));
  cases.push_back(Exact("V4Header108BitFields32", BitFields(2, 2, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 108), TPixelFormat::pfCustom));
  cases.push_back(Exact("V5Header124BitFields565", BitFields(3, 2, 16, {0xF800, 0x07E0, 0x001F, 0}, 124), TPixelFormat::pf16bit));
  BmpSpec v5_rgb = Spec(3, 2, 24);
  v5_rgb.header_size = 124;
  cases.push_back(Exact("V5Header124Rgb24", v5_rgb, TPixelFormat::pf24bit));

  // biClrUsed 16 on an 8-bit file: 16 entries, pixels right after their 64 bytes.
  BmpSpec short_table = Paletted(3, 2, 8, 16);
  short_table.clr_used = 16;
  cases.push_back(Exact("Rgb8With16Colours", short_table, TPixelFormat::pf8bit));
  // A 24-bit pixel does not index a table, yet the two entries must be kept, and the pixels must
  // be found after them.
  BmpSpec table24 = Paletted(3, 2, 24, 2);
  table24.clr_used = 2;
  cases.push_back(Exact("Rgb24CarriesATable", table24, TPixelFormat::pf24bit));

  // biSizeImage is recomputed for BI_RGB, whatever it says.
  for (std::uint32_t wrong : {1u, 5u, 0xFFFFFFFFu}) {
    // Exact expects 24 here each time, the size of two 12-byte rows.
    BmpSpec spec = Spec(3, 2, 24);
    spec.size_image = wrong;
    cases.push_back(Exact("Rgb24WithSizeImage" + std::to_string(wrong), spec, TPixelFormat::pf24bit));
  }

  {  // bfOffBits leaves an 8-byte gap: the gap's bytes are read as pixels.
    BmpSpec spec = Spec(3, 2, 24);
    // Seed 5 differs from the one Exact uses, so the file has to be rebuilt below for these pixels
    // to be in it.
    spec.pixels = Pattern(24, 5);
    spec.off_bits = 14 + 40 + 8;
    FormatCase c = Exact("OffBitsGapIsIgnored", spec, TPixelFormat::pf24bit);
    c.file = BuildBmp(spec);
    for (std::size_t i = 0; i < 8; ++i) c.file[54 + i] = static_cast<std::uint8_t>(0xA0 + i);
    // Reading starts at 54 although the header says 62. The 24 bytes of the store are therefore
    // the 8 gap bytes and the first 16 pixel bytes; the last 8 are never reached.
    c.bits.assign(c.file.begin() + 54, c.file.begin() + 54 + 24);
    cases.push_back(c);
  }
  {  // Cut inside the pixel data: the top rows stay zero.
    FormatCase c = Exact("TruncatedPixelDataStaysZero", Spec(3, 2, 24), TPixelFormat::pf24bit);
    // Of 24 bytes 15 remain: the whole bottom row of 12 and 3 bytes of the top one.
    c.file.resize(c.file.size() - 9);
    std::fill(c.bits.end() - 9, c.bits.end(), 0);
    cases.push_back(c);
  }
  {
    FormatCase c = Exact("EndsRightAfterTable", Paletted(3, 2, 8, 256), TPixelFormat::pf8bit);
    // 1024 is 256 entries of four bytes, so not one pixel byte is left. That still loads, as a
    // store full of zeros.
    c.file.resize(14 + 40 + 1024);
    std::fill(c.bits.begin(), c.bits.end(), 0);
    cases.push_back(c);
  }
  {
    FormatCase c = Exact("TrailingBytesIgnored", Spec(3, 2, 24), TPixelFormat::pf24bit);
    // Ten bytes after the pixels must change neither the store nor the outcome.
    c.file = Concat(c.file, Bytes(10, 0xEE));
    cases.push_back(c);
  }
  {  // A bit-field biSizeImage beyond the store: the store takes its own size.
    BmpSpec spec = BitFields(3, 2, 16, {0xF800, 0x07E0, 0x001F, 0});
    spec.size_image = 100;
    spec.pixels = Pattern(40, 9);
    FormatCase c = Exact("BitFieldsSurplusIgnored", spec, TPixelFormat::pf16bit);
    c.file = BuildBmp(spec);
    // The header keeps the 100 although the store holds only 16 bytes: 3 pixels of 2 bytes are 6,
    // padded to 8, times two rows.
    c.size_image = 100;
    c.bits.assign(spec.pixels.begin(), spec.pixels.begin() + 16);
    cases.push_back(c);
  }
  {  // A bit-field biSizeImage below the store: only that many bytes are taken.
    BmpSpec spec = BitFields(3, 2, 16, {0xF800, 0x07E0, 0x001F, 0});
    spec.size_image = 10;
    FormatCase c = Exact("BitFieldsShortSizeImage", spec, TPixelFormat::pf16bit);
    // Copied before the tail is zeroed below, so the file holds 16 good bytes and only the
    // header's 10 can explain the 6 zeros expected.
    spec.pixels = c.bits;
    c.file = BuildBmp(spec);
    c.size_image = 10;
    std::fill(c.bits.begin() + 10, c.bits.end(), 0);
    cases.push_back(c);
  }
  return cases;
}

class BmpFormats : public ::testing::TestWithParam<FormatCase> {};

// Loads through TBitmap and looks at both its properties and the store behind it, so that a header
// field, a table entry or a pixel byte that changed on the way is seen. The probe is then checked
// on the same file.
TEST_P(BmpFormats, LoadsAsADibOfTheFilesOwnFormat) {
  const FormatCase& c = GetParam();
  TBitmap picture;
  TBytesStream stream(c.file);
  picture.LoadFromStream(stream);

  EXPECT_EQ(picture.Width(), c.width);
  EXPECT_EQ(picture.Height(), c.height);
  EXPECT_EQ(picture.HandleType(), THandleType::bmDIB);
  EXPECT_EQ(picture.PixelFormat(), c.format);
  EXPECT_EQ(picture.AlphaFormat(), TAlphaFormat::afIgnored);
  const HBITMAP store = picture.Handle();
  // Stops here on a null store, since the lines below dereference it.
  ASSERT_TRUE(store);
  EXPECT_EQ(store->header.biSize, c.bi_size);
  EXPECT_EQ(store->header.biHeight, c.bi_height);
  EXPECT_EQ(store->header.biClrUsed, c.clr_used);
  EXPECT_EQ(store->header.biSizeImage, c.size_image);
  EXPECT_EQ(store->colour_table, c.table);
  EXPECT_EQ(store->header_tail, c.header_tail);
  EXPECT_EQ(store->masks, c.masks);
  EXPECT_EQ(store->bits, c.bits);
  ExpectProbeAgrees(c.file, LoadOutcome(c.file));
}

INSTANTIATE_TEST_SUITE_P(Table, BmpFormats, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& row) { return row.param.name; });

// Uses one 32-bit and one 16-bit picture with an alpha mask each, so the masks are shown to come
// from the header and not from defaults for the bit count.
TEST(BmpLoader, LongerHeadersGiveTheirOwnChannelMasks) {
  const HBITMAP v4 = Load(BuildBmp(BitFields(2, 2, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 108)));
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->RedMask(), 0x00FF0000u);
  EXPECT_EQ(v4->GreenMask(), 0x0000FF00u);
  EXPECT_EQ(v4->BlueMask(), 0x000000FFu);
  EXPECT_EQ(v4->AlphaMask(), 0xFF000000u);
  const HBITMAP v3 = Load(BuildBmp(BitFields(2, 2, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 56)));
  ASSERT_TRUE(v3);
  EXPECT_EQ(v3->GreenMask(), 0x03E0u);
  EXPECT_EQ(v3->AlphaMask(), 0x8000u);
}

TEST(BmpLoader, TopDownAndBottomUpShowTheSamePicture) {
  const std::vector<std::uint32_t> colours{0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x010203};
  BmpSpec bottom_up = Spec(3, 2, 24);
  // Gives the rows in file order, bottom row first, from colours listed top row first.
  bottom_up.pixels = test::Bgr24Rows(3, 2, colours);
  BmpSpec top_down = bottom_up;
  top_down.height = -2;
  // The same rows in the other order.
  top_down.pixels.assign(bottom_up.pixels.begin() + 12, bottom_up.pixels.end());
  // Each row takes 12 bytes, 9 of pixels and 3 of padding. The second stored row goes first, then
  // the first one.
  top_down.pixels.insert(top_down.pixels.end(), bottom_up.pixels.begin(), bottom_up.pixels.begin() + 12);

  const HBITMAP up = Load(BuildBmp(bottom_up));
  const HBITMAP down = Load(BuildBmp(top_down));
  ASSERT_TRUE(up && down);
  EXPECT_TRUE(down->TopDown());
  EXPECT_EQ(down->Width(), up->Width());
  EXPECT_EQ(down->Height(), up->Height());
  for (int y = 0; y < 2; ++y) {
    const auto a = up->RowFromTop(y);
    const auto b = down->RowFromTop(y);
    // Compares whole rows, padding included.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "row " << y;
  }
  // Byte 2 of a pixel is red. Without a fixed colour, two loads that were both upside down would
  // still agree.
  EXPECT_EQ(up->RowFromTop(0)[2], 0xFF);  // top-left pixel is red
}

// --- Run-length pictures ----------------------------------------------------

constexpr std::uint32_t kBack = 0x102030;  // colour-table entry 0
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kBlack = 0x000000;

// Four entries, blue byte first: background, red, green, blue. Index 9 in a case below lies beyond
// them on purpose.
const std::vector<RgbQuad> kRlePalette{{0x30, 0x20, 0x10, 0}, {0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}};

struct RleCase {
  std::string name;
  std::uint32_t compression;
  int width;
  int height;
  Bytes data;
  // Listed from the top row down, though run-length data starts with the bottom row; the last row
  // here is the first one decoded.
  std::vector<std::uint32_t> top_row_first;  // 0xRRGGBB
  std::uint32_t size_image = 0xFFFFFFFF;     // the default: as long as the data
};

// In the data, a count and an index make a run, and a leading 0 makes an escape: 0 ends the line,
// 1 ends the bitmap, 2 moves by the next two bytes, 3 or more copies that many indices, padded to
// an even length. The delta case draws red at the bottom left, moves from column 1 by 2 right and
// 1 up, and draws green in column 3 of the middle row. In the dropped-run case, 6 reds fill a row
// of 4, and the green after them is lost as well, since no end of line came.
std::vector<RleCase> RleCases() {
  const std::uint32_t B = kBack, R = kRed, G = kGreen, U = kBlue, K = kBlack;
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
      // biSizeImage 0: row length × height = 4 bytes are taken, the third run is not.
      {"Rle8SizeImageZeroTakesTheRows", BI_RLE8, 4, 1, {1, 1, 1, 2, 1, 3}, {R, G, B, B}, 0},
      {"Rle8DeltaOffThePictureEndsIt", BI_RLE8, 2, 2, {1, 1, 0, 2, 0, 9, 1, 2}, {B, B, R, B}},
      {"Rle4RunAlternatesNibbles", BI_RLE4, 5, 1, {5, 0x12, 0, 1}, {R, G, R, G, R}},
      {"Rle4AbsoluteNibblesAndPadding", BI_RLE4, 5, 2, {0, 5, 0x12, 0x31, 0x20, 0x00, 0, 0, 2, 0x33, 0, 1},
       {U, U, B, B, B, R, G, U, R, G}},
      {"Rle4AbsoluteEvenBytesNoPadding", BI_RLE4, 4, 2, {0, 4, 0x12, 0x31, 0, 0, 1, 0x22, 0, 1},
       {G, B, B, B, R, G, U, R}},
  };
}

class RleFormats : public ::testing::TestWithParam<RleCase> {};

// Run-length files do not keep their own format: they become 32-bit device bitmaps without a
// colour table, whether the file had 4 or 8 bits.
TEST_P(RleFormats, ExpandIntoADeviceBitmap) {
  const RleCase& c = GetParam();
  BmpSpec spec = Spec(c.width, c.height, c.compression == BI_RLE8 ? 8 : 4, c.compression);
  spec.palette = kRlePalette;
  spec.clr_used = static_cast<std::uint32_t>(kRlePalette.size());
  spec.pixels = c.data;
  // The marker value means the true data length; a case may give another number, 0 included, to
  // test the limit itself.
  spec.size_image = c.size_image == 0xFFFFFFFF ? static_cast<std::uint32_t>(c.data.size()) : c.size_image;
  const Bytes file = BuildBmp(spec);

  TBitmap picture;
  TBytesStream stream(file);
  picture.LoadFromStream(stream);
  EXPECT_EQ(picture.HandleType(), THandleType::bmDDB);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pfDevice);
  ASSERT_EQ(picture.Width(), c.width);
  ASSERT_EQ(picture.Height(), c.height);
  const HBITMAP store = picture.Handle();
  EXPECT_EQ(store->BitCount(), 32);
  EXPECT_TRUE(store->colour_table.empty());
  std::vector<std::uint32_t> seen;
  for (int y = 0; y < c.height; ++y) {
    const auto row = store->RowFromTop(y);
    for (int x = 0; x < c.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(x) * 4;
      // The fourth byte is no alpha and stays 0, also where no run has drawn.
      EXPECT_EQ(row[at + 3], 0);
      // Puts blue, green and red bytes together as 0xRRGGBB, the form the cases are written in.
      seen.push_back(static_cast<std::uint32_t>(row[at + 2]) << 16 | static_cast<std::uint32_t>(row[at + 1]) << 8 |
                     row[at]);
    }
  }
  EXPECT_EQ(seen, c.top_row_first);
  ExpectProbeAgrees(file, LoadOutcome(file));
}

INSTANTIATE_TEST_SUITE_P(Table, RleFormats, ::testing::ValuesIn(RleCases()),
                         [](const ::testing::TestParamInfo<RleCase>& row) { return row.param.name; });

TEST(BmpLoader, RunLengthPixelsAreBlueGreenRedZero) {
  // biClrUsed 0: the full 256-entry table; entry 0 (black) fills the rest.
  BmpSpec spec = Spec(2, 1, 8, BI_RLE8);
  // Value-initialised, so every entry is black until entry 5 is set.
  spec.palette = std::vector<RgbQuad>(256);
  spec.palette[5] = RgbQuad{1, 2, 3, 0};
  // One pixel of index 5, then the data ends without an end marker; the second pixel keeps entry
  // 0.
  spec.pixels = {1, 5};
  const HBITMAP store = Load(BuildBmp(spec));
  ASSERT_TRUE(store);
  EXPECT_EQ(store->bits, (Bytes{1, 2, 3, 0, 0, 0, 0, 0}));
}

// --- Failures ---------------------------------------------------------------

struct FailureCase {
  std::string name;
  Bytes file;
  Outcome load;
  Outcome probe;  // what the probe says when it differs from the load
};

// The store's own checks come after the colour table is read, so a file
// that should reach them carries its full table.
BmpSpec WithTable(BmpSpec spec) {
  // One entry for each value a pixel can take, 16 for 4 bits and 256 for 8. Deeper pictures are
  // returned as they are.
  if (spec.bit_count <= 8) spec.palette = Palette(std::size_t{1} << spec.bit_count);
  return spec;
}

Bytes Valid24() { return BuildBmp(Spec(3, 2, 24)); }
Bytes Valid8() { return BuildBmp(Paletted(3, 2, 8, 256)); }

// Changes only the size field at offset 14. The file still holds a 40-byte header, so a larger
// claim runs into the pixels or past the end.
Bytes WithHeaderSize(std::uint32_t header_size) {
  Bytes file = Valid24();
  PutU32At(file, 14, header_size);
  return file;
}

// The offset counts from the start of the file, so 14 + 32 is the colour count of a 40-byte
// header.
Bytes WithField(BmpSpec spec, std::size_t offset, std::uint32_t value) {
  Bytes file = BuildBmp(spec);
  PutU32At(file, offset, value);
  return file;
}

// Besides the refusals, the cases pin the order of the checks: where a file has two faults, the
// expected outcome shows which is found first.
std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  // Without a separate probe outcome, the probe is expected to say the same as the load.
  auto add = [&](std::string name, Bytes file, Outcome load, std::optional<Outcome> probe = std::nullopt) {
    cases.push_back(FailureCase{std::move(name), std::move(file), load, probe.value_or(load)});
  };
  // Not a failure: the load returns no store, and the probe reports 0 x 0.
  add("EmptyFileIsAnEmptyPicture", {}, kEmpty, Declared(0, 0));
  add("TenBytes", Truncated(Valid24(), 10), ReadError());
  add("OnlyTheFileHeader", Truncated(Valid24(), 14), ReadError());
  {
    Bytes ba = Valid24();
    ba[1] = 'A';
    add("SignatureBA", ba, NotValid());
    // The file also ends inside its header. A read error here would mean the header was read
    // before the signature was judged.
    add("SignatureBAFailsBeforeTheShortHeader", Truncated(ba, 20), NotValid());
  }
  {
    Bytes planes0 = Valid8();
    // Offset 26 is the low byte of the plane count, 12 bytes into the info header; the only value
    // accepted is 1.
    planes0[26] = 0;
    add("Planes0", planes0, NotValid());
    Bytes planes2 = Valid8();
    planes2[26] = 2;
    add("Planes2", planes2, NotValid());
    // Only 100 of the 1024 table bytes are there, so the planes must be judged before the table is
    // read.
    add("Planes2FailsBeforeTheShortTable", Truncated(planes2, 14 + 40 + 100), NotValid());
  }
  add("EndsInsideInfoHeader", Truncated(Valid24(), 14 + 20), ReadError());
  {
    BmpSpec core = Paletted(3, 2, 8, 256);
    core.header_size = 12;
    add("EndsInsideCoreHeader", Truncated(BuildBmp(core), 14 + 8), ReadError());
    // Entries of a 12-byte header take three bytes, so this cut falls one byte into the entry
    // after the hundredth.
    add("EndsInsideCoreTable", Truncated(BuildBmp(core), 14 + 12 + 3 * 100 + 1), ReadError());
    core.width = 0;
    add("CoreWidth0", BuildBmp(core), NotValid());
    // Put back to 3, so that the height is the only fault in the next file.
    core.width = 3;
    core.height = 0;
    add("CoreHeight0", BuildBmp(core), NotValid());
  }
  // The three masks take 12 bytes after the header, and the file ends after 6.
  add("EndsInsideMasks", Truncated(BuildBmp(BitFields(2, 2, 16, {0xF800, 0x07E0, 0x1F, 0})), 14 + 40 + 6), ReadError());
  add("EndsInsideColourTable", Truncated(Valid8(), 14 + 40 + 4 * 100 + 2), ReadError());
  // Sizes below 40 are refused as such; 12, the one short size accepted, is not in the list.
  for (std::uint32_t size : {0u, 4u, 11u, 16u, 39u}) add("HeaderSize" + std::to_string(size), WithHeaderSize(size), NotValid());
  // A huge size is not refused for its value: the header simply ends beyond the file, which is a
  // read error. It must not lead to a huge allocation either.
  add("HeaderSizeBeyondTheFile", WithHeaderSize(0xFFFFFFFF), ReadError());
  add("HeaderSize200BeyondTheFile", WithHeaderSize(200), ReadError());
  // Both sizes go beyond 40 but end before byte 52, where the third mask would be complete.
  for (std::uint32_t size : {44u, 48u}) {
    add("BitFieldsHeader" + std::to_string(size) + "WithoutRoomForMasks",
        BuildBmp(BitFields(2, 2, 16, {0xF800, 0x07E0, 0x1F, 0}, size)), NotValid());
  }
  // One more than an 8-bit pixel can address.
  add("257Colours", WithField(Paletted(3, 2, 8, 256), 14 + 32, 257), NotValid());
  add("ClrUsedAtTheLimit", WithField(Spec(3, 2, 24), 14 + 32, 0xFFFFFFFF), NotValid());
  // Here and in the next three cases the table is complete, so the refusal must come from the
  // mismatch of depth or direction.
  add("Rle8With4Bits", BuildBmp(WithTable(Spec(4, 2, 4, BI_RLE8))), NotValid());
  add("Rle4With8Bits", BuildBmp(WithTable(Spec(4, 2, 8, BI_RLE4))), NotValid());
  add("Rle8TopDown", BuildBmp(WithTable(Spec(4, -2, 8, BI_RLE8))), NotValid());
  add("Rle4TopDown", BuildBmp(WithTable(Spec(4, -2, 4, BI_RLE4))), NotValid());
  // The table is read before the bit count is judged.
  add("BadBitCountWithShortTableIsAReadError",
      Truncated(WithField(Spec(3, 2, 3), 14 + 32, 4), 14 + 40 + 6), ReadError());
  for (std::uint32_t compression : {4u, 5u, 6u, 11u, 0xFFFFFFFFu}) {
    add("Compression" + std::to_string(compression), BuildBmp(Spec(3, 2, 24, compression)), NotValid());
  }
  add("Width0", BuildBmp(Spec(0, 2, 24)), NotValid());
  add("WidthNegative", BuildBmp(Spec(-3, 2, 24)), NotValid());
  add("Height0", BuildBmp(Spec(3, 0, 24)), NotValid());
  for (std::uint16_t bits : {0, 2, 3, 12, 48, 64, 0xFFFF}) {
    add("Rgb" + std::to_string(bits) + "Bits", BuildBmp(Spec(3, 2, bits)), NotValid());
  }
  for (std::uint16_t bits : {1, 8, 24}) {
    // Bit fields go with 16 and 32 bits only. The tables for 1 and 8 bits keep a short file from
    // hiding that refusal behind a read error.
    add("BitFields" + std::to_string(bits) + "Bits", BuildBmp(WithTable(BitFields(3, 2, bits, {0xF800, 0x07E0, 0x1F, 0}))),
        NotValid());
  }
  // Stores whose byte count does not fit a signed 32-bit number. The probe
  // allocates nothing and reports the declared size.
  add("Store30000x30000", BuildBmp([] { BmpSpec s = Spec(30000, 30000, 24); s.fill_pixels = false; return s; }()),
      OutOfMemory(), Declared(30000, 30000));
  // One row alone is too large: 2147483647 pixels of four bytes are more than 8 billion bytes.
  add("StoreWidestRow", BuildBmp([] { BmpSpec s = Spec(0x7FFFFFFF, 1, 32); s.fill_pixels = false; return s; }()),
      OutOfMemory(), Declared(0x7FFFFFFF, 1));
  // The magnitude of this height is 2147483648, so negating it in 32 bits would overflow; the
  // declared size has to be computed in a wider type.
  add("StoreHeightMostNegative",
      BuildBmp([] { BmpSpec s = Spec(1, std::numeric_limits<std::int32_t>::min(), 24); s.fill_pixels = false; return s; }()),
      OutOfMemory(), Declared(1, 2147483648LL));
  {
    // The file has only two bytes of pixel data, an end of bitmap, but its store would be expanded
    // to four bytes a pixel, 10 billion bytes in all.
    BmpSpec rle = WithTable(Spec(50000, 50000, 8, BI_RLE8));
    rle.pixels = {0, 1};
    add("RunLengthStore50000x50000", BuildBmp(rle), OutOfMemory(), Declared(50000, 50000));
  }
  return cases;
}

class BmpFailures : public ::testing::TestWithParam<FailureCase> {};

// Compares load and probe with their own expectations, so the cases in which they differ are
// spelled out in the table.
TEST_P(BmpFailures, LoadAndProbeFailTheSameWay) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(LoadOutcome(c.file), c.load);
  EXPECT_EQ(ProbeOutcome(c.file), c.probe);
}

INSTANTIATE_TEST_SUITE_P(Table, BmpFailures, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

TEST(BmpLoader, MissingFileNamesItsAbsolutePath) {
  test::TempDir dir;
  const std::string path = dir.File("missing.bmp");
  TBitmap picture;
  try {
    picture.LoadFromFile(path);
    // FAIL leaves the test at once, so the check after the handler runs only when something was
    // thrown.
    FAIL() << "loaded a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". No such file or directory");
  }
  EXPECT_TRUE(picture.Empty());
}

TEST(BmpLoader, LoadsFromAFile) {
  test::TempDir dir;
  const std::string path = dir.Write("p.bmp", test::SolidBmp(5, 4, 24, 0x336699));
  TBitmap picture;
  picture.LoadFromFile(path);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 4);
  // Row 3 is the last of four, and byte 2 is the red of 0x336699.
  EXPECT_EQ(picture.Handle()->RowFromTop(3)[2], 0x33);
}

TEST(BmpLoader, FailedLoadKeepsThePreviousPicture) {
  TBitmap picture;
  const Bytes good = Valid24();
  TBytesStream good_stream(good);
  picture.LoadFromStream(good_stream);
  // Kept to compare handles: after each failure the bitmap must hold this very store, not an equal
  // one.
  const HBITMAP before = picture.Handle();
  ASSERT_TRUE(before);

  // The three files fail at different depths: inside the colour table, at the bit count and inside
  // the file header.
  for (const Bytes& bad : {Truncated(Valid8(), 14 + 40 + 10), BuildBmp(Spec(3, 2, 3)), Truncated(Valid24(), 10)}) {
    TBytesStream bad_stream(bad);
    EXPECT_THROW(picture.LoadFromStream(bad_stream), Exception);
    EXPECT_EQ(picture.Handle(), before);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
  }
}

TEST(BmpLoader, LoadsFromTheStreamsPosition) {
  // Seven bytes that are no signature come first, so reading from the start of the stream would be
  // refused.
  const Bytes file = Concat(Bytes(7, 0x55), Valid24());
  TBytesStream stream(file);
  stream.Seek(7);
  EXPECT_EQ(ProbeBmp(stream).width, 3);
  // Set again, so that the load does not depend on where the probe left the stream.
  stream.Seek(7);
  const HBITMAP store = LoadBmpStore(stream);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Height(), 2);
}

// --- Mutation sweep ---------------------------------------------------------

// A loaded store must be whole: sides positive, rows all there.
void ExpectSoundStore(const HBITMAP& store) {
  // A null store is a valid result, the one for an empty file.
  if (!store) return;
  EXPECT_GT(store->Width(), 0);
  EXPECT_GT(store->Height(), 0);
  // Ties the buffer to the sides: row access relies on exactly this many bytes.
  EXPECT_EQ(store->bits.size(), store->RowLength() * static_cast<std::size_t>(store->Height()));
  EXPECT_LE(store->colour_table.size(), 256u);
  if (store->kind == THandleType::bmDDB) {
    EXPECT_EQ(store->BitCount(), 32);
  }
}

// Accepts any picture and any failure of a known class. What it rejects is an exception from
// outside the library, one of an unlisted class, a store that is not whole, or a probe that
// disagrees.
void ExpectCleanOutcome(const Bytes& file) {
  const Outcome loaded = Capture([&] {
    const HBITMAP store = Load(file);
    ExpectSoundStore(store);
    return store ? Outcome{"", "", store->Width(), store->Height(), true} : Outcome{};
  });
  EXPECT_NE(loaded.failure, "foreign exception") << loaded.message;
  EXPECT_NE(loaded.failure, "other mefa::Exception") << loaded.message;
  ExpectProbeAgrees(file, loaded);
}

// One small file for each path through the loader: direct colours, a table, masks and run lengths.
// They stay small because the sweeps load each of them once per byte.
std::vector<std::pair<std::string, Bytes>> SweepFixtures() {
  BmpSpec rgb24 = Spec(3, 2, 24);
  rgb24.pixels = test::Bgr24Rows(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x010203});
  BmpSpec paletted = Paletted(3, 2, 8, 4);
  paletted.clr_used = 4;
  // Three indices and a padding byte for each of the two rows.
  paletted.pixels = {0, 1, 2, 0, 3, 2, 1, 0};
  BmpSpec bit_fields = BitFields(2, 2, 16, {0xF800, 0x07E0, 0x001F, 0});
  bit_fields.pixels = Pattern(8, 4);
  BmpSpec rle8 = Spec(4, 3, 8, BI_RLE8);
  rle8.palette = kRlePalette;
  rle8.clr_used = 4;
  // Holds a run, an end of line, a padded absolute run, a delta and an end of bitmap, so the
  // sweeps damage each kind of code.
  rle8.pixels = {3, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 1, 2, 0, 1};
  rle8.size_image = static_cast<std::uint32_t>(rle8.pixels.size());
  return {{"rgb24", BuildBmp(rgb24)}, {"paletted8", BuildBmp(paletted)},
          {"bitfields16", BuildBmp(bit_fields)}, {"rle8", BuildBmp(rle8)}};
}

TEST(BmpLoader, EveryFlippedByteLoadsCleanlyOrFailsCleanly) {
  for (const auto& [name, fixture] : SweepFixtures()) {
    // The undamaged file goes first; if it fails, the mutations below say nothing.
    ExpectCleanOutcome(fixture);
    for (std::size_t i = 0; i < fixture.size(); ++i) {
      SCOPED_TRACE(name + " byte " + std::to_string(i));
      Bytes mutated = fixture;
      // Inverts all eight bits, so each byte surely changes: small sizes become huge, and the top
      // byte of a positive side turns it negative.
      mutated[i] ^= 0xFF;
      ExpectCleanOutcome(mutated);
    }
  }
}

TEST(BmpLoader, EveryTruncationLoadsCleanlyOrFailsCleanly) {
  for (const auto& [name, fixture] : SweepFixtures()) {
    // Starts at 0, the empty file, and stops one byte short of the whole.
    for (std::size_t length = 0; length < fixture.size(); ++length) {
      SCOPED_TRACE(name + " cut at " + std::to_string(length));
      ExpectCleanOutcome(Truncated(fixture, length));
    }
  }
}

}  // namespace
}  // namespace mefa
