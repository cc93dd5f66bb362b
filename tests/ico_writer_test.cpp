// The .ico file of a picture: layout, worked sizes, exact bytes, the depth
// and pixels each kind of picture keeps, and failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/bmp.h"
#include "icon/ico_writer.h"
#include "support/bmp_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Values are read little-endian: the bytes 01 00 at offset 2 of an icon give 1. Offsets count from
// the start of the file, not from the start of the image inside it.
std::uint16_t U16At(const Bytes& bytes, std::size_t at) { return ByteReader(bytes).U16(at); }
std::uint32_t U32At(const Bytes& bytes, std::size_t at) { return ByteReader(bytes).U32(at); }

// A picture whose rows are given top row first, padding included.
Picture MakePicture(int width, int height, PixelLayout layout, const Bytes& rows_top_first,
                    std::vector<PaletteEntry> palette = {}) {
  Picture picture(width, height, layout);
  // Padding counts: a 3 by 2 one-bit picture takes 8 bytes, four for each row. This is an EXPECT
  // because the ASSERT macros need a function that returns void.
  EXPECT_EQ(picture.Bytes().size(), rows_top_first.size()) << "test rows must fill the picture";
  std::copy(rows_top_first.begin(), rows_top_first.end(), picture.Bytes().begin());
  picture.Palette() = std::move(palette);
  return picture;
}

// A picture of any layout with distinct, non-black bytes, so that a mask
// copied from the colours would show.
Picture Patterned(int width, int height, PixelLayout layout, std::size_t palette_entries = 0) {
  Picture picture(width, height, layout);
  // The const belongs to the view, not to the bytes behind it, so the loop below writes straight
  // into the picture.
  const auto bytes = picture.Bytes();
  // The cast wraps at 256, and as 7 is odd the values repeat only after 256 bytes: 0x5A, 0x61,
  // 0x68 and so on.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x5A + i * 7);
  // The components wrap in the same way, so entry 255 is 255, 0, 1. With the default of 0 the
  // palette stays empty, as in the 24-bit and 32-bit examples.
  for (std::size_t i = 0; i < palette_entries; ++i) {
    picture.Palette().push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1),
                                 static_cast<std::uint8_t>(i + 2)});
  }
  return picture;
}

// Runs the BMP decoder on a built file, so a case made this way tests the decoder's scaling and
// alpha rules together with the writer.
Picture FromBmp(const test::BmpRecipe& recipe) {
  const Bytes file = test::BuildBmp(recipe);
  MemorySource source(file);
  return DecodeBmp(source, kIconPictureLimits);
}

struct WorkedExample {
  const char* name;
  std::function<Picture()> make;
  int width;
  int height;
  int bits;  // the icon's depth
  // The 40-byte info header plus 4 bytes for each palette entry: 40 + 2 * 4 = 48 at one bit, 104
  // at four, 1064 at eight, and plain 40 at 24 and 32.
  std::uint32_t header_part;
  // Bytes in a row, rounded up to a multiple of 4: 17 pixels of 3 bytes are 51, stored as 52.
  std::uint32_t colour_row;
  // One bit for each pixel, again rounded up to 4 bytes: 17 pixels fit in 4 bytes, 33 need 8.
  std::uint32_t mask_row;
  // The image without the 22 bytes before it. For Padded17x5x24 that is 40 + (52 + 4) * 5 = 320.
  std::uint32_t bytes_in_res;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const WorkedExample& c, std::ostream* os) { *os << c.name; }

class IcoWorkedExample : public testing::TestWithParam<WorkedExample> {};

