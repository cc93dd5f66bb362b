// The .ico file image: layout, worked sizes, exact bytes and failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "icon/ico_file.h"
#include "icon/icon_handle.h"
#include "imaging/bitmap.h"
#include "imaging/errors.h"
#include "imaging/streams.h"

namespace mefa {
namespace {

// Offsets passed here count from the start of the file: the header begins at 0, the single
// directory entry at 6 and the info header at 22. A field at offset n inside the info header is
// therefore read at 22 + n.
std::uint16_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t at) { return ByteReader(bytes).U16(at); }
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) { return ByteReader(bytes).U32(at); }

// A table_entries of 0 leaves the colour table empty. Otherwise entry i is {i, i + 1, i + 2, 0},
// each cast to eight bits, so entry 255 wraps to {255, 0, 1, 0}. The height passed in is positive,
// which means the rows are stored bottom-up.
HBITMAP Dib(int width, int height, int bits, std::size_t table_entries = 0) {
  BitmapInfoHeader header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = static_cast<std::uint16_t>(bits);
  HBITMAP store = CreateDibSection(header);
  store->colour_table.resize(table_entries);
  for (std::size_t i = 0; i < table_entries; ++i) {
    store->colour_table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 2), 0};
  }
  // Some pixels that are not black, so that a mask copied from the picture
  // would show.
  for (std::size_t i = 0; i < store->bits.size(); ++i) store->bits[i] = static_cast<std::uint8_t>(0x5A + i * 7);
  return store;
}

// The conversion command's assembly: a black mask of the picture's size.
HICON IconFor(const HBITMAP& picture) {
  // The mask is a local bitmap that is gone when the function returns, while the icon lives on in
  // the caller. Its handle is taken after SetSize, once the mask has the picture's dimensions.
  TBitmap mask;
  mask.Canvas().Brush.Color = clBlack;
  mask.SetSize(picture->Width(), picture->Height());
  ICONINFO info;
  info.fIcon = kIconInfoTrue;
  info.hbmMask = mask.Handle();
  info.hbmColor = picture;
  return CreateIconIndirect(info);
}

// The expected numbers follow from width, height and bits. header_part is 40 plus 4 bytes for each
// table colour, and both row sizes are rounded up to a multiple of 4 bytes. For 17x5 at 24 bits, a
// colour row is 51 bytes padded to 52, a mask row is 17 bits padded to 4 bytes, and the total is
// 40 + 5 * 56 = 320.
struct WorkedExample {
  const char* name;
  int width;
  int height;
  int source_bits;  // the picture handed in
  int bits;         // B, the icon's depth
  std::uint32_t header_part;
  std::uint32_t colour_row;
  std::uint32_t mask_row;
  std::uint32_t bytes_in_res;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const WorkedExample& c, std::ostream* os) { *os << c.name; }

class IcoWorkedExample : public testing::TestWithParam<WorkedExample> {};

