// The depth and pixels the icon keeps for each kind of picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "icon/colour_image.h"
#include "imaging/bitmap.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A DIB with its rows given in stored order (bottom-up unless height < 0).
HBITMAP Picture(int width, int height, int bits, Bytes stored_rows, std::uint32_t compression = BI_RGB) {
  // The pixel store takes its size from this header, so width, height and depth decide how many
  // bytes a case must supply. Rows are padded to four bytes: 3 pixels at 4 bits need 2 bytes and
  // take 4.
  BitmapInfoHeader header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = static_cast<std::uint16_t>(bits);
  header.biCompression = compression;
  HBITMAP store = CreateDibSection(header);
  // This is EXPECT and not ASSERT because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_EQ(store->bits.size(), stored_rows.size()) << "test rows must fill the store";
  // The whole vector is replaced, so a case that gives too few bytes would also shrink the store.
  store->bits = std::move(stored_rows);
  return store;
}

HBITMAP WithTable(HBITMAP store, std::vector<RgbQuad> table) {
  store->colour_table = std::move(table);
  return store;
}

HBITMAP WithMasks(HBITMAP store, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  store->masks = {red, green, blue};
  return store;
}

// A bit-field header of 56 bytes: the masks, alpha included, in its tail.
HBITMAP WithAlphaMask(HBITMAP store, std::array<std::uint32_t, 4> masks) {
  store->header.biSize = 56;
  // The tail must hold just the four masks: 40 header bytes plus 16 make the 56 declared above.
  store->header_tail.clear();
  for (const std::uint32_t mask : masks) {
    // Each mask is written low byte first, so 0x0F00 becomes 00 0F 00 00.
    for (int b = 0; b < 4; ++b) store->header_tail.push_back(static_cast<std::uint8_t>(mask >> (8 * b)));
  }
  return store;
}

// Only the flag is set; the pixel bytes are left alone, so the caller must supply colours already
// multiplied by their alpha.
HBITMAP Premultiplied(HBITMAP store) {
  store->premultiplied = true;
  return store;
}

// The picture is held as a function, not a bitmap, so it is built while the test runs and the size
// check in Picture reports under the right case.
struct ColourCase {
  const char* name;
  std::function<HBITMAP()> make;
  int bits;                            // B
  std::vector<RgbQuad> table_start;    // first entries of the table, the rest zero
  Bytes bottom_up;                     // the icon image's rows
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class IconColourImage : public testing::TestWithParam<ColourCase> {};

TEST_P(IconColourImage, DepthTableAndPixels) {
  const ColourCase& c = GetParam();
  // The handle from make is a temporary that lasts to the end of this statement, long enough for
  // the call.
  const HBITMAP image = MakeIconColourImage(*c.make());
  // A null image must stop the test here, since the lines below dereference it.
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, THandleType::bmDDB);
  EXPECT_GT(image->header.biHeight, 0) << "bottom-up";
  EXPECT_EQ(image->BitCount(), c.bits);
  if (c.bits <= 8) {
    // The table must be complete for the depth: 2, 16 or 256 entries, however many the source had.
    ASSERT_EQ(image->colour_table.size(), std::size_t{1} << c.bits);
    for (std::size_t i = 0; i < image->colour_table.size(); ++i) {
      // Entries past those listed must be zero. The 4-bit case lists three, so the other 13 are
      // compared with an empty RgbQuad.
      const RgbQuad expected = i < c.table_start.size() ? c.table_start[i] : RgbQuad{};
      EXPECT_EQ(image->colour_table[i], expected) << "entry " << i;
    }
  } else {
    EXPECT_TRUE(image->colour_table.empty());
  }
  // The whole vector is compared, padding included, so stray bytes at the end of a row fail the
  // case.
  EXPECT_EQ(image->bits, c.bottom_up);
}

// The order is blue, green, red, reserved, so the 255 in third place is red.
const RgbQuad kRed{0, 0, 255, 0};
const RgbQuad kTeal{128, 128, 0, 0};