TEST_P(IcoWorkedExample, LaysOutHeaderEntryAndRows) {
  const WorkedExample& c = GetParam();
  const Bytes file = WriteIco(c.make());

  // The 22 bytes are 6 of file header and 16 of the single directory entry. This is an ASSERT
  // because the checks below index into the file and need its full length.
  ASSERT_EQ(file.size(), 22 + c.bytes_in_res);
  // Checks the table row against itself, so that a mistyped number is not taken for an error of
  // the writer.
  ASSERT_EQ(c.bytes_in_res, c.header_part + (c.colour_row + c.mask_row) * static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(U16At(file, 0), 0);
  EXPECT_EQ(U16At(file, 2), 1);
  EXPECT_EQ(U16At(file, 4), 1);
  // The entry has one byte for each side, and the format writes 256 as 0. The remainder gives both
  // cases: 256 becomes 0, 17 stays 17.
  EXPECT_EQ(file[6], c.width % 256);
  EXPECT_EQ(file[7], c.height % 256);
  // The colour count is one byte too: 2 at one bit and 16 at four. The 256 colours of an 8-bit
  // image do not fit, so that depth and the deeper ones hold 0.
  EXPECT_EQ(file[8], c.bits < 8 ? 1 << c.bits : 0);
  EXPECT_EQ(file[9], 0);
  EXPECT_EQ(U16At(file, 10), 1);
  EXPECT_EQ(U16At(file, 12), c.bits);
  EXPECT_EQ(U32At(file, 14), c.bytes_in_res);
  EXPECT_EQ(U32At(file, 18), 22u);

  EXPECT_EQ(U32At(file, 22), 40u);
  EXPECT_EQ(U32At(file, 26), static_cast<std::uint32_t>(c.width));
  // The info header counts colour rows and mask rows together, so 5 rows are stored as 10, while
  // the directory entry above keeps the plain height.
  EXPECT_EQ(U32At(file, 30), static_cast<std::uint32_t>(2 * c.height));
  EXPECT_EQ(U16At(file, 34), 1);
  EXPECT_EQ(U16At(file, 36), c.bits);
  EXPECT_EQ(U32At(file, 38), 0u) << "no compression";
  // The image size covers the colour rows alone: 52 * 5 = 260 for Padded17x5x24, without the 20
  // bytes of mask.
  EXPECT_EQ(U32At(file, 42), c.colour_row * static_cast<std::uint32_t>(c.height));
  // The info header starts at byte 22 and is 40 long, so its last four 32-bit fields lie at 46 to
  // 61.
  for (std::size_t at = 46; at < 62; ++at) EXPECT_EQ(file[at], 0) << "resolution and colour counts, byte " << at;

  // For Padded17x5x24 the mask starts at 22 + 40 + 260 = 322 and runs for 20 bytes to the end at
  // 342.
  const std::size_t mask_at = 22 + c.header_part + c.colour_row * static_cast<std::uint32_t>(c.height);
  for (std::size_t at = mask_at; at < file.size(); ++at) ASSERT_EQ(file[at], 0) << "mask byte " << at;
}

// The last argument names each test after its table row. GoogleTest needs these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Examples, IcoWorkedExample,
    testing::Values(
        WorkedExample{"Largest256x256x32", [] { return Patterned(256, 256, PixelLayout::kBgra32); }, 256, 256, 32, 40,
                      1024, 32, 40 + 256 * 1024 + 256 * 32},
        WorkedExample{"Tiny1x1x24", [] { return Patterned(1, 1, PixelLayout::kBgr24); }, 1, 1, 24, 40, 4, 4, 48},
        WorkedExample{"Padded17x5x24", [] { return Patterned(17, 5, PixelLayout::kBgr24); }, 17, 5, 24, 40, 52, 4,
                      320},
        WorkedExample{"Mono33x2", [] { return Patterned(33, 2, PixelLayout::kIndexed1, 2); }, 33, 2, 1, 48, 8, 8,
                      80},
        WorkedExample{"Palette10x10x8", [] { return Patterned(10, 10, PixelLayout::kIndexed8, 256); }, 10, 10, 8,
                      1064, 12, 4, 1224},
        WorkedExample{"Palette16x16x4", [] { return Patterned(16, 16, PixelLayout::kIndexed4, 16); }, 16, 16, 4, 104,
                      8, 4, 296},
        // A 16-bit file becomes 32 bits in the icon.
        WorkedExample{"From16bit3x3",
                      [] {
                        // The decoder widens the picture, so the expected numbers are those of 32
                        // bits: rows of 3 * 4 = 12 bytes, no palette, and 40 + (12 + 4) * 3 = 88
                        // in all.
                        test::BmpRecipe recipe;
                        recipe.width = 3;
                        recipe.height = 3;
                        recipe.bit_count = 16;
                        return FromBmp(recipe);
                      },
                      3, 3, 32, 40, 12, 4, 88}),
    [](const testing::TestParamInfo<WorkedExample>& param_info) { return std::string(param_info.param.name); });