TEST_P(IcoWorkedExample, LaysOutHeaderEntryAndRows) {
  const WorkedExample& c = GetParam();
  // The table is sized from the icon's depth: 2 entries at 1 bit, 16 at 4 and 256 at 8. Deeper
  // pictures get none.
  const std::size_t table = c.bits <= 8 ? (std::size_t{1} << c.bits) : 0;
  const std::vector<std::uint8_t> file = BuildIcoFileImage(IconFor(Dib(c.width, c.height, c.source_bits, table)));

  // 22 is the 6-byte header plus one 16-byte entry. This is an ASSERT because the lines below
  // index the vector directly, and a short file must stop the test first.
  ASSERT_EQ(file.size(), 22 + c.bytes_in_res);
  // Checks the example against itself, so that a mistyped row in the table is not taken for a
  // wrong file.
  ASSERT_EQ(c.bytes_in_res, c.header_part + (c.colour_row + c.mask_row) * static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(U16At(file, 0), 0);
  EXPECT_EQ(U16At(file, 2), 1);
  EXPECT_EQ(U16At(file, 4), 1);
  // The entry has one byte for each side, so 256 is stored as 0.
  EXPECT_EQ(file[6], c.width % 256);
  EXPECT_EQ(file[7], c.height % 256);
  // The colour count is also one byte: 2 at 1 bit and 16 at 4 bits. The 256 colours of an 8-bit
  // icon do not fit and are written as 0, the same value as for depths without a table.
  EXPECT_EQ(file[8], c.bits < 8 ? 1 << c.bits : 0);
  EXPECT_EQ(file[9], 0);
  EXPECT_EQ(U16At(file, 10), 1);
  EXPECT_EQ(U16At(file, 12), c.bits);
  EXPECT_EQ(U32At(file, 14), c.bytes_in_res);
  EXPECT_EQ(U32At(file, 18), 22u);

  EXPECT_EQ(U32At(file, 22), 40u);
  EXPECT_EQ(U32At(file, 26), static_cast<std::uint32_t>(c.width));
  // The height in the info header covers the colour rows and the mask rows together, hence twice
  // the picture's height. The directory entry above holds the plain height.
  EXPECT_EQ(U32At(file, 30), static_cast<std::uint32_t>(2 * c.height));
  EXPECT_EQ(U16At(file, 34), 1);
  EXPECT_EQ(U16At(file, 36), c.bits);
  EXPECT_EQ(U32At(file, 38), BI_RGB);
  // The image size field counts the colour rows alone. The mask rows are included only in the
  // entry's size at offset 14.
  EXPECT_EQ(U32At(file, 42), c.colour_row * static_cast<std::uint32_t>(c.height));
  for (std::size_t at = 46; at < 62; ++at) EXPECT_EQ(file[at], 0) << "resolution and colour counts, byte " << at;

  // The mask follows the header, the colour table and all colour rows, and runs to the end of the
  // file.
  const std::size_t mask_at = 22 + c.header_part + c.colour_row * static_cast<std::uint32_t>(c.height);
  for (std::size_t at = mask_at; at < file.size(); ++at) ASSERT_EQ(file[at], 0) << "mask byte " << at;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, IcoWorkedExample,
    testing::Values(WorkedExample{"Largest256x256x32", 256, 256, 32, 32, 40, 1024, 32, 40 + 256 * 1024 + 256 * 32},
                    WorkedExample{"Tiny1x1x24", 1, 1, 24, 24, 40, 4, 4, 48},
                    WorkedExample{"Padded17x5x24", 17, 5, 24, 24, 40, 52, 4, 320},
                    WorkedExample{"Mono33x2", 33, 2, 1, 1, 48, 8, 8, 80},
                    WorkedExample{"Palette10x10x8", 10, 10, 8, 8, 1064, 12, 4, 1224},
                    WorkedExample{"Palette16x16x4", 16, 16, 4, 4, 104, 8, 4, 296},
                    // A 16-bit picture becomes 32 bits in the icon.
                    WorkedExample{"From16bit3x3", 3, 3, 16, 32, 40, 12, 4, 88}),
    [](const testing::TestParamInfo<WorkedExample>& param_info) { return std::string(param_info.param.name); });

TEST(IcoFile, WritesAnyDepthTheIconHolds) {
  // An icon whose colour image is 16 bits deep: no table, rows of 8 bytes.
  auto object = std::make_shared<IconObject>();
  // The icon is put together by hand because CreateIconIndirect turns a 16-bit picture into 32
  // bits, as the From16bit3x3 example shows, so it could not deliver this depth.
  object->colour = Dib(3, 3, 16);
  object->colour->kind = THandleType::bmDDB;
  object->mask = Dib(3, 3, 1, 2);
  object->mask->kind = THandleType::bmDDB;
  // Dib fills its pixels with a pattern, so the mask has to be cleared explicitly.
  std::fill(object->mask->bits.begin(), object->mask->bits.end(), 0);
  const std::vector<std::uint8_t> file = BuildIcoFileImage(object);
  // Three 16-bit pixels take 6 bytes, padded to 8, so the size is 40 + 3 * 8 + 3 * 4 = 76.
  EXPECT_EQ(U32At(file, 14), 76u);
  EXPECT_EQ(U16At(file, 36), 16);
  EXPECT_EQ(file.size(), 22u + 76u);
  const std::vector<std::uint8_t> rows(file.begin() + 62, file.begin() + 62 + 24);
  EXPECT_EQ(rows, object->colour->bits);
}

TEST(IcoFile, TwoByTwo32BitFileByteForByte) {
  HBITMAP picture = Dib(2, 2, 32);
  // Bottom row first, as stored: distinct pixels with alpha.
  picture->bits = {0x01, 0x02, 0x03, 0x80, 0x11, 0x12, 0x13, 0xFF,  // bottom row
                   0x21, 0x22, 0x23, 0x40, 0x31, 0x32, 0x33, 0x00};  // top row
  // In the entry, 0x40 is 64 bytes of data: 40 for the info header, 16 for the pixels and 8 for
  // two mask rows. The offset 0x16 is 22. The alpha bytes come through unchanged, even the 0x00 of
  // the last pixel.
  const std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00,                                                        // header
      0x02, 0x02, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x40, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00,  // entry
      0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                            // info header
      0x01, 0x02, 0x03, 0x80, 0x11, 0x12, 0x13, 0xFF, 0x21, 0x22, 0x23, 0x40, 0x31, 0x32, 0x33, 0x00,  // pixels
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};                                           // mask rows
  EXPECT_EQ(BuildIcoFileImage(IconFor(picture)), expected);
}

