// GIF and PNG pictures through TWICImage: the decoder chosen by content,
// the 32-bit premultiplied output, GIF frame rules, failures, the header
// probe and the conversion command around them.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"
#include "imaging/errors.h"
#include "imaging/jpeg_image.h"
#include "imaging/streams.h"
#include "imaging/wic_image.h"
#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "convert/convert_picture.h"

#if __has_include("support/jpeg_builder.h")
#include "support/jpeg_builder.h"
// Set only when the header is there, so that this file still compiles without it and the JPEG test
// skips itself.
#define MEFA_HAVE_JPEG_BUILDER 1
#endif

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;  // as stored: blue, green, red, alpha
using test::BuildGif;
using test::BuildPng;
using test::GifFrameSpec;
using test::GifSpec;
using test::PngSpec;
using test::RgbaPng;
using test::TempDir;

// In premultiplied form a pixel of alpha 0 has no colour left, so all four bytes are zero whatever
// colour the source gave it.
constexpr Pixel kClear{0, 0, 0, 0};

// Takes 0xRRGGBB and stores it blue first: 0x102030 becomes {0x30, 0x20, 0x10, 255}. Each cast
// keeps just the lowest byte of the shifted value.
Pixel Opaque(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16),
          255};
}

// Takes the same two steps as a caller would, loading the stream and then assigning to a bitmap.
// An exception from either step reaches the test, which is what ExpectInvalidImage relies on.
TBitmap Decode(const Bytes& file) {
  TBytesStream stream(file);
  TWICImage wic;
  wic.LoadFromStream(stream);
  TBitmap picture;
  picture.Assign(wic);
  return picture;
}

// RowFromTop counts from the visible top, so callers need not know that rows are stored bottom-up.
// The step of four bytes holds for 32-bit pictures only.
Pixel PixelAt(const TBitmap& picture, int x, int y) {
  const auto row = picture.Handle()->RowFromTop(y);
  Pixel pixel{};
  std::memcpy(pixel.data(), row.data() + static_cast<std::size_t>(x) * 4, 4);
  return pixel;
}

// Goes left to right and top to bottom, so the expected lists in the tests read like the picture.
std::vector<Pixel> AllPixels(const TBitmap& picture) {
  std::vector<Pixel> pixels;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) pixels.push_back(PixelAt(picture, x, y));
  }
  return pixels;
}

DeclaredSize Probe(const Bytes& file) {
  TBytesStream stream(file);
  return ProbeWic(stream);
}

// Only EInvalidGraphic is caught here. Any other exception leaves the helper and fails the test,
// so the type of the failure is checked along with its text.
template <typename Action>
void ExpectInvalidImage(Action action) {
  try {
    action();
    ADD_FAILURE() << "no failure";
  } catch (const EInvalidGraphic& failure) {
    EXPECT_EQ(failure.Message(), "Invalid image");
  }
}

// A reader that counts what is taken from it.
class CountingStream final : public TStream {
 public:
  explicit CountingStream(const Bytes& bytes) : inner_(bytes) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  std::uint64_t Position() const override { return inner_.Position(); }
  void Seek(std::uint64_t position) override { inner_.Seek(position); }
  std::size_t Read(std::span<std::uint8_t> into) override {
    const std::size_t got = inner_.Read(into);
    // Counts the bytes delivered, not those asked for. Seeking is free, but bytes read again after
    // a seek count again, so the limits in the probe test include the signature twice.
    bytes_read += got;
    return got;
  }
  std::size_t bytes_read = 0;

 private:
  TBytesStream inner_;
};

// A frame at (left, top) of width × height with its indexes, top row first.
GifFrameSpec Frame(int width, int height, std::vector<std::uint8_t> indexes = {}, int left = 0, int top = 0) {
  // Indexes left out stay empty in the spec; the interlace test fills them in afterwards.
  GifFrameSpec frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.indexes = std::move(indexes);
  return frame;
}

// Takes the frame by value, so a temporary from Frame() can be wrapped in one expression.
GifFrameSpec WithTransparent(GifFrameSpec frame, int index) {
  frame.transparent_index = index;
  return frame;
}