TEST(IcoWriter, TwoByTwo32BitFileByteForByte) {
  const Picture picture = MakePicture(2, 2, PixelLayout::kBgra32,
                                      {0x21, 0x22, 0x23, 0x40, 0x31, 0x32, 0x33, 0x00,    // top row
                                       0x01, 0x02, 0x03, 0x80, 0x11, 0x12, 0x13, 0xFF});  // bottom row
  // The entry's size 0x40 is 40 of header, 16 of pixels and 8 of mask, and its offset 0x16 is 22.
  // The last pixel has alpha 0, yet its colour is kept and its mask bit stays clear.
  const Bytes expected = {
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00,                                                              // header
      0x02, 0x02, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x40, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00,  // entry
      0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                                  // info header
      0x01, 0x02, 0x03, 0x80, 0x11, 0x12, 0x13, 0xFF, 0x21, 0x22, 0x23, 0x40, 0x31, 0x32, 0x33, 0x00,  // pixels
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};                                                 // mask rows
  EXPECT_EQ(WriteIco(picture), expected);
}

TEST(IcoWriter, PaletteAndRowsReachTheFileBottomUp) {
  // Eight one-bit pixels fill one byte, and three bytes of padding follow. The two rows differ, so
  // a missing flip would show.
  const Picture picture = MakePicture(8, 2, PixelLayout::kIndexed1, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0},
                                      {{10, 20, 30}, {40, 50, 60}});
  const Bytes file = WriteIco(picture);
  // The palette starts after 22 + 40 bytes. Two entries of 4 bytes end it at 70, where the two
  // 4-byte rows begin.
  const Bytes table(file.begin() + 62, file.begin() + 70);
  EXPECT_EQ(table, (Bytes{10, 20, 30, 0, 40, 50, 60, 0}));
  const Bytes rows(file.begin() + 70, file.begin() + 78);
  EXPECT_EQ(rows, (Bytes{0x0F, 0, 0, 0, 0xF0, 0, 0, 0}));
}

// Checks the message as well as the type, which is why it catches by hand. An exception of another
// type is not caught here and fails the test too.
TEST(IcoWriter, EmptyPictureIsNotAnIcon) {
  try {
    WriteIco(Picture());
    ADD_FAILURE() << "no failure";
  } catch (const InvalidPicture& e) {
    EXPECT_EQ(e.Message(), kIconImageNotValid);
  }
}

// The colour image each kind of picture gets: its depth, its palette and
// its rows as the file holds them (bottom-up).
struct ColourCase {
  const char* name;
  std::function<Picture()> make;
  int bits;
  // Entries are given in the order blue, green, red. For pictures without a palette the list stays
  // empty.
  std::vector<PaletteEntry> palette_start;  // first entries, the rest black
  // Whole rows with their padding, without the mask that follows them in the file.
  Bytes bottom_up;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class IconColourImage : public testing::TestWithParam<ColourCase> {};

TEST_P(IconColourImage, DepthPaletteAndPixels) {
  const ColourCase& c = GetParam();
  const Picture picture = c.make();
  const Bytes file = WriteIco(picture);
  // The depth decides how many palette entries are read and where the rows start, so a wrong one
  // ends the test here.
  ASSERT_EQ(U16At(file, 36), c.bits);
  // A one-bit icon has 2 entries and an 8-bit one 256, however many the picture had. Above 8 bits
  // there is no table.
  const std::size_t entries = c.bits <= 8 ? std::size_t{1} << c.bits : 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const PaletteEntry expected = i < c.palette_start.size() ? c.palette_start[i] : PaletteEntry{};
    const std::size_t at = 62 + 4 * i;
    EXPECT_EQ((Bytes{file[at], file[at + 1], file[at + 2], file[at + 3]}),
              (Bytes{expected.blue, expected.green, expected.red, 0}))
        << "entry " << i;
  }
  // With 2 entries the rows start at 62 + 8 = 70, with 256 at 62 + 1024 = 1086, and without a
  // palette at 62.
  const std::size_t rows_at = 62 + 4 * entries;
  // Guards the iterators below, which must not pass the end of the file.
  ASSERT_GE(file.size(), rows_at + c.bottom_up.size());
  EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(rows_at),
                  file.begin() + static_cast<std::ptrdiff_t>(rows_at + c.bottom_up.size())),
            c.bottom_up);
}