TEST(IcoFile, ColourTableAndTopDownRowsReachTheFile) {
  // A 1-bit top-down picture: the file holds its table and its rows bottom-up.
  BitmapInfoHeader header;
  header.biWidth = 8;
  // A negative height marks the rows as stored top-down.
  header.biHeight = -2;
  header.biBitCount = 1;
  HBITMAP picture = CreateDibSection(header);
  // The fourth byte of each table entry is set to 99 to show that the file gets 0 there.
  picture->colour_table = {{10, 20, 30, 99}, {40, 50, 60, 99}};
  picture->bits = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};  // top row, then bottom row
  const std::vector<std::uint8_t> file = BuildIcoFileImage(IconFor(picture));
  const std::vector<std::uint8_t> table(file.begin() + 62, file.begin() + 70);
  EXPECT_EQ(table, (std::vector<std::uint8_t>{10, 20, 30, 0, 40, 50, 60, 0}));
  const std::vector<std::uint8_t> rows(file.begin() + 70, file.begin() + 78);
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{0x0F, 0, 0, 0, 0xF0, 0, 0, 0}));
}

TEST(IcoFile, MaskRowsAreZeroWhateverThePictureShows) {
  for (const std::uint32_t colour : {0x000000u, 0xFFFFFFu, 0x0000FFu, 0x00FF00u, 0xFF0000u, 0x808080u}) {
    const std::vector<std::uint8_t> file = BuildIcoFileImage(IconFor(CreateDeviceBitmap(5, 3, colour)));
    // The device bitmap ends up 32 bits deep in the icon, so a row is 5 * 4 bytes. The last 12
    // bytes are three mask rows of 4.
    ASSERT_EQ(file.size(), 22u + 40 + 5 * 4 * 3 + 4 * 3);
    for (std::size_t at = file.size() - 12; at < file.size(); ++at) EXPECT_EQ(file[at], 0) << std::hex << colour;
  }
}

TEST(IcoFile, MaskBitsComeFromTheMaskNotAConstant) {
  // A mask with its top-left pixel white: that bit is 1 in the last mask row.
  HBITMAP mask = CreateDeviceBitmap(9, 2, clBlack);
  // The first three bytes of the row are the colour bytes of its first pixel, so together they
  // make that pixel white.
  mask->RowFromTop(0)[0] = 0xFF;
  mask->RowFromTop(0)[1] = 0xFF;
  mask->RowFromTop(0)[2] = 0xFF;
  ICONINFO info;
  info.hbmMask = mask;
  info.hbmColor = Dib(9, 2, 24);
  const std::vector<std::uint8_t> file = BuildIcoFileImage(CreateIconIndirect(info));
  const std::vector<std::uint8_t> mask_rows(file.end() - 8, file.end());
  // Nine pixels need 9 bits, padded to 4 bytes a row. Rows run bottom-up, so the top row is the
  // second one, and its leftmost pixel is the highest bit, 0x80.
  EXPECT_EQ(mask_rows, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x80, 0, 0, 0}));
}