// The lambda at the end turns each case name into part of the test name, so names must be unique
// and free of spaces and punctuation. In FourBitTableFilledUp the bytes 0x21 0x0F hold pixels 2,
// 1, 0 and a spare F, which comes out as 0.
INSTANTIATE_TEST_SUITE_P(
    Sources, IconColourImage,
    testing::Values(
        // Palette pictures keep their depth; a top-down one comes out
        // bottom-up; the reserved byte, spare bits and padding become 0;
        // a longer table is cut.
        ColourCase{"OneBitTopDownTableCut",
                   [] {
                     // The top row 0xBF starts with bits 101 and keeps only those three, giving
                     // 0xA0. The lower row 0x40 is stored second and comes out first.
                     return WithTable(Picture(3, -2, 1, {0xBF, 0xAA, 0xAA, 0xAA, 0x40, 0, 0, 0}),
                                      {{0, 0, 255, 7}, {128, 128, 0, 7}, {1, 1, 1, 0}, {2, 2, 2, 0}});
                   },
                   1, {kRed, kTeal}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}},
        ColourCase{"FourBitTableFilledUp",
                   [] { return WithTable(Picture(3, 1, 4, {0x21, 0x0F, 0, 0}), {kRed, kTeal, {9, 9, 9, 0}}); },
                   4, {kRed, kTeal, {9, 9, 9, 0}}, {0x21, 0x00, 0, 0}},
        ColourCase{"EightBitTableFilledUp",
                   [] { return WithTable(Picture(2, 2, 8, {1, 0, 0, 0, 0, 1, 0, 0}), {kRed, kTeal}); },
                   8, {kRed, kTeal}, {1, 0, 0, 0, 0, 1, 0, 0}},
        ColourCase{"Bgr24KeepsBytes", [] { return Picture(2, 1, 24, {1, 2, 3, 4, 5, 6, 0xAA, 0xBB}); },
                   24, {}, {1, 2, 3, 4, 5, 6, 0, 0}},
        ColourCase{"Bgr24TopDown", [] { return Picture(1, -2, 24, {1, 2, 3, 0, 4, 5, 6, 0}); },
                   24, {}, {4, 5, 6, 0, 1, 2, 3, 0}},
        ColourCase{"Bgra32FourthBytesAsStored", [] { return Picture(2, 1, 32, {1, 2, 3, 0, 4, 5, 6, 7}); },
                   32, {}, {1, 2, 3, 0, 4, 5, 6, 7}},
        ColourCase{"Bgra32AllZeroFourthBytesOpaque", [] { return Picture(2, 1, 32, {1, 2, 3, 0, 4, 5, 6, 0}); },
                   32, {}, {1, 2, 3, 255, 4, 5, 6, 255}},
        // c' = min(255, MulDiv(p, 255, A)), 0 where A = 0.
        ColourCase{"PremultipliedMadeStraight",
                   [] {
                     // Blue 64 at alpha 128 gives 127.5, rounded to 128; 200 at alpha 100 gives
                     // 510, capped at 255; 10 at alpha 100 gives 25.5, rounded to 26.
                     return Premultiplied(Picture(
                         4, 1, 32, {64, 128, 0, 128, 200, 10, 0, 100, 9, 9, 9, 0, 255, 255, 255, 255}));
                   },
                   32, {}, {128, 255, 0, 128, 255, 26, 0, 100, 0, 0, 0, 0, 255, 255, 255, 255}},
        // 5-bit channels: 31 → 255, 16 → 132, 1 → 8.
        ColourCase{"Rgb555Scaled", [] { return Picture(2, 1, 16, {0x01, 0x7E, 0x00, 0x00}); },
                   32, {}, {8, 132, 255, 255, 0, 0, 0, 255}},
        // 6-bit green: 32 → 130; 5-bit red 1 → 8, blue 31 → 255.
        ColourCase{"Rgb565Scaled",
                   [] { return WithMasks(Picture(1, 1, 16, {0x1F, 0x0C, 0, 0}, BI_BITFIELDS), 0xF800, 0x07E0, 0x001F); },
                   32, {}, {255, 130, 8, 255}},
        ColourCase{"Rgb565TopDown",
                   [] {
                     // White is stored first and is the top row, so it must come out last, after
                     // black.
                     return WithMasks(Picture(1, -2, 16, {0xFF, 0xFF, 0, 0, 0x00, 0x00, 0, 0}, BI_BITFIELDS), 0xF800,
                                      0x07E0, 0x001F);
                   },
                   32, {}, {0, 0, 0, 255, 255, 255, 255, 255}},
        ColourCase{"ZeroChannelMaskGivesZero",
                   [] { return WithMasks(Picture(1, 1, 16, {0xFF, 0x7F, 0, 0}, BI_BITFIELDS), 0, 0x03E0, 0x001F); },
                   32, {}, {255, 255, 0, 255}},
        // 10 bits each: 1023 → 255, 512 → 128.
        ColourCase{"Bitfield32TenBitChannels",
                   [] {
                     // The bytes read as 0x3FF80000: red is 1023, green 512 and blue 0.
                     return WithMasks(Picture(1, 1, 32, {0x00, 0x00, 0xF8, 0x3F}, BI_BITFIELDS), 0x3FF00000,
                                      0x000FFC00, 0x000003FF);
                   },
                   32, {}, {0, 128, 255, 255}},
        ColourCase{"AlphaMask32",
                   [] {
                     // The second pixel keeps alpha 0 because the first has 0x80: zeros turn
                     // opaque only when the whole picture has no other alpha.
                     return WithAlphaMask(Picture(2, 1, 32, {0x30, 0x20, 0x10, 0x80, 1, 2, 3, 0}, BI_BITFIELDS),
                                          {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
                   },
                   32, {}, {0x30, 0x20, 0x10, 0x80, 1, 2, 3, 0}},
        ColourCase{"AlphaMaskAllZeroOpaque",
                   [] {
                     // The only pixel has alpha 0, so the picture counts as having no alpha and
                     // comes out as 255.
                     return WithAlphaMask(Picture(1, 1, 32, {0x30, 0x20, 0x10, 0x00}, BI_BITFIELDS),
                                          {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
                   },
                   32, {}, {0x30, 0x20, 0x10, 255}},
        // 4-4-4-4: alpha 8 → 136, green 4 → 68.
        ColourCase{"AlphaMask16",
                   [] {
                     // The pixel is 0x8F4F. Four-bit values scale by 17, so F gives 255.
                     return WithAlphaMask(Picture(1, 1, 16, {0x4F, 0x8F, 0, 0}, BI_BITFIELDS),
                                          {0x0F00, 0x00F0, 0x000F, 0xF000});
                   },
                   32, {}, {255, 68, 255, 136}},
        ColourCase{"DeviceBitmapOpaque", [] { return CreateDeviceBitmap(1, 1, 0x00112233); },
                   32, {}, {0x11, 0x22, 0x33, 255}}),
    [](const testing::TestParamInfo<ColourCase>& param_info) { return std::string(param_info.param.name); });

TEST(IconColourImageInput, UnreadablePicturesGiveNoImage) {
  // Each row is 6 bytes padded to 8, so two rows make 16. The store is built full to pass the
  // check in Picture, then cut one byte short.
  HBITMAP short_rows = Picture(2, 2, 24, Bytes(16, 0));
  short_rows->bits.resize(15);
  EXPECT_EQ(MakeIconColourImage(*short_rows), nullptr);
  // Eight pixels at 2 bits fill one 4-byte row exactly, so the depth alone is the reason for
  // refusal.
  HBITMAP odd_depth = Picture(8, 1, 2, Bytes(4, 0));
  EXPECT_EQ(MakeIconColourImage(*odd_depth), nullptr);
}

TEST(StraightColour, MatchesMulDivForEveryColourAndAlpha) {
  for (int alpha = 0; alpha < 256; ++alpha) {
    for (int colour = 0; colour < 256; ++colour) {
      // Alpha 0 is split off because it cannot be a divisor. Low alphas need the cap: colour 3 at
      // alpha 2 gives 383 before it.
      const int expected = alpha == 0 ? 0 : std::min(255, MulDiv(colour, 255, alpha));
      // ASSERT ends the sweep of 65,536 pairs at the first mismatch instead of reporting
      // thousands.
      ASSERT_EQ(StraightColour(static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(alpha)), expected)
          << "colour " << colour << ", alpha " << alpha;
    }
  }
}

}  // namespace
}  // namespace mefa