// The GIF's colour table field and table itself, rewritten after the fact:
// the encoder cannot write a table smaller than its indexes or none at all.
Bytes WithGlobalTableOf(Bytes gif, int entries) {
  // The low three bits of byte 10 hold n for a table of 2^(n+1) colours: n = 1 gives 1 << 2 = 4
  // entries.
  const int old_entries = 1 << ((gif[10] & 7) + 1);
  // The table follows the 6-byte signature and the 7-byte screen descriptor, at three bytes a
  // colour. Erasing invalidates this iterator, so each branch uses it once.
  const auto table_end = gif.begin() + 13 + old_entries * 3;
  if (entries == 0) {
    gif.erase(gif.begin() + 13, table_end);
    // The mask 0x78 clears the top bit, which announces a global table, and the three size bits,
    // and keeps the rest.
    gif[10] = static_cast<std::uint8_t>(gif[10] & 0x78);
  } else {
    int size_bits = 0;
    while ((2 << size_bits) < entries) ++size_bits;
    // The number of entries must be a power of two, at least 2 and no more than the table has.
    // With 3, the size bits would announce 4 entries while only 9 bytes were kept, and the decoder
    // would take the next bytes for a colour.
    gif.erase(gif.begin() + 13 + entries * 3, table_end);
    gif[10] = static_cast<std::uint8_t>((gif[10] & 0xF8) | size_bits);
  }
  return gif;
}

// ---------------------------------------------------------------- output

TEST(WicImage, PngPixelsBecomePremultipliedBgraInABottomUp32BitDib) {
  // red, green, blue, alpha
  const Bytes png = RgbaPng(2, 2, {0xC8643280, 0x0A141EFF, 0xFFFFFF00, 0xFF000001});
  // The first pixel shows the arithmetic: at alpha 128 its red 200 becomes 200 x 128 / 255 = 100,
  // its green 100 becomes 50 and its blue 50 becomes 25. The last one keeps red 255 x 1 / 255 = 1.
  const TBitmap picture = Decode(png);

  EXPECT_EQ(picture.Width(), 2);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_EQ(picture.HandleType(), THandleType::bmDIB);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(picture.AlphaFormat(), TAlphaFormat::afDefined);
  const PixelStore& store = *picture.Handle();
  EXPECT_EQ(store.header.biBitCount, 32);
  EXPECT_EQ(store.header.biCompression, BI_RGB);
  EXPECT_GT(store.header.biHeight, 0) << "rows bottom-up";
  EXPECT_TRUE(store.colour_table.empty());
  EXPECT_TRUE(store.premultiplied);

  // Bottom-up: the top row is stored last.
  const Bytes expected_bits{
      0, 0, 0, 0, 0, 0, 1, 1,           // bottom row: clear, red at alpha 1
      25, 50, 100, 128, 30, 20, 10, 255  // top row
  };
  EXPECT_EQ(store.bits, expected_bits);
}

TEST(WicImage, OpaquePngWithoutAlphaKeepsItsColours) {
  PngSpec spec;
  spec.width = 3;
  spec.colour_type = test::kPngRgb;
  // Samples are given red first, three to a pixel, and the file has no alpha channel, so the
  // decoder has to supply 255 itself.
  spec.pixels = {255, 0, 0, 1, 2, 3, 250, 251, 252};
  const TBitmap picture = Decode(BuildPng(spec));
  EXPECT_EQ(AllPixels(picture), (std::vector<Pixel>{Opaque(0xFF0000), Opaque(0x010203), Opaque(0xFAFBFC)}));
}

TEST(WicImage, SixteenBitSamplesAreRoundedAndTheirTransparentColourMatchesAllSixteenBits) {
  PngSpec spec;
  spec.width = 3;
  spec.colour_type = test::kPngGrey;
  spec.bit_depth = 16;
  // 511 rounds to 2 (dropping the low byte would give 1); 512 is close to
  // the transparent grey but not it.
  const std::uint16_t samples[] = {511, 512, 65535};
  spec.pixels.resize(sizeof samples);
  std::memcpy(spec.pixels.data(), samples, sizeof samples);
  // A grey picture uses only the first of the three values. Both 511 and 512 come to 2 in eight
  // bits, so a match made after the reduction would wrongly clear the second pixel too.
  spec.transparent_colour = std::array<std::uint16_t, 3>{511, 0, 0};
  const TBitmap picture = Decode(BuildPng(spec));
  EXPECT_EQ(AllPixels(picture), (std::vector<Pixel>{kClear, Opaque(0x020202), Opaque(0xFFFFFF)}));
}

