// The .ico file of an icon set, read back by a small parser of its own
// (independent of the listing code): header, directory, bitmap entries
// with their masks, the PNG entry through libspng, and failures.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/failures.h"
#include "core/picture.h"
#include "icon/icon_set_writer.h"
#include "support/square_pictures.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both bytes go through at(), so a file that ends too early throws and fails the test instead of
// being read past its end. The shift binds tighter than the or: bytes 0x00 0x01 give 0 | 0x01 << 8
// = 256.
std::uint16_t Le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }
// Low half first. Each half is widened to 32 unsigned bits before the shift, so a high half of
// 0x8000 or more does not land in the sign bit of an int.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(Le16(b, at)) | static_cast<std::uint32_t>(Le16(b, at + 2)) << 16;
}

// One 16-byte directory record, its fields in file order. ParseIco and the PNG-only test fill it
// by position, so reordering the fields would quietly mix up values.
struct DirectoryEntry {
  std::uint8_t width, height, colour_count, reserved;
  std::uint16_t planes, bit_count;
  std::uint32_t bytes, offset;
};

struct ParsedIco {
  std::uint16_t reserved, type, count;
  std::vector<DirectoryEntry> entries;
};

// Takes the count from the file and judges nothing; the checks on the values are left to the
// caller. A count larger than the directory really present ends in an out-of-range throw.
ParsedIco ParseIco(const Bytes& file) {
  ParsedIco ico{Le16(file, 0), Le16(file, 2), Le16(file, 4), {}};
  for (std::size_t i = 0; i < ico.count; ++i) {
    // The header takes 6 bytes and each record 16, so record 2 starts at 6 + 32 = 38.
    const std::size_t at = 6 + 16 * i;
    ico.entries.push_back({file.at(at), file.at(at + 1), file.at(at + 2), file.at(at + 3), Le16(file, at + 4),
                           Le16(file, at + 6), Le32(file, at + 8), Le32(file, at + 12)});
  }
  return ico;
}

// Blue, green, red, alpha of the given picture as an icon must keep it:
// colour 0 wherever alpha is 0.
std::array<std::uint8_t, 4> Expected(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.Row(y).data() + 4 * x;
  if (p[3] == 0) return {0, 0, 0, 0};
  return {p[0], p[1], p[2], p[3]};
}

// The ASSERTs leave only this function, so the calling test goes on with the next entry. Pixels
// are indexed without bounds checks, which relies on the caller having checked that the entry lies
// inside the file.
void CheckBitmapEntry(const Bytes& file, const DirectoryEntry& entry, const Picture& picture) {
  const int side = picture.Width();
  const auto s = static_cast<std::uint32_t>(side);
  // Mask rows hold one bit per pixel, rounded up to whole 4-byte units: side 32 gives 63 / 32 * 4
  // = 4 bytes, side 33 gives 64 / 32 * 4 = 8.
  const std::size_t mask_row = (s + 31) / 32 * 4;
  // For side 16: 40 + 1024 + 16 * 4 = 1128 bytes. Stopping here on a mismatch keeps the loops
  // below within the entry.
  ASSERT_EQ(entry.bytes, 40 + s * s * 4 + s * mask_row);
  const std::size_t at = entry.offset;
  EXPECT_EQ(Le32(file, at), 40u);
  EXPECT_EQ(Le32(file, at + 4), s);
  // The header's height counts the colour rows and the mask rows together, so a side of 16 is
  // stored as 32.
  EXPECT_EQ(Le32(file, at + 8), 2 * s);
  EXPECT_EQ(Le16(file, at + 12), 1);
  EXPECT_EQ(Le16(file, at + 14), 32);
  EXPECT_EQ(Le32(file, at + 16), 0u) << "no compression";
  EXPECT_EQ(Le32(file, at + 20), s * s * 4) << "colour image bytes";
  for (std::size_t i = 24; i < 40; ++i) EXPECT_EQ(file[at + i], 0) << "header byte " << i;

  const std::size_t colour_at = at + 40;
  const std::size_t mask_at = colour_at + std::size_t{s} * s * 4;
  for (int row = 0; row < side; ++row) {
    const int y = side - 1 - row;  // bottom-up
    for (int x = 0; x < side; ++x) {
      const std::size_t p = colour_at + (static_cast<std::size_t>(row) * s + static_cast<std::size_t>(x)) * 4;
      const std::array<std::uint8_t, 4> got = {file[p], file[p + 1], file[p + 2], file[p + 3]};
      ASSERT_EQ(got, Expected(picture, x, y)) << side << "² pixel " << x << "," << y;
      const std::uint8_t mask_byte = file[mask_at + static_cast<std::size_t>(row) * mask_row + x / 8];
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of the row's second byte.
      const bool mask_bit = (mask_byte >> (7 - x % 8)) & 1;
      // A set bit means transparent. Partly transparent pixels keep a clear bit, since only alpha
      // 0 sets it.
      ASSERT_EQ(mask_bit, picture.Row(y)[4 * x + 3] == 0) << side << "² mask " << x << "," << y;
    }
    // Side 33 leaves bits 33 to 63 of each row to check; side 32 fills its row and leaves none.
    for (std::size_t x = s; x < mask_row * 8; ++x) {
      const std::uint8_t mask_byte = file[mask_at + static_cast<std::size_t>(row) * mask_row + x / 8];
      ASSERT_EQ((mask_byte >> (7 - x % 8)) & 1, 0) << side << "² mask padding bit " << x << " of row " << row;
    }
  }
}