TEST(IcoFile, DibSectionKeepsItsOwnHeaderFields) {
  auto object = std::make_shared<IconObject>();
  object->colour = Dib(4, 1, 24);
  // The two resolutions differ by one so that swapping them would be noticed.
  object->colour->header.biXPelsPerMeter = 2835;
  object->colour->header.biYPelsPerMeter = 2834;
  // Only the mask of this temporary icon is kept. A colour picture of the same size must go in
  // with it, since CreateIconIndirect returns null without one.
  object->mask = CreateIconIndirect({0, 0, 0, CreateDeviceBitmap(4, 1, 0), Dib(4, 1, 24)})->mask;
  const std::vector<std::uint8_t> file = BuildIcoFileImage(object);
  EXPECT_EQ(U32At(file, 46), 2835u);
  EXPECT_EQ(U32At(file, 50), 2834u);
  EXPECT_EQ(U32At(file, 42), 12u);
  EXPECT_EQ(file.size(), 22u + 40 + 12 + 4);
}

// An exception of another type is not caught here and fails the calling test.
void ExpectInvalidGraphic(const HICON& icon, std::string_view message) {
  try {
    BuildIcoFileImage(icon);
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

TEST(IcoFile, IconsThatCannotBeBuiltOrRead) {
  TBitmap empty_mask;
  empty_mask.Canvas().Brush.Color = clBlack;
  empty_mask.SetSize(0, 0);  // as for an empty picture: no store
  const HICON from_empty_picture = CreateIconIndirect({kIconInfoTrue, 0, 0, empty_mask.Handle(), nullptr});
  EXPECT_EQ(from_empty_picture, nullptr);
  ExpectInvalidGraphic(from_empty_picture, kIconImageNotValid);

  // 4x3 and 3x4 have the same number of pixels, so comparing areas would not tell them apart;
  // width and height must each match.
  const HICON mismatched = CreateIconIndirect({kIconInfoTrue, 0, 0, CreateDeviceBitmap(4, 3, 0), Dib(3, 4, 24)});
  EXPECT_EQ(mismatched, nullptr);
  EXPECT_EQ(CreateIconIndirect({kIconInfoTrue, 0, 0, CreateDeviceBitmap(4, 4, 0), nullptr}), nullptr);

  // A missing store inside an otherwise complete icon gives a different message from a null icon.
  // Each case starts from its own copy, so just one store is missing at a time.
  auto no_colour_store = std::make_shared<IconObject>(*IconFor(Dib(2, 2, 24)));
  no_colour_store->colour = nullptr;
  ExpectInvalidGraphic(no_colour_store, kBitmapImageNotValid);
  auto no_mask_store = std::make_shared<IconObject>(*IconFor(Dib(2, 2, 24)));
  no_mask_store->mask = nullptr;
  ExpectInvalidGraphic(no_mask_store, kBitmapImageNotValid);
}

TEST(IconHandle, GetIconInfoHandsOutCopies) {
  const HICON icon = IconFor(Dib(2, 2, 24));
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(icon, info));
  EXPECT_EQ(info.fIcon, kIconInfoTrue);
  ASSERT_NE(info.hbmColor, icon->colour);
  ASSERT_NE(info.hbmMask, icon->mask);
  // Different handles alone would not prove separate pixels, so the copy is overwritten and the
  // icon's own bits must still differ from it.
  info.hbmColor->bits.assign(info.hbmColor->bits.size(), 0xEE);
  EXPECT_NE(icon->colour->bits, info.hbmColor->bits);
  EXPECT_FALSE(GetIconInfo(nullptr, info));
}

}  // namespace
}  // namespace mefa