TEST(WicImage, PaletteTransparencyAndLowBitDepths) {
  PngSpec spec;
  spec.width = 4;
  spec.colour_type = test::kPngPalette;
  spec.bit_depth = 2;
  spec.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // Three alphas serve four colours. PNG treats palette entries past the end of the alpha list as
  // opaque, so white stays at 255.
  spec.palette_alpha = {255, 0, 51};
  // One byte holds the whole row, leftmost pixel in the highest bits: the indexes 0, 1, 2, 3.
  spec.pixels = {0b00'01'10'11};
  const TBitmap picture = Decode(BuildPng(spec));
  // Blue at alpha 51: 255 × 51 / 255 = 51.
  EXPECT_EQ(AllPixels(picture), (std::vector<Pixel>{Opaque(0xFF0000), kClear, Pixel{51, 0, 0, 51}, Opaque(0xFFFFFF)}));
}

TEST(WicImage, InterlacedPngGivesTheSamePixelsAsItsPlainTwin) {
  std::vector<std::uint32_t> rgba;
  // The lowest byte is alpha, and the 0x40 keeps it from being zero: clear pixels all look alike
  // and would hide a misplaced one. Neither 13 nor 11 is a multiple of 8, so the interlace pattern
  // also ends on partial blocks.
  for (std::uint32_t i = 0; i < 13 * 11; ++i) rgba.push_back(i * 0x01030507u | 0x40u);
  const TBitmap plain = Decode(RgbaPng(13, 11, rgba, false));
  const TBitmap interlaced = Decode(RgbaPng(13, 11, rgba, true));
  EXPECT_EQ(plain.Handle()->bits, interlaced.Handle()->bits);
}

TEST(WicImage, TwoHundredFiftySixSquareCoversEveryColourAndAlphaPair) {
  // Red = x, green = 255 - x, blue = x, alpha = y: every byte value against
  // every alpha, each to be premultiplied as MulDiv(c, A, 255).
  std::vector<std::uint32_t> rgba;
  // Each row has one alpha and runs through all 256 values. Green runs the opposite way, so it
  // never starts out equal to red or blue.
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) rgba.push_back(x << 24 | (255 - x) << 16 | x << 8 | y);
  }
  const TBitmap picture = Decode(RgbaPng(256, 256, rgba));
  EXPECT_EQ(picture.Width(), 256);
  EXPECT_EQ(picture.Height(), 256);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(picture.AlphaFormat(), TAlphaFormat::afDefined);
  // Both loops watch the count, so a broken conversion reports five pixels and stops rather than
  // listing up to 65536.
  int mismatches = 0;
  for (int y = 0; y < 256 && mismatches < 5; ++y) {
    for (int x = 0; x < 256 && mismatches < 5; ++x) {
      const auto colour = [&](int c) { return static_cast<std::uint8_t>(MulDiv(c, y, 255)); };
      const Pixel expected{colour(x), colour(255 - x), colour(x), static_cast<std::uint8_t>(y)};
      if (PixelAt(picture, x, y) != expected) {
        ADD_FAILURE() << "colour " << x << " at alpha " << y;
        ++mismatches;
      }
    }
  }
}

TEST(WicImage, ConvertsOnceAndSharesTheStoreUntilTheNextLoad) {
  const Bytes red = test::SolidRgbaPng(2, 2, 0xFF0000FF);
  const Bytes green = test::SolidRgbaPng(3, 1, 0x00FF00FF);
  TWICImage wic;
  TBitmap empty;
  // Assigning before anything was loaded is allowed and leaves the target empty rather than
  // throwing.
  empty.Assign(wic);
  EXPECT_TRUE(empty.Empty()) << "no picture yet";

  TBytesStream first(red);
  wic.LoadFromStream(first);
  TBitmap a;
  TBitmap b;
  a.Assign(wic);
  b.Assign(wic);
  // Equal handles mean that the second assignment reused the pixels converted for the first.
  EXPECT_EQ(a.Handle(), b.Handle());

  TBytesStream second(green);
  wic.LoadFromStream(second);
  TBitmap c;
  c.Assign(wic);
  // The bitmap a still holds the first store, so its address cannot have been reused and different
  // handles really mean a new conversion.
  EXPECT_NE(c.Handle(), a.Handle());
  EXPECT_EQ(c.Width(), 3);
  EXPECT_EQ(PixelAt(a, 1, 1), Opaque(0xFF0000)) << "an earlier target keeps its picture";

  const Bytes text{'n', 'o', 'p', 'e'};
  TBytesStream third(text);
  // The third load must fail without touching what the second left behind; the assignment to d
  // then still gives the green 3 x 1 picture.
  EXPECT_THROW(wic.LoadFromStream(third), EInvalidGraphic);
  TBitmap d;
  d.Assign(wic);
  EXPECT_EQ(d.Width(), 3) << "a failed load keeps the picture it had";
  EXPECT_EQ(PixelAt(d, 2, 0), Opaque(0x00FF00));
}