// Lets unique_ptr release the context on the early returns that a failed ASSERT makes, too.
struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Only the entry's offset and byte count are used, so a bare PNG can be checked with a made-up
// entry. The decoder is given just those bytes, so a count that cuts the image short shows up as a
// decoding error.
void CheckPngEntry(const Bytes& file, const DirectoryEntry& entry, const Picture& picture) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  ASSERT_EQ(spng_set_png_buffer(ctx.get(), file.data() + entry.offset, entry.bytes), 0);
  spng_ihdr ihdr{};
  ASSERT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
  EXPECT_EQ(ihdr.width, 256u);
  EXPECT_EQ(ihdr.height, 256u);
  EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  EXPECT_EQ(ihdr.bit_depth, 8);
  EXPECT_EQ(ihdr.interlace_method, 0);
  std::size_t length = 0;
  ASSERT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length), 0);
  // The loops below index rgba on the strength of this size, 262144 bytes.
  ASSERT_EQ(length, 256u * 256u * 4u);
  Bytes rgba(length);
  ASSERT_EQ(spng_decode_image(ctx.get(), rgba.data(), length, SPNG_FMT_RGBA8, 0), 0);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const std::size_t p = (static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(x)) * 4;
      const std::array<std::uint8_t, 4> bgra = Expected(picture, x, y);
      // Expected gives blue first while libspng was asked for red first, so the outer two colours
      // trade places.
      const std::array<std::uint8_t, 4> want = {bgra[2], bgra[1], bgra[0], bgra[3]};
      const std::array<std::uint8_t, 4> got = {rgba[p], rgba[p + 1], rgba[p + 2], rgba[p + 3]};
      ASSERT_EQ(got, want) << "PNG pixel " << x << "," << y;
    }
  }
}

// The name also becomes part of the test's name, where GoogleTest wants letters and digits only,
// and no two alike within a suite.
struct SetCase {
  const char* name;
  std::vector<int> sides;  // as given to the writer
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class IconSetLayout : public testing::TestWithParam<SetCase> {};

// Entries must come out in ascending order of side, whatever order the pictures were given in.
TEST_P(IconSetLayout, ReadsBackEntryByEntry) {
  const std::vector<Picture> pictures = test::PatternedSquares(GetParam().sides);
  const Bytes file = WriteIconSet(pictures);
  const ParsedIco ico = ParseIco(file);

  EXPECT_EQ(ico.reserved, 0);
  EXPECT_EQ(ico.type, 1);
  ASSERT_EQ(ico.count, pictures.size());

  std::vector<int> ascending = GetParam().sides;
  std::sort(ascending.begin(), ascending.end());
  // Five pictures put the first image at 6 + 80 = 86; each entry then moves the expected offset on
  // by its own size, so gaps and overlaps both fail.
  std::size_t expected_offset = 6 + 16 * pictures.size();
  for (std::size_t i = 0; i < ico.entries.size(); ++i) {
    const DirectoryEntry& entry = ico.entries[i];
    const int side = ascending[i];
    SCOPED_TRACE("entry of side " + std::to_string(side));
    // The directory has one byte per side, which cannot hold 256; the format writes 0 for it.
    EXPECT_EQ(entry.width, side == 256 ? 0 : side);
    EXPECT_EQ(entry.height, side == 256 ? 0 : side);
    EXPECT_EQ(entry.colour_count, 0);
    EXPECT_EQ(entry.reserved, 0);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bit_count, 32);
    EXPECT_EQ(entry.offset, expected_offset) << "entries follow the directory and each other";
    // Widened before adding, so a huge offset cannot wrap around and pass.
    ASSERT_LE(std::size_t{entry.offset} + entry.bytes, file.size());
    expected_offset += entry.bytes;

    // Leads from the sorted side back to the picture it came from; in WindowsShuffled, side 16 is
    // first in the file but third as given. This needs the sides of a case to be distinct.
    const auto given = std::find(GetParam().sides.begin(), GetParam().sides.end(), side) - GetParam().sides.begin();
    const Picture& picture = pictures[static_cast<std::size_t>(given)];
    if (side == 256) {
      CheckPngEntry(file, entry, picture);
    } else {
      CheckBitmapEntry(file, entry, picture);
    }
  }
  EXPECT_EQ(expected_offset, file.size()) << "nothing after the last entry";
}