// The initialisers run blue, green, red, so the 255 in last place is red.
const PaletteEntry kRed{0, 0, 255};
const PaletteEntry kTeal{128, 128, 0};

test::BmpRecipe Packed(int width, int height, int bits, Bytes pixels, std::array<std::uint32_t, 4> masks = {},
                     std::uint32_t header_size = 40) {
  test::BmpRecipe recipe;
  recipe.header_size = header_size;
  recipe.width = width;
  recipe.height = height;
  recipe.bit_count = static_cast<std::uint16_t>(bits);
  // One mask that is not zero is enough to choose BI_BITFIELDS, so the case with red mask 0 still
  // passes its green and blue masks on.
  recipe.compression = masks == std::array<std::uint32_t, 4>{} ? test::BI_RGB : test::BI_BITFIELDS;
  recipe.masks = masks;
  recipe.pixels = std::move(pixels);
  return recipe;
}

// The literals give picture rows top first and expected rows bottom first. In the four-bit case a
// width of 3 leaves the low half of the second byte spare, so 0x0F comes out as 0x00.
INSTANTIATE_TEST_SUITE_P(
    Sources, IconColourImage,
    testing::Values(
        // Palette pictures keep their depth; spare bits and padding become
        // 0; a longer palette is cut, a shorter one filled up with black.
        ColourCase{"OneBitPaletteCut",
                   [] {
                     // Three pixels use the top three bits of a byte. In the bottom row 0xBF is
                     // 101 followed by spare ones, which leaves 0xA0, and the 0xAA padding becomes
                     // 0.
                     return MakePicture(3, 2, PixelLayout::kIndexed1, {0x40, 0xAA, 0xAA, 0xAA, 0xBF, 0, 0, 0},
                                        {kRed, kTeal, {1, 1, 1}, {2, 2, 2}});
                   },
                   1, {kRed, kTeal}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
        ColourCase{"FourBitPaletteFilledUp",
                   [] { return MakePicture(3, 1, PixelLayout::kIndexed4, {0x21, 0x0F, 0, 0}, {kRed, kTeal, {9, 9, 9}}); },
                   4, {kRed, kTeal, {9, 9, 9}}, {0x21, 0x00, 0, 0}},
        ColourCase{"EightBitPaletteFilledUp",
                   [] { return MakePicture(2, 2, PixelLayout::kIndexed8, {0, 1, 0, 0, 1, 0, 0, 0}, {kRed, kTeal}); },
                   8, {kRed, kTeal}, {1, 0, 0, 0, 0, 1, 0, 0}},
        ColourCase{"Bgr24KeepsBytes", [] { return MakePicture(2, 1, PixelLayout::kBgr24, {1, 2, 3, 4, 5, 6, 0xAA, 0xBB}); },
                   24, {}, {1, 2, 3, 4, 5, 6, 0, 0}},
        ColourCase{"Bgra32AlphaKept", [] { return MakePicture(2, 1, PixelLayout::kBgra32, {1, 2, 3, 0, 4, 5, 6, 7}); },
                   32, {}, {1, 2, 3, 0, 4, 5, 6, 7}},
        ColourCase{"Bgrx32Opaque", [] { return MakePicture(2, 1, PixelLayout::kBgrx32, {1, 2, 3, 9, 4, 5, 6, 0}); },
                   32, {}, {1, 2, 3, 255, 4, 5, 6, 255}},
        // From BMP files: a 32-bit file keeps its fourth bytes when any is set.
        ColourCase{"Bmp32FourthBytesAsStored", [] { return FromBmp(Packed(2, 1, 32, {1, 2, 3, 0, 4, 5, 6, 7})); },
                   32, {}, {1, 2, 3, 0, 4, 5, 6, 7}},
        ColourCase{"Bmp32AllZeroFourthBytesOpaque", [] { return FromBmp(Packed(2, 1, 32, {1, 2, 3, 0, 4, 5, 6, 0})); },
                   32, {}, {1, 2, 3, 255, 4, 5, 6, 255}},
        // 5-bit channels: 31 → 255, 16 → 132, 1 → 8.
        ColourCase{"Rgb555Scaled", [] { return FromBmp(Packed(2, 1, 16, {0x01, 0x7E, 0x00, 0x00})); },
                   32, {}, {8, 132, 255, 255, 0, 0, 0, 255}},
        // 6-bit green: 32 → 130; 5-bit red 1 → 8, blue 31 → 255.
        ColourCase{"Rgb565Scaled",
                   [] { return FromBmp(Packed(1, 1, 16, {0x1F, 0x0C, 0, 0}, {0xF800, 0x07E0, 0x001F, 0})); },
                   32, {}, {255, 130, 8, 255}},
        ColourCase{"Rgb565TopDown",
                   [] {
                     // A negative height means that the file stores the top row first. White is
                     // therefore on top, and black comes first in the bottom-up icon.
                     return FromBmp(Packed(1, -2, 16, {0xFF, 0xFF, 0, 0, 0x00, 0x00, 0, 0}, {0xF800, 0x07E0, 0x001F, 0}));
                   },
                   32, {}, {0, 0, 0, 255, 255, 255, 255, 255}},
        ColourCase{"ZeroChannelMaskGivesZero",
                   [] { return FromBmp(Packed(1, 1, 16, {0xFF, 0x7F, 0, 0}, {0, 0x03E0, 0x001F, 0})); },
                   32, {}, {255, 255, 0, 255}},
        // 10 bits each: 1023 → 255, 512 → 128.
        ColourCase{"Bitfield32TenBitChannels",
                   [] {
                     // The bytes form 0x3FF80000. The red mask takes 0x3FF, the green mask 0x200
                     // and the blue mask 0, which gives 255, 128 and 0.
                     return FromBmp(Packed(1, 1, 32, {0x00, 0x00, 0xF8, 0x3F}, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}));
                   },
                   32, {}, {0, 128, 255, 255}},
        ColourCase{"AlphaMask32",
                   [] {
                     // The second pixel keeps alpha 0 because the first has 0x80: one alpha that
                     // is not zero makes the whole channel count.
                     return FromBmp(Packed(2, 1, 32, {0x30, 0x20, 0x10, 0x80, 1, 2, 3, 0},
                                           {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 56));
                   },
                   32, {}, {0x30, 0x20, 0x10, 0x80, 1, 2, 3, 0}},
        ColourCase{"AlphaMaskAllZeroOpaque",
                   [] {
                     // With no alpha set in the whole picture, the channel is ignored and the
                     // pixel becomes opaque, although the file has an alpha mask.
                     return FromBmp(Packed(1, 1, 32, {0x30, 0x20, 0x10, 0x00},
                                           {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 56));
                   },
                   32, {}, {0x30, 0x20, 0x10, 255}},
        // 4-4-4-4: alpha 8 → 136, green 4 → 68.
        ColourCase{"AlphaMask16",
                   [] { return FromBmp(Packed(1, 1, 16, {0x4F, 0x8F, 0, 0}, {0x0F00, 0x00F0, 0x000F, 0xF000}, 56)); },
                   32, {}, {255, 68, 255, 136}},
        // Run-length pixels come out opaque.
        ColourCase{"RunLengthOpaque",
                   [] {
                     test::BmpRecipe recipe;
                     recipe.width = 1;
                     recipe.height = 1;
                     recipe.bit_count = 8;
                     recipe.compression = test::BI_RLE8;
                     recipe.clr_used = 1;
                     recipe.palette = {{0x33, 0x22, 0x11, 0}};
                     // The pair 1, 0 is a run of one pixel with index 0, and the pair 0, 1 ends
                     // the bitmap.
                     recipe.pixels = {1, 0, 0, 1};
                     return FromBmp(recipe);
                   },
                   32, {}, {0x33, 0x22, 0x11, 255}}),
    [](const testing::TestParamInfo<ColourCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace mefa