// ------------------------------------------------- content, not the name

struct NamedContent {
  // The extension contradicts the content on purpose.
  const char* name;
  Bytes file;
  std::vector<Pixel> expected;
};

TEST(WicImage, ContentChoosesTheDecoderWhateverTheName) {
  GifSpec gif;
  gif.screen_width = 2;
  gif.global_colours = {0x102030, 0x405060};
  gif.frames.push_back(Frame(2, 1, {1, 0}));

  test::BmpSpec bmp24;
  bmp24.width = 2;
  bmp24.pixels = test::Bgr24Rows(2, 1, {0x112233, 0xAABBCC});
  test::BmpSpec bmp8;
  bmp8.width = 2;
  bmp8.bit_count = 8;
  bmp8.palette = {RgbQuad{1, 2, 3, 0}, RgbQuad{4, 5, 6, 0}};
  bmp8.clr_used = 2;
  // Two one-byte indexes and two bytes of padding, as BMP rows fill up to a multiple of four.
  // Index 1 picks blue 4, green 5, red 6, which is 0x060504 in the expected list.
  bmp8.pixels = {1, 0, 0, 0};

  // All four pictures are 2 x 1, so one pair of size checks after the probe serves every case.
  const std::vector<NamedContent> cases = {
      {"png.gif", RgbaPng(2, 1, {0x102030FF, 0x40506000}), {Opaque(0x102030), kClear}},
      {"gif.png", BuildGif(gif), {Opaque(0x405060), Opaque(0x102030)}},
      {"bmp24.png", test::BuildBmp(bmp24), {Opaque(0x112233), Opaque(0xAABBCC)}},
      {"bmp8.gif", test::BuildBmp(bmp8), {Opaque(0x060504), Opaque(0x030201)}},
  };
  TempDir dir;
  for (const NamedContent& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.name, c.file);
    TWICImage wic;
    wic.LoadFromFile(path);
    TBitmap picture;
    picture.Assign(wic);
    EXPECT_EQ(AllPixels(picture), c.expected);
    EXPECT_EQ(picture.AlphaFormat(), TAlphaFormat::afDefined);
    // A fresh stream makes the probe start at the beginning of the file, independent of the load
    // before it.
    TFileStream stream(path);
    const DeclaredSize size = ProbeWic(stream);
    EXPECT_EQ(size.width, 2);
    EXPECT_EQ(size.height, 1);
  }
}

TEST(WicImage, JpegContentBehindAPngNameKeepsTheJpegLoadersColours) {
#ifdef MEFA_HAVE_JPEG_BUILDER
  const Bytes jpeg = test::MakeJpeg(8, 4, test::GradientRgb(8, 4));
  TBitmap reference;
  try {
    TBytesStream stream(jpeg);
    TJPEGImage loader;
    loader.LoadFromStream(stream);
    reference.Assign(loader);
  } catch (const Exception& failure) {
    // The skip returns from the test, so the code below can count on a filled reference.
    GTEST_SKIP() << "the JPEG loader cannot load yet: " << failure.Message();
  }
  TempDir dir;
  TWICImage wic;
  wic.LoadFromFile(dir.Write("photo.png", jpeg));
  TBitmap picture;
  picture.Assign(wic);
  ASSERT_EQ(picture.Width(), 8);
  ASSERT_EQ(picture.Height(), 4);
  // This has to stop the test, because the loop steps through the reference three bytes at a time
  // and would misread any other format.
  ASSERT_EQ(reference.PixelFormat(), TPixelFormat::pf24bit) << "the reference is read as blue, green, red";
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t* expected = reference.Handle()->RowFromTop(y).data() + x * 3;
      // The colours must match exactly, without a tolerance, and alpha is added as 255 because
      // JPEG has none.
      EXPECT_EQ(PixelAt(picture, x, y), (Pixel{expected[0], expected[1], expected[2], 255})) << x << "," << y;
    }
  }