// Mask rows of 2, 3, 4, 5, 6, 8 and 12 bytes (padded to 4 or 8) in the
// presets; odd sides and 255 (the largest bitmap entry) apart.
INSTANTIATE_TEST_SUITE_P(
    Sets, IconSetLayout,
    testing::Values(SetCase{"WindowsShuffled", {48, 256, 16, 96, 20, 64, 32, 40, 24}},
                    SetCase{"Minimal", {16, 24, 32, 48, 256}}, SetCase{"FaviconDescending", {48, 32, 16}},
                    SetCase{"PngOnly", {256}}, SetCase{"OddSides", {33, 1, 255, 7, 9}}),
    [](const testing::TestParamInfo<SetCase>& param_info) { return std::string(param_info.param.name); });

TEST(IconSetWriter, PngEntryAloneDecodesToTheSwappedPixels) {
  const Picture picture = test::PatternedSquare(256);
  const Bytes png = EncodePngEntry(picture);
  CheckPngEntry(png, DirectoryEntry{0, 0, 0, 0, 1, 32, static_cast<std::uint32_t>(png.size()), 0}, picture);
}

TEST(IconSetWriter, LeavesThePicturesAsGiven) {
  const std::vector<Picture> pictures = test::PatternedSquares(std::vector<int>{32, 256, 16});
  WriteIconSet(pictures);
  for (const Picture& picture : pictures) {
    const Picture fresh = test::PatternedSquare(picture.Width());
    EXPECT_TRUE(std::equal(picture.Bytes().begin(), picture.Bytes().end(), fresh.Bytes().begin()))
        << "side " << picture.Width();
  }
}

struct RefusedCase {
  const char* name;
  // A function rather than a list, so the pictures are built when the test runs, not while the
  // cases are being registered.
  std::function<std::vector<Picture>()> make;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class IconSetRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(IconSetRefused, IconImageNotValid) {
  const std::vector<Picture> pictures = GetParam().make();
  try {
    WriteIconSet(pictures);
    ADD_FAILURE() << "no failure";
  } catch (const InvalidPicture& e) {
    EXPECT_EQ(e.Message(), kIconImageNotValid);
  }
}

// The two pictures ahead of the odd one are acceptable by themselves, so a refusal must come from
// the one added, or from its clash with the 256.
std::vector<Picture> With(Picture odd_one) {
  std::vector<Picture> pictures = test::PatternedSquares(std::vector<int>{16, 256});
  pictures.push_back(std::move(odd_one));
  return pictures;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IconSetRefused,
    testing::Values(
        RefusedCase{"NoEntries", [] { return std::vector<Picture>{}; }},
        RefusedCase{"DuplicateSize", [] { return test::PatternedSquares(std::vector<int>{32, 16, 32}); }},
        RefusedCase{"DuplicatePngSize", [] { return With(test::PatternedSquare(256)); }},
        RefusedCase{"NotSquare", [] { return With(Picture(32, 31, PixelLayout::kBgra32)); }},
        RefusedCase{"Bgr24", [] { return With(Picture(32, 32, PixelLayout::kBgr24)); }},
        RefusedCase{"BgrxWithoutAlpha", [] { return With(Picture(32, 32, PixelLayout::kBgrx32)); }},
        RefusedCase{"Indexed8", [] { return With(Picture(32, 32, PixelLayout::kIndexed8)); }},
        RefusedCase{"SideZero", [] { return With(Picture()); }},
        RefusedCase{"Side257", [] { return With(Picture(257, 257, PixelLayout::kBgra32)); }}),
    [](const testing::TestParamInfo<RefusedCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace mefa