#else
  GTEST_SKIP() << "tests/support/jpeg_builder.h is not there; JPEG content cannot be made";
#endif
}

// -------------------------------------------------------------- failures

struct BadContent {
  const char* what;
  Bytes file;
  // False only means that the probe is not tried; it does not claim that the probe succeeds.
  bool probe_fails;  // the header alone already shows the fault
};

TEST(WicImage, UndecodableContentIsAnInvalidImage) {
  const Bytes png = RgbaPng(4, 4, std::vector<std::uint32_t>(16, 0x11223344));
  Bytes bad_png_crc = png;
  bad_png_crc[20] ^= 1;  // inside IHDR: its checksum no longer matches
  // The signature and IHDR take 33 bytes and the next chunk's length and type 8 more, so four
  // bytes of its data remain.
  Bytes cut_png(png.begin(), png.begin() + 45);
  Bytes garbage_idat = png;
  // Stops 16 bytes before the end, which leaves the data chunk's checksum and the 12-byte IEND
  // chunk as they were. Adding to i instead of subtracting from the size avoids an unsigned wrap.
  for (std::size_t i = 41; i + 16 < garbage_idat.size(); ++i) garbage_idat[i] = 0x5A;

  GifSpec gif;
  gif.global_colours = {0, 0xFFFFFF};
  gif.frames.push_back(GifFrameSpec{});
  const Bytes good_gif = BuildGif(gif);
  // Keeps the 13 header bytes and the table of two colours, 6 bytes.
  Bytes gif_no_image(good_gif.begin(), good_gif.begin() + 13 + 6);
  gif_no_image.push_back(0x3B);  // trailer straight after the screen
  Bytes cut_gif(good_gif.begin(), good_gif.end() - 4);

  test::BmpSpec bmp;
  bmp.bit_count = 7;  // no such depth
  const std::string text = "This is not a picture at all.\n";

  const std::vector<BadContent> cases = {
      {"empty", {}, true},
      {"text", Bytes(text.begin(), text.end()), true},
      {"PNG signature only", Bytes(png.begin(), png.begin() + 8), true},
      {"PNG header checksum", bad_png_crc, true},
      {"PNG cut inside its data", cut_png, false},
      {"PNG data not deflate", garbage_idat, false},
      {"GIF header only", Bytes{'G', 'I', 'F', '8', '9', 'a'}, true},
      {"GIF with no image", gif_no_image, true},
      {"GIF cut inside its first frame", cut_gif, false},
      {"GIF frame without any colour table", WithGlobalTableOf(good_gif, 0), false},
      {"damaged BMP", test::BuildBmp(bmp), true},
      {"JPEG signature then nothing", Bytes{0xFF, 0xD8, 0xFF}, true},
  };
  for (const BadContent& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectInvalidImage([&] { Decode(c.file); });
    // Where the header is at fault, the probe must fail in the same way as the full decoding.
    if (c.probe_fails) ExpectInvalidImage([&] { Probe(c.file); });
  }
}

TEST(WicImage, AMissingFileCannotBeOpened) {
  TempDir dir;
  TWICImage wic;
  try {
    wic.LoadFromFile(dir.File("absent.png"));
    FAIL() << "no failure";
  } catch (const EFOpenError& failure) {
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix. The reason that follows it is left unchecked.
    EXPECT_EQ(failure.Message().rfind("Cannot open file \"" + dir.File("absent.png") + "\". ", 0), 0u);
  }
}

TEST(WicImage, PicturesTooLargeToHoldAreRefusedBeforeDecoding) {
  PngSpec grey;
  grey.colour_type = test::kPngGrey;
  grey.bit_depth = 1;
  // At one bit a pixel, a 20000 x 20000 picture needs 2501 bytes a row, about 50 million in all.
  // Deflate shrinks data by at most about 1032 to 1, so at least some 48 KB of it would be needed,
  // far more than this file has. The larger size fails earlier, at 2,400,000,000 bytes against a
  // limit of 2,147,483,647.
  const Bytes tiny = BuildPng(grey);
  // 20000 × 30000 × 4 bytes does not fit a signed 32-bit count.
  ExpectInvalidImage([&] { Decode(test::WithPngSize(tiny, 20000, 30000)); });
  // 20000 × 20000 × 4 does, but no deflate stream this short can hold it.
  ExpectInvalidImage([&] { Decode(test::WithPngSize(tiny, 20000, 20000)); });
  EXPECT_EQ(Probe(test::WithPngSize(tiny, 20000, 30000)).height, 30000) << "the probe still reports the size";

  GifSpec gif;
  // The largest value of the 16-bit size fields. Four bytes a pixel would come to about 17 GB, so
  // the refusal must precede the allocation.
  gif.screen_width = 65535;
  gif.screen_height = 65535;
  gif.global_colours = {0, 0xFFFFFF};
  gif.frames.push_back(GifFrameSpec{});
  const Bytes big_gif = BuildGif(gif);
  ExpectInvalidImage([&] { Decode(big_gif); });
  EXPECT_EQ(Probe(big_gif).width, 65535);
}

// ------------------------------------------------------------------ GIF

TEST(WicImage, GifTransparentIndexBecomesClearAndTheRestOpaque) {
  GifSpec gif;
  gif.screen_width = 3;
  gif.global_colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  gif.frames.push_back(WithTransparent(Frame(3, 1, {0, 1, 2}), 1));
  EXPECT_EQ(AllPixels(Decode(BuildGif(gif))), (std::vector<Pixel>{Opaque(0xFF0000), kClear, Opaque(0x0000FF)}));
}

TEST(WicImage, GifInterlacedRowsLandInPictureOrder) {
  GifSpec gif;
  gif.screen_height = 11;
  // Sixteen distinct greys, so that a pixel's colour tells which row it came from: index 10 is
  // 0x969696.
  for (std::uint32_t i = 0; i < 16; ++i) gif.global_colours.push_back(i * 0x0F0F0F);
  GifFrameSpec frame = Frame(1, 11);
  // The file then holds the rows in the order 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9, and the decoder
  // has to put them back.
  frame.interlaced = true;
  for (std::uint8_t row = 0; row < 11; ++row) frame.indexes.push_back(row);
  gif.frames.push_back(frame);
  const TBitmap picture = Decode(BuildGif(gif));
  for (int y = 0; y < 11; ++y) EXPECT_EQ(PixelAt(picture, 0, y), Opaque(static_cast<std::uint32_t>(y) * 0x0F0F0F)) << y;
}

TEST(WicImage, GifFirstFrameIsDrawnAtItsOffsetOnAClearScreen) {
  GifSpec gif;
  gif.screen_width = 4;
  gif.screen_height = 3;
  gif.global_colours = {0xFF0000, 0x00FF00};
  // The frame covers columns 1 and 2 of rows 1 and 2. The screen around it must be clear, not
  // filled with the first colour of the table.
  gif.frames.push_back(Frame(2, 2, {0, 1, 1, 0}, 1, 1));
  const Pixel r = Opaque(0xFF0000);
  const Pixel g = Opaque(0x00FF00);
  EXPECT_EQ(AllPixels(Decode(BuildGif(gif))), (std::vector<Pixel>{kClear, kClear, kClear, kClear,  //
                                                                   kClear, r, g, kClear,            //
                                                                   kClear, g, r, kClear}));
}

TEST(WicImage, GifScreenGrowsToHoldALargerFirstFrame) {
  GifSpec gif;
  gif.screen_width = 2;
  gif.screen_height = 2;
  gif.global_colours = {0xFF0000, 0x00FF00};
  // The frame starts at column 1 and is 3 wide, so the width grows from 2 to 1 + 3 = 4; the height
  // grows to 0 + 3 = 3. The probe has to apply the same rule, or it would announce a smaller
  // picture than the decoder makes.
  gif.frames.push_back(Frame(3, 3, std::vector<std::uint8_t>(9, 1), 1, 0));
  const Bytes file = BuildGif(gif);
  const TBitmap picture = Decode(file);
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(picture.Height(), 3);
  EXPECT_EQ(PixelAt(picture, 0, 0), kClear);
  EXPECT_EQ(PixelAt(picture, 3, 2), Opaque(0x00FF00));
  const DeclaredSize size = Probe(file);
  EXPECT_EQ(size.width, 4);
  EXPECT_EQ(size.height, 3);
}

TEST(WicImage, AnimatedGifGivesItsFirstFrameAndNeverReadsTheOthers) {
  GifSpec gif;
  gif.screen_width = 2;
  gif.global_colours = {0xFF0000, 0x00FF00};
  // The first frame names index 1 as transparent but uses only index 0, so it is plain red.
  // Drawing the second frame over it would turn both pixels green.
  gif.frames.push_back(WithTransparent(Frame(2, 1, {0, 0}), 1));
  gif.frames.push_back(Frame(2, 1, {1, 1}));
  gif.frames.push_back(WithTransparent(Frame(2, 1, {1, 0}), 0));
  Bytes file = BuildGif(gif);
  EXPECT_EQ(AllPixels(Decode(file)), (std::vector<Pixel>{Opaque(0xFF0000), Opaque(0xFF0000)}));
  // Cutting into the later frames changes nothing.
  file.resize(file.size() - 12);
  EXPECT_EQ(AllPixels(Decode(file)), (std::vector<Pixel>{Opaque(0xFF0000), Opaque(0xFF0000)}));
}

TEST(WicImage, GifLocalColourTableWinsOverTheGlobalOne) {
  GifSpec gif;
  // Both global colours are red, so green can come only from entry 1 of the local table.
  gif.global_colours = {0xFF0000, 0xFF0000};
  GifFrameSpec frame = Frame(1, 1, {1});
  frame.local_colours = {0x0000FF, 0x00FF00};
  gif.frames.push_back(frame);
  EXPECT_EQ(PixelAt(Decode(BuildGif(gif)), 0, 0), Opaque(0x00FF00));
}

TEST(WicImage, GifIndexPastItsColourTableIsClear) {
  GifSpec gif;
  gif.screen_width = 4;
  gif.global_colours = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  gif.frames.push_back(Frame(4, 1, {0, 1, 2, 3}));
  // The frame is encoded against four colours and the table is then cut to two, which leaves
  // indexes 2 and 3 in the data with no colour to look up.
  const Bytes two_entries = WithGlobalTableOf(BuildGif(gif), 2);
  EXPECT_EQ(AllPixels(Decode(two_entries)), (std::vector<Pixel>{Opaque(0x112233), Opaque(0x445566), kClear, kClear}));
}

TEST(WicImage, Gif87aIsAcceptedToo) {
  GifSpec gif;
  gif.global_colours = {0x123456, 0};
  gif.frames.push_back(GifFrameSpec{});
  Bytes file = BuildGif(gif);
  // Turns the signature GIF89a into GIF87a.
  file[4] = '7';
  EXPECT_EQ(PixelAt(Decode(file), 0, 0), Opaque(0x123456));
}

// ----------------------------------------------------------------- probe

TEST(WicImage, ProbeReadsTheHeaderOnly) {
  PngSpec spec;
  spec.width = 1000;
  spec.height = 800;
  const Bytes png = BuildPng(spec);
  CountingStream png_stream(png);
  const DeclaredSize png_size = ProbeWic(png_stream);
  EXPECT_EQ(png_size.width, 1000);
  EXPECT_EQ(png_size.height, 800);
  EXPECT_LE(png_stream.bytes_read, 8u + 33u) << "signature sniffed, then signature and IHDR";
  // The stream is left right after IHDR: 8 bytes of signature and a 25-byte chunk.
  EXPECT_EQ(png_stream.Position(), 33u);

  GifSpec gif;
  gif.screen_width = 40;
  gif.screen_height = 30;
  gif.global_colours = {0, 0xFFFFFF};
  gif.frames.push_back(Frame(40, 30, std::vector<std::uint8_t>(1200, 1)));
  gif.frames.push_back(Frame(40, 30));
  const Bytes gif_file = BuildGif(gif);
  // The probe must go past the screen size to the first frame's descriptor, since that frame can
  // enlarge the screen. The limit is 38 bytes: 8 for sniffing, 13 of header, 6 of colour table, 10
  // of descriptor and 1 for the code size.
  CountingStream gif_stream(gif_file);
  const DeclaredSize gif_size = ProbeWic(gif_stream);
  EXPECT_EQ(gif_size.width, 40);
  EXPECT_EQ(gif_size.height, 30);
  // Header, table, descriptor and the code size: none of the pixel data.
  EXPECT_LE(gif_stream.bytes_read, 8u + 13u + 6u + 10u + 1u);
}

// ------------------------------------------------- the conversion command

class WicConversion : public ::testing::Test {
 protected:
  ConversionResult Convert(const std::string& path) {
    // Texts pile up over all conversions within one test, so a test that compares the whole list
    // must do so before converting again.
    return ConvertPicture(path, [this](const std::string& text) { status.push_back(text); });
  }

  TempDir dir;
  std::vector<std::string> status;
};

TEST_F(WicConversion, OversizedPictureIsRefusedFromItsHeaderWithoutDecoding) {
  PngSpec spec;
  spec.width = 1000;
  spec.height = 800;
  Bytes png = BuildPng(spec);
  // Garbage from the first IDAT on: decoding it would fail, not refuse.
  for (std::size_t i = 41; i < png.size(); ++i) png[i] = 0xA5;
  // Shows first that this file cannot be decoded. A refusal from the conversion can therefore rest
  // on the header alone.
  ExpectInvalidImage([&] { Decode(png); });
  EXPECT_EQ(Convert(dir.Write("big.png", png)), ConversionResult::kRefused);
  EXPECT_EQ(status, std::vector<std::string>{std::string(kRefusalText)});

  GifSpec gif;
  gif.screen_width = 200;
  gif.screen_height = 10;
  gif.global_colours = {0, 0xFFFFFF};
  // The frame starts at column 100 and is 157 wide, so the picture becomes 257 wide although the
  // screen says 200.
  gif.frames.push_back(Frame(157, 1, {}, 100));
  EXPECT_EQ(Convert(dir.Write("grown.gif", BuildGif(gif))), ConversionResult::kRefused)
      << "a first frame past the screen grows it beyond 256";
}

TEST_F(WicConversion, WrittenIconKeepsStraightAlphaAndTheSourceColours) {
  // red, green, blue, alpha; left to right, top to bottom
  const std::vector<std::uint32_t> rgba = {0xC8643280, 0x0A141EFF, 0xFFFFFF00, 0x336699FF};
  // The name ends in .gif but the content is PNG, and the icon is expected beside it as cat.ico.
  const std::string picture = dir.Write("cat.gif", RgbaPng(2, 2, rgba));
  ASSERT_EQ(Convert(picture), ConversionResult::kConverted);

  const Bytes ico = test::ReadFileBytes(dir.File("cat.ico"));
  // The 22 bytes are the 6-byte icon header and one 16-byte directory entry; the 40-byte bitmap
  // header and 16 bytes of pixels follow. The subspans below would run past a shorter file.
  ASSERT_GE(ico.size(), 22u + 40u + 2u * 2u * 4u);
  const ByteReader header(std::span<const std::uint8_t>(ico).subspan(22, 40));
  EXPECT_EQ(header.I32(8), 4) << "height counts colour image and mask";
  EXPECT_EQ(header.U16(14), 32);
  const auto colour_rows = std::span<const std::uint8_t>(ico).subspan(62, 16);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      const std::uint32_t source = rgba[static_cast<std::size_t>(y * 2 + x)];
      // Rows are stored bottom-up at 8 bytes each, so the top row, y = 0, starts at offset 8.
      const std::uint8_t* stored = colour_rows.data() + static_cast<std::size_t>((1 - y) * 8 + x * 4);
      const int alpha = static_cast<int>(source & 0xFF);
      EXPECT_EQ(stored[3], alpha);
      // Premultiplying by zero wiped the colour, so there is nothing left to compare.
      if (alpha == 0) continue;
      // Undoing the premultiplication can miss by one at partial alpha.
      const int tolerance = alpha == 255 ? 0 : 1;
      // For the first pixel, red 200 at alpha 128 was held as 100, and 100 x 255 / 128 is about
      // 199.2, not 200. At alpha 255 nothing was lost, so the match must be exact.
      EXPECT_NEAR(stored[2], static_cast<int>(source >> 24), tolerance);
      EXPECT_NEAR(stored[1], static_cast<int>((source >> 16) & 0xFF), tolerance);
      EXPECT_NEAR(stored[0], static_cast<int>((source >> 8) & 0xFF), tolerance);
    }
  }
}

TEST_F(WicConversion, DamagedGifOrPngFailsWithInvalidImage) {
  const std::string text = dir.Write("notes.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  ExpectInvalidImage([&] { Convert(text); });
  ExpectInvalidImage([&] { Convert(dir.Write("empty.gif", {})); });
  // Both failures arrive as exceptions alone, with no status text sent before them.
  EXPECT_TRUE(status.empty());
}

}  // namespace
}  // namespace mefa
