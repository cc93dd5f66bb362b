// Pictures named .gif or .png: the decoder chosen by content, the 32-bit
// straight-alpha output, GIF frame rules, failures, refusal from the header
// and the conversion command around them.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert_picture.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/gif.h"
#include "formats/gif_or_png.h"
#include "formats/jpeg.h"
#include "formats/png.h"
#include "icon/ico_writer.h"
#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/jpeg_builder.h"
#include "support/largest_allocation.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;  // as stored: blue, green, red, alpha
using test::BuildGif;
using test::BuildPng;
using test::GifFrameRecipe;
using test::GifRecipe;
using test::PngRecipe;
using test::RgbaPng;
using test::TempDir;

// Expected value wherever alpha is 0. The decoder drops the colour under such a pixel, so all four
// bytes have to be zero, not just the last.
constexpr Pixel kClear{0, 0, 0, 0};
// Room for anything the decoders accept, so that only their own checks of
// the size and the data speak.
constexpr PictureLimits kNoLimits{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int64_t>::max()};
// Refuses every picture: what is left of the old header probe.
constexpr PictureLimits kProbe{0, 0};

// Takes 0xRRGGBB and gives the stored order: 0x102030 becomes {0x30, 0x20, 0x10, 255}. Each cast
// keeps only the low byte of the shifted value.
Pixel Opaque(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16),
          255};
}

// Builds a fresh source on each call, so a test can decode the same bytes again, under other
// limits, without rewinding anything.
Picture Decode(const Bytes& file, const PictureLimits& limits = kIconPictureLimits) {
  MemorySource source(file);
  return DecodeGifOrPng(source, limits);
}

// Steps four bytes per pixel and checks neither the layout nor the coordinates. The caller must
// have a 32-bit picture and stay inside it.
Pixel PixelAt(const Picture& picture, int x, int y) {
  Pixel pixel{};
  std::memcpy(pixel.data(), picture.Row(y).data() + static_cast<std::size_t>(x) * 4, 4);
  return pixel;
}

// Flattens the picture row by row, top row first, so one vector comparison covers every pixel and
// their number. The layout is checked with EXPECT because ASSERT can only be used in functions
// that return void.
std::vector<Pixel> AllPixels(const Picture& picture) {
  EXPECT_EQ(picture.Layout(), PixelLayout::kBgra32);
  std::vector<Pixel> pixels;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) pixels.push_back(PixelAt(picture, x, y));
  }
  return pixels;
}

// The size a decoder refuses with when nothing is allowed.
PictureSize Probe(const std::function<Picture(ByteSource&, const PictureLimits&)>& decode, ByteSource& source) {
  // The refusal is the wanted path here. A decoder that returns a picture falls through to the
  // failure below, while an InvalidPicture is not caught and travels on to the caller.
  try {
    decode(source, kProbe);
  } catch (const PictureTooLarge& refusal) {
    return refusal.Size();
  }
  ADD_FAILURE() << "not refused";
  return {};
}

PictureSize Probe(const Bytes& file) {
  MemorySource source(file);
  return Probe(DecodeGifOrPng, source);
}

// Passes only for an InvalidPicture with exactly this message. A refusal for size is caught
// separately so that it is reported with its dimensions instead of leaving the test as a stray
// exception. The failures are not fatal, so a loop over cases carries on with the next one.
template <typename Action>
void ExpectInvalidImage(Action action) {
  try {
    action();
    ADD_FAILURE() << "no failure";
  } catch (const InvalidPicture& failure) {
    EXPECT_EQ(failure.Message(), "Invalid image");
  } catch (const PictureTooLarge& refusal) {
    ADD_FAILURE() << "refused as too large: " << refusal.Size().width << " x " << refusal.Size().height;
  }
}

// A source that counts what is taken from it.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(const Bytes& bytes) : inner_(bytes) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  std::uint64_t Position() const override { return inner_.Position(); }
  void Seek(std::uint64_t position) override { inner_.Seek(position); }
  std::size_t Read(std::span<std::uint8_t> into) override {
    // Counts the bytes delivered, not the bytes asked for, so a short read at the end adds only
    // what came. Bytes read again after a Seek are counted again, which the limits in
    // RefusalReadsTheHeaderOnly allow for.
    const std::size_t got = inner_.Read(into);
    bytes_read += got;
    return got;
  }
  std::size_t bytes_read = 0;

 private:
  MemorySource inner_;
};

// A frame at (left, top) of width × height with its indexes, top row first.
GifFrameRecipe Frame(int width, int height, std::vector<std::uint8_t> indexes = {}, int left = 0, int top = 0) {
  GifFrameRecipe frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.indexes = std::move(indexes);
  return frame;
}

// The frame is taken by value, so this can wrap a Frame() call directly and leaves a named frame
// as it was.
GifFrameRecipe WithTransparent(GifFrameRecipe frame, int index) {
  frame.transparent_index = index;
  return frame;
}

// The GIF's colour table field and table itself, rewritten after the fact:
// the encoder cannot write a table smaller than its indexes or none at all.
Bytes WithGlobalTableOf(Bytes gif, int entries) {
  // Byte 10 is the packed field of the screen descriptor. Its low three bits n stand for a table
  // of 2^(n+1) entries, so n = 1 means 4 entries. The old size must be worked out before the field
  // is rewritten below.
  const int old_entries = 1 << ((gif[10] & 7) + 1);
  // The table starts at 13, after the 6-byte signature and the 7-byte screen descriptor, and takes
  // 3 bytes per entry. This relies on the file having a global table to begin with.
  const auto table_end = gif.begin() + 13 + old_entries * 3;
  if (entries == 0) {
    gif.erase(gif.begin() + 13, table_end);
    // The mask 0x78 clears the top bit, which says that a global table is present, along with the
    // three size bits. The four bits between them stay as they were.
    gif[10] = static_cast<std::uint8_t>(gif[10] & 0x78);
  } else {
    // Finds the smallest field value whose table holds the entries: 2 entries give 0 and 4 give 1.
    // The count has to be a power of two, or the bytes kept below would not match the size the
    // field declares. It must not exceed the old count either, as the erase can only shorten the
    // table.
    int size_bits = 0;
    while ((2 << size_bits) < entries) ++size_bits;
    gif.erase(gif.begin() + 13 + entries * 3, table_end);
    gif[10] = static_cast<std::uint8_t>((gif[10] & 0xF8) | size_bits);
  }
  return gif;
}

// The 32-bit colour image of a one-image .ico, rows top first.
std::vector<Pixel> IcoPixels(const Bytes& ico, int width, int height) {
  std::vector<Pixel> pixels;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  // An icon with one image has a 6-byte directory, a 16-byte entry and a 40-byte bitmap header
  // before its pixels. A 4 × 1 icon therefore needs at least 62 + 16 = 78 bytes. The mask after
  // the pixels is not counted. A shorter file gives an empty vector, so the caller's comparison
  // fails too instead of reading past the end.
  if (ico.size() < 22 + 40 + row_bytes * static_cast<std::size_t>(height)) {
    ADD_FAILURE() << "icon too short: " << ico.size();
    return pixels;
  }
  const ByteReader header(std::span<const std::uint8_t>(ico).subspan(22, 40));
  EXPECT_EQ(header.I32(4), width);
  EXPECT_EQ(header.I32(8), height * 2) << "height counts colour image and mask";
  EXPECT_EQ(header.U16(14), 32);
  // The pixels start at 62, which is 22 + 40. With a height of 2, y = 0 reads the second stored
  // row and y = 1 the first, so the result has the same order as AllPixels.
  for (int y = 0; y < height; ++y) {
    // Stored bottom-up.
    const std::uint8_t* row = ico.data() + 62 + static_cast<std::size_t>(height - 1 - y) * row_bytes;
    for (int x = 0; x < width; ++x) {
      Pixel pixel{};
      std::memcpy(pixel.data(), row + static_cast<std::size_t>(x) * 4, 4);
      pixels.push_back(pixel);
    }
  }
  return pixels;
}

// ---------------------------------------------------------------- output

TEST(GifPng, PngPixelsBecomeStraightBgraRowsTopFirst) {
  // red, green, blue, alpha
  const Bytes png = RgbaPng(2, 2, {0xC8643280, 0x0A141EFF, 0xFFFFFF00, 0xFF000001});
  const Picture picture = Decode(png);

  EXPECT_EQ(picture.Width(), 2);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_EQ(picture.Layout(), PixelLayout::kBgra32);
  EXPECT_TRUE(picture.Palette().empty());
  // The byte list below has no room for row padding, so the row length has to be exactly 2 × 4
  // before the whole buffer is compared.
  ASSERT_EQ(picture.RowBytes(), 8u);
  const Bytes expected_bytes{
      50, 100, 200, 128, 30, 20, 10, 255,  // top row
      0,  0,   0,   0,   0,  0,  255, 1    // bottom row: clear, red at alpha 1
  };
  EXPECT_EQ(Bytes(picture.Bytes().begin(), picture.Bytes().end()), expected_bytes);
}

TEST(GifPng, PngStraightAlphaIsExactAndReachesTheIconUnchanged) {
  // red, green, blue, alpha: low alphas that a premultiplied round trip
  // would ruin, and colour under alpha 0 that must go.
  const Bytes png = RgbaPng(4, 1, {0xC8643203, 0xC8643280, 0x0A141E01, 0x7B2DEA00});
  const std::vector<Pixel> expected{{50, 100, 200, 3}, {50, 100, 200, 128}, {30, 20, 10, 1}, kClear};
  // Premultiplying shows up at once in the first pixel: red 200 at alpha 3 would shrink to 2 and
  // come back as 170.
  EXPECT_EQ(AllPixels(Decode(png)), expected);

  // The same pixels are followed along two more routes: the PNG decoder called directly and passed
  // to the icon writer, then the whole command from file to file.
  MemorySource source(png);
  EXPECT_EQ(IcoPixels(WriteIco(DecodePng(source, kIconPictureLimits)), 4, 1), expected);

  TempDir dir;
  ASSERT_EQ(ConvertPicture(dir.Write("alpha.png", png), [](const std::string&) {}), ConversionResult::kConverted);
  EXPECT_EQ(IcoPixels(test::ReadFileBytes(dir.File("alpha.ico")), 4, 1), expected);
}

TEST(GifPng, OpaquePngWithoutAlphaKeepsItsColours) {
  PngRecipe desc;
  desc.width = 3;
  desc.colour_type = test::kPngRgb;
  // Samples go in as red, green, blue, and the file carries no alpha, so each pixel has to come
  // out with alpha 255.
  desc.pixels = {255, 0, 0, 1, 2, 3, 250, 251, 252};
  EXPECT_EQ(AllPixels(Decode(BuildPng(desc))), (std::vector<Pixel>{Opaque(0xFF0000), Opaque(0x010203), Opaque(0xFAFBFC)}));
}

TEST(GifPng, SixteenBitSamplesAreRoundedAndTheirTransparentColourMatchesAllSixteenBits) {
  PngRecipe desc;
  desc.width = 3;
  desc.colour_type = test::kPngGrey;
  desc.bit_depth = 16;
  // 511 rounds to 2 (dropping the low byte would give 1); 512 is close to
  // the transparent grey but not it.
  const std::uint16_t samples[] = {511, 512, 65535};
  desc.pixels.resize(sizeof samples);
  // The samples are copied in the machine's own byte order, which is how these tests hand 16-bit
  // pixels to the builder.
  std::memcpy(desc.pixels.data(), samples, sizeof samples);
  // For grey only the first of the three values counts. Both 511 and 512 round to 2, so a
  // comparison made after rounding to 8 bits would wrongly clear the second pixel as well.
  desc.transparent_colour = std::array<std::uint16_t, 3>{511, 0, 0};
  EXPECT_EQ(AllPixels(Decode(BuildPng(desc))), (std::vector<Pixel>{kClear, Opaque(0x020202), Opaque(0xFFFFFF)}));
}

struct WidePngCase {
  std::uint8_t colour_type;
  int channels;
};

// 16-bit pictures of every 16-bit colour type, plain and interlaced, at an
// odd size: each sample rounded on its own, and nothing held beside the
// picture as large as its 16-bit samples would be.
TEST(GifPng, SixteenBitPicturesDecodeRowByRow) {
  // Neither side is a multiple of 8 (257 = 32 × 8 + 1, 131 = 16 × 8 + 3), so the interlace passes
  // end in partly filled blocks at the right and bottom edges.
  constexpr std::uint32_t kWidth = 257;
  constexpr std::uint32_t kHeight = 131;
  const std::vector<WidePngCase> cases{
      {test::kPngGrey, 1}, {test::kPngGreyAlpha, 2}, {test::kPngRgb, 3}, {test::kPngRgba, 4}};
  for (const WidePngCase& c : cases) {
    std::vector<std::uint16_t> samples;
    std::vector<Pixel> expected;
    // Rounds to the nearest 8-bit value in whole numbers: 128 gives 65407 / 65535 = 0 and 129
    // gives 65662 / 65535 = 1. The largest product, 65535 × 255, still fits in 32 bits.
    const auto round = [](std::uint32_t sample) { return static_cast<std::uint8_t>((sample * 255 + 32767) / 65535); };
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::array<std::uint32_t, 4> s{};
        for (int k = 0; k < c.channels; ++k) {
          // Column, row and channel have different multipliers, so a shifted pixel or swapped
          // channel changes the values. The mask wraps them into 16 bits; x = 1, y = 0, k = 1
          // gives 2311 + 40503 = 42814.
          s[static_cast<std::size_t>(k)] = (x * 2311 + y * 977 + static_cast<std::uint32_t>(k) * 40503) & 0xFFFF;
          samples.push_back(static_cast<std::uint16_t>(s[static_cast<std::size_t>(k)]));
        }
        const bool grey = c.channels <= 2;
        // Alpha is the second sample with two channels and the fourth with four. The other types
        // have none and count as fully opaque.
        const std::uint32_t alpha = c.channels == 2 ? s[1] : c.channels == 4 ? s[3] : 65535;
        Pixel pixel{round(grey ? s[0] : s[2]), round(grey ? s[0] : s[1]), round(s[0]), round(alpha)};
        // The test is on the rounded alpha, so a 16-bit alpha as high as 128 already makes the
        // pixel clear although the sample itself is not zero.
        if (pixel[3] == 0) pixel = kClear;
        expected.push_back(pixel);
      }
    }
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE("colour type " + std::to_string(c.colour_type) + (interlaced ? " interlaced" : " plain"));
      PngRecipe desc;
      desc.width = kWidth;
      desc.height = kHeight;
      desc.colour_type = c.colour_type;
      desc.bit_depth = 16;
      desc.interlaced = interlaced;
      desc.pixels.resize(samples.size() * 2);
      std::memcpy(desc.pixels.data(), samples.data(), desc.pixels.size());
      const Bytes png = BuildPng(desc);
      Picture picture;
      // Only the decoding runs inside the measurement. Building the file and comparing pixels
      // allocate large blocks of their own, which would spoil the figure.
      const std::size_t largest = testing::LargestAllocationDuring([&] { picture = Decode(png, kNoLimits); });
      EXPECT_EQ(AllPixels(picture), expected);
      if (testing::LargestAllocationAvailable()) {
        // The picture takes 257 × 131 × 4 = 134668 bytes, while its RGBA samples at 16 bits would
        // take 269336. A decoder that first gathered the whole picture in 16 bits would therefore
        // break this bound.
        EXPECT_LE(largest, picture.Bytes().size());
      }
    }
  }
}

TEST(GifPng, PaletteTransparencyAndLowBitDepths) {
  PngRecipe desc;
  desc.width = 4;
  desc.colour_type = test::kPngPalette;
  desc.bit_depth = 2;
  desc.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // The alpha list is shorter than the palette. Index 3 has no entry in it and has to stay opaque.
  desc.palette_alpha = {255, 0, 51};
  // Four 2-bit indexes share the byte, the leftmost pixel in the highest bits: 0, 1, 2, 3.
  desc.pixels = {0b00'01'10'11};
  EXPECT_EQ(AllPixels(Decode(BuildPng(desc))),
            (std::vector<Pixel>{Opaque(0xFF0000), kClear, Pixel{255, 0, 0, 51}, Opaque(0xFFFFFF)}));
}

TEST(GifPng, InterlacedPngGivesTheSamePixelsAsItsPlainTwin) {
  std::vector<std::uint32_t> rgba;
  // The low byte is alpha, and setting 0x40 keeps it at 64 or more. No pixel is cleared, so a
  // difference in colour between the two pictures cannot be hidden by alpha 0.
  for (std::uint32_t i = 0; i < 13 * 11; ++i) rgba.push_back(i * 0x01030507u | 0x40u);
  const Picture plain = Decode(RgbaPng(13, 11, rgba, false));
  const Picture interlaced = Decode(RgbaPng(13, 11, rgba, true));
  EXPECT_EQ(AllPixels(plain), AllPixels(interlaced));
}

TEST(GifPng, TwoHundredFiftySixSquareCoversEveryColourAndAlphaPair) {
  // Red = x, green = 255 - x, blue = x, alpha = y: every byte value against
  // every alpha, each to come out as it went in (0 under alpha 0).
  std::vector<std::uint32_t> rgba;
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) rgba.push_back(x << 24 | (255 - x) << 16 | x << 8 | y);
  }
  const Picture picture = Decode(RgbaPng(256, 256, rgba));
  ASSERT_EQ(picture.Width(), 256);
  ASSERT_EQ(picture.Height(), 256);
  ASSERT_EQ(picture.Layout(), PixelLayout::kBgra32);
  // Stops after five mismatches, since a systematic error could otherwise print up to 65536 lines.
  int mismatches = 0;
  for (int y = 0; y < 256 && mismatches < 5; ++y) {
    for (int x = 0; x < 256 && mismatches < 5; ++x) {
      const auto b = static_cast<std::uint8_t>(x);
      const auto g = static_cast<std::uint8_t>(255 - x);
      const Pixel expected = y == 0 ? kClear : Pixel{b, g, b, static_cast<std::uint8_t>(y)};
      if (PixelAt(picture, x, y) != expected) {
        ADD_FAILURE() << "colour " << x << " at alpha " << y;
        ++mismatches;
      }
    }
  }
}

// ------------------------------------------------- content, not the name

struct NamedContent {
  const char* name;
  Bytes file;
  std::vector<Pixel> expected;
};

TEST(GifPng, ContentChoosesTheDecoderWhateverTheName) {
  GifRecipe gif;
  gif.screen_width = 2;
  gif.global_colours = {0x102030, 0x405060};
  gif.frames.push_back(Frame(2, 1, {1, 0}));

  test::BmpRecipe bmp24;
  bmp24.width = 2;
  bmp24.pixels = test::Bgr24Rows(2, 1, {0x112233, 0xAABBCC});
  test::BmpRecipe bmp8;
  bmp8.width = 2;
  bmp8.bit_count = 8;
  // The entries hold blue first, so {4, 5, 6, 0} is expected below as 0x060504.
  bmp8.palette = {test::RgbQuad{1, 2, 3, 0}, test::RgbQuad{4, 5, 6, 0}};
  bmp8.clr_used = 2;
  // Two one-byte indexes, then two bytes of padding, because BMP rows are filled up to a multiple
  // of four.
  bmp8.pixels = {1, 0, 0, 0};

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
    FileSource source(path);
    EXPECT_EQ(AllPixels(DecodeGifOrPng(source, kIconPictureLimits)), c.expected);
    // Opened again so that the probe starts at the beginning of the file and not where the full
    // decoding stopped.
    FileSource probe_source(path);
    EXPECT_EQ(Probe(DecodeGifOrPng, probe_source), (PictureSize{2, 1}));
  }
}

TEST(GifPng, JpegContentBehindAPngNameKeepsTheJpegDecodersColours) {
  const Bytes jpeg = test::MakeJpeg(8, 4, test::GradientRgb(8, 4));
  MemorySource jpeg_source(jpeg);
  const Picture reference = DecodeJpeg(jpeg_source, kIconPictureLimits);
  // JPEG is lossy, so the expected colours are not written out but taken from the JPEG decoder
  // itself. The comparison below steps through this picture three bytes at a time, which is only
  // right for this layout.
  ASSERT_EQ(reference.Layout(), PixelLayout::kBgr24) << "the reference is read as blue, green, red";

  TempDir dir;
  FileSource source(dir.Write("photo.png", jpeg));
  const Picture picture = DecodeGifOrPng(source, kIconPictureLimits);
  ASSERT_EQ(picture.Width(), 8);
  ASSERT_EQ(picture.Height(), 4);
  ASSERT_EQ(picture.Layout(), PixelLayout::kBgra32);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t* expected = reference.Row(y).data() + x * 3;
      EXPECT_EQ(PixelAt(picture, x, y), (Pixel{expected[0], expected[1], expected[2], 255})) << x << "," << y;
    }
  }
}

// -------------------------------------------------------------- failures

struct BadContent {
  // Shown in the trace so that a failing entry of the table can be told from the others.
  const char* what;
  Bytes file;
  bool header_fails;  // the header alone already shows the fault
};

TEST(GifPng, UndecodableContentIsAnInvalidImage) {
  const Bytes png = RgbaPng(4, 4, std::vector<std::uint32_t>(16, 0x11223344));
  Bytes bad_png_crc = png;
  // The header data starts at 16, after the 8-byte signature and the chunk's length and type. Byte
  // 20 is thus the first byte of the height.
  bad_png_crc[20] ^= 1;  // inside IHDR: its checksum no longer matches
  // The header chunk ends at 33, and the next chunk's length and type take it to 41. The cut
  // leaves four bytes of that chunk's data.
  Bytes cut_png(png.begin(), png.begin() + 45);
  Bytes garbage_idat = png;
  // Starts at the data of the chunk after the header and spares the last 16 bytes: 4 for that
  // chunk's checksum and 12 for the end chunk. The header stays sound, so this case is refused
  // when nothing is allowed.
  for (std::size_t i = 41; i + 16 < garbage_idat.size(); ++i) garbage_idat[i] = 0x5A;

  GifRecipe gif;
  gif.global_colours = {0, 0xFFFFFF};
  gif.frames.push_back(GifFrameRecipe{});
  const Bytes good_gif = BuildGif(gif);
  // Keeps the 13 bytes of signature and screen descriptor and the 6 bytes of the two-entry colour
  // table.
  Bytes gif_no_image(good_gif.begin(), good_gif.begin() + 13 + 6);
  gif_no_image.push_back(0x3B);  // trailer straight after the screen
  // Reaches back past the trailer and the block terminator into the pixel data, so the frame's
  // header is whole but its pixels are not.
  Bytes cut_gif(good_gif.begin(), good_gif.end() - 4);

  test::BmpRecipe bmp;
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
    // With nothing allowed, a file whose header is broken still has to fail as invalid, because
    // there is no sound size to refuse it with.
    if (c.header_fails) {
      ExpectInvalidImage([&] { Decode(c.file, kProbe); });
    } else {
      // A sound header is refused before the damage is reached.
      EXPECT_THROW(Decode(c.file, kProbe), PictureTooLarge);
    }
  }
}

TEST(GifPng, PicturesTooLargeToHoldAreRefusedBeforeDecoding) {
  PngRecipe grey;
  grey.colour_type = test::kPngGrey;
  grey.bit_depth = 1;
  // A real 1 × 1 picture whose header is then given a new size, so the file stays tiny however
  // much it declares.
  const Bytes tiny = BuildPng(grey);
  GifRecipe gif;
  gif.screen_width = 65535;
  gif.screen_height = 65535;
  gif.global_colours = {0, 0xFFFFFF};
  gif.frames.push_back(GifFrameRecipe{});

  const struct {
    const char* what;
    Bytes file;
    PictureSize declared;
  } cases[] = {
      // 20000 × 30000 × 4 bytes does not fit a signed 32-bit count.
      {"PNG past 2 GiB", test::WithPngSize(tiny, 20000, 30000), {20000, 30000}},
      // 20000 × 20000 × 4 does, but no deflate stream this short can hold it.
      {"PNG data too short for its size", test::WithPngSize(tiny, 20000, 20000), {20000, 20000}},
      {"GIF past 2 GiB", BuildGif(gif), {65535, 65535}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The bound is 1 MiB. Together with the failure it shows that the size is judged before a
    // buffer for the picture is requested.
    const std::size_t largest = testing::LargestAllocationDuring([&] { ExpectInvalidImage([&] { Decode(c.file, kNoLimits); }); });
    if (testing::LargestAllocationAvailable()) {
      EXPECT_LT(largest, std::size_t{1} << 20);
    }
    // The same files give a refusal, not a failure, when nothing is allowed. The limits therefore
    // have to be checked before the decoder's own test of whether the size can be held.
    EXPECT_EQ(Probe(c.file), c.declared) << "a refusal still reports the size";
  }
}

TEST(GifPng, HugeDeclaredSizeIsRefusedBeforeAnythingPictureSizedIsAllocated) {
  PngRecipe grey;
  grey.colour_type = test::kPngGrey;
  grey.bit_depth = 1;
  GifRecipe screen;
  screen.screen_width = 16384;
  screen.screen_height = 16384;
  screen.global_colours = {0, 0xFFFFFF};
  screen.frames.push_back(GifFrameRecipe{});
  // A 1 × 1 screen grown by a frame drawn at its far corner.
  GifRecipe grown;
  grown.global_colours = {0, 0xFFFFFF};
  // The frame's far edge is at 16383 + 1 = 16384 both ways, so the size to refuse comes from the
  // frame's position and not from the 1 × 1 screen.
  grown.frames.push_back(Frame(1, 1, {1}, 16383, 16383));

  using Decoder = Picture (*)(ByteSource&, const PictureLimits&);
  const struct {
    const char* what;
    Decoder decode;
    Bytes file;
  } cases[] = {
      {"PNG", DecodePng, test::WithPngSize(BuildPng(grey), 16384, 16384)},
      {"GIF screen", DecodeGif, BuildGif(screen)},
      {"GIF grown by its first frame", DecodeGif, BuildGif(grown)},
      {"PNG by content", DecodeGifOrPng, test::WithPngSize(BuildPng(grey), 16384, 16384)},
  };
  for (const auto& c : cases) {
    // The second set allows a side of 16384, exactly what the files declare, so there the refusal
    // has to come from the other limit.
    for (const PictureLimits& limits : {kIconPictureLimits, PictureLimits{16384, 1}}) {
      SCOPED_TRACE(std::string(c.what) + ", limits " + std::to_string(limits.max_side));
      MemorySource source(c.file);
      // Empty until a refusal arrives, which keeps a decoder that returned normally apart from one
      // that refused with a wrong size.
      std::optional<PictureSize> refused;
      const std::size_t largest = testing::LargestAllocationDuring([&] {
        // The refusal is caught inside the measured call, so it does not have to pass through the
        // measuring function and the figure is still returned.
        try {
          c.decode(source, limits);
        } catch (const PictureTooLarge& refusal) {
          refused = refusal.Size();
        }
      });
      ASSERT_TRUE(refused.has_value()) << "not refused";
      EXPECT_EQ(*refused, (PictureSize{16384, 16384}));
      if (testing::LargestAllocationAvailable()) {
        // A 32-bit picture of this size would take 16384 × 16384 × 4 bytes, 1 GiB, against the 1
        // MiB allowed here.
        EXPECT_LT(largest, std::size_t{1} << 20);
      }
    }
  }
}

TEST(GifPng, RefusalReadsTheHeaderOnly) {
  PngRecipe desc;
  desc.width = 1000;
  desc.height = 800;
  const Bytes png = BuildPng(desc);
  CountingSource png_source(png);
  EXPECT_EQ(Probe(DecodeGifOrPng, png_source), (PictureSize{1000, 800}));
  EXPECT_LE(png_source.bytes_read, 8u + 33u) << "signature sniffed, then signature and IHDR";
  // The header ends at 8 + 4 + 4 + 13 + 4 = 33. Ending there shows that the bytes read to
  // recognise the format were given back before the PNG decoder started.
  EXPECT_EQ(png_source.Position(), 33u);

  GifRecipe gif;
  gif.screen_width = 400;
  gif.screen_height = 300;
  gif.global_colours = {0, 0xFFFFFF};
  // One index for each of the 400 × 300 pixels, so the frame has real data that reading too far
  // would add to the count.
  gif.frames.push_back(Frame(400, 300, std::vector<std::uint8_t>(120000, 1)));
  gif.frames.push_back(Frame(400, 300));
  const Bytes gif_file = BuildGif(gif);
  CountingSource gif_source(gif_file);
  EXPECT_EQ(Probe(DecodeGifOrPng, gif_source), (PictureSize{400, 300}));
  // Header, table, descriptor and the code size: none of the pixel data.
  EXPECT_LE(gif_source.bytes_read, 8u + 13u + 6u + 10u + 1u);
}

// ------------------------------------------------------------------ GIF

TEST(GifPng, GifTransparentIndexBecomesClearAndTheRestOpaque) {
  GifRecipe gif;
  gif.screen_width = 3;
  gif.global_colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // Index 1 is green in the table, but as the transparent index it has to lose that colour
  // altogether.
  gif.frames.push_back(WithTransparent(Frame(3, 1, {0, 1, 2}), 1));
  EXPECT_EQ(AllPixels(Decode(BuildGif(gif))), (std::vector<Pixel>{Opaque(0xFF0000), kClear, Opaque(0x0000FF)}));
}

TEST(GifPng, GifInterlacedRowsLandInPictureOrder) {
  GifRecipe gif;
  gif.screen_height = 11;
  for (std::uint32_t i = 0; i < 16; ++i) gif.global_colours.push_back(i * 0x0F0F0F);
  // The rows of 11 are stored in four passes: 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
  // Without reordering, row 1 would show the grey of row 8.
  GifFrameRecipe frame = Frame(1, 11);
  frame.interlaced = true;
  // Each row gets its own index and so its own grey, which makes a misplaced row visible by its
  // colour.
  for (std::uint8_t row = 0; row < 11; ++row) frame.indexes.push_back(row);
  gif.frames.push_back(frame);
  const Picture picture = Decode(BuildGif(gif));
  for (int y = 0; y < 11; ++y) EXPECT_EQ(PixelAt(picture, 0, y), Opaque(static_cast<std::uint32_t>(y) * 0x0F0F0F)) << y;
}

TEST(GifPng, GifFirstFrameIsDrawnAtItsOffsetOnAClearScreen) {
  GifRecipe gif;
  gif.screen_width = 4;
  gif.screen_height = 3;
  gif.global_colours = {0xFF0000, 0x00FF00};
  // The last two arguments put the 2 × 2 frame at column 1, row 1. Everything around it has to
  // stay clear and not take a colour from the table.
  gif.frames.push_back(Frame(2, 2, {0, 1, 1, 0}, 1, 1));
  const Pixel r = Opaque(0xFF0000);
  const Pixel g = Opaque(0x00FF00);
  EXPECT_EQ(AllPixels(Decode(BuildGif(gif))), (std::vector<Pixel>{kClear, kClear, kClear, kClear,  //
                                                                   kClear, r, g, kClear,            //
                                                                   kClear, g, r, kClear}));
}

TEST(GifPng, GifScreenGrowsToHoldALargerFirstFrame) {
  GifRecipe gif;
  gif.screen_width = 2;
  gif.screen_height = 2;
  gif.global_colours = {0xFF0000, 0x00FF00};
  // Three columns from column 1 end at 4, and three rows from row 0 end at 3, so the 2 × 2 screen
  // has to become 4 × 3.
  gif.frames.push_back(Frame(3, 3, std::vector<std::uint8_t>(9, 1), 1, 0));
  const Bytes file = BuildGif(gif);
  const Picture picture = Decode(file);
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(picture.Height(), 3);
  EXPECT_EQ(PixelAt(picture, 0, 0), kClear);
  // This pixel lies outside the declared screen, so it shows that the added area is drawn on and
  // not merely allocated.
  EXPECT_EQ(PixelAt(picture, 3, 2), Opaque(0x00FF00));
  // A refusal has to name the grown size, which means that the first frame's position and size are
  // read before the limits are applied.
  EXPECT_EQ(Probe(file), (PictureSize{4, 3}));
}

TEST(GifPng, AnimatedGifGivesItsFirstFrameAndNeverReadsTheOthers) {
  GifRecipe gif;
  gif.screen_width = 2;
  gif.global_colours = {0xFF0000, 0x00FF00};
  gif.frames.push_back(WithTransparent(Frame(2, 1, {0, 0}), 1));
  // The later frames would paint green over the red, so drawing any of them, or picking the wrong
  // one, changes the result.
  gif.frames.push_back(Frame(2, 1, {1, 1}));
  gif.frames.push_back(WithTransparent(Frame(2, 1, {1, 0}), 0));
  Bytes file = BuildGif(gif);
  EXPECT_EQ(AllPixels(Decode(file)), (std::vector<Pixel>{Opaque(0xFF0000), Opaque(0xFF0000)}));
  // Cutting into the later frames changes nothing.
  file.resize(file.size() - 12);
  EXPECT_EQ(AllPixels(Decode(file)), (std::vector<Pixel>{Opaque(0xFF0000), Opaque(0xFF0000)}));
}

TEST(GifPng, GifLocalColourTableWinsOverTheGlobalOne) {
  GifRecipe gif;
  gif.global_colours = {0xFF0000, 0xFF0000};
  GifFrameRecipe frame = Frame(1, 1, {1});
  // Each mistake has its own colour: the global table would give red, and the wrong local entry
  // blue.
  frame.local_colours = {0x0000FF, 0x00FF00};
  gif.frames.push_back(frame);
  EXPECT_EQ(PixelAt(Decode(BuildGif(gif)), 0, 0), Opaque(0x00FF00));
}

TEST(GifPng, GifIndexPastItsColourTableIsClear) {
  GifRecipe gif;
  gif.screen_width = 4;
  gif.global_colours = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  gif.frames.push_back(Frame(4, 1, {0, 1, 2, 3}));
  // The file is encoded with four colours and then loses two, so its pixel data still contains
  // indexes 2 and 3, which no longer have an entry.
  const Bytes two_entries = WithGlobalTableOf(BuildGif(gif), 2);
  EXPECT_EQ(AllPixels(Decode(two_entries)), (std::vector<Pixel>{Opaque(0x112233), Opaque(0x445566), kClear, kClear}));
}

TEST(GifPng, Gif87aIsAcceptedToo) {
  GifRecipe gif;
  gif.global_colours = {0x123456, 0};
  gif.frames.push_back(GifFrameRecipe{});
  Bytes file = BuildGif(gif);
  // Turns the signature GIF89a into GIF87a and leaves the rest of the file alone.
  file[4] = '7';
  EXPECT_EQ(PixelAt(Decode(file), 0, 0), Opaque(0x123456));
}

// ------------------------------------------------- the conversion command

class GifPngConversion : public ::testing::Test {
 protected:
  ConversionResult Convert(const std::string& path) {
    // Keeps the status texts in the order they arrive. Exceptions from the command are not caught
    // here, so tests can check them around this call.
    return ConvertPicture(path, [this](const std::string& text) { status.push_back(text); });
  }

  TempDir dir;
  // Grows with every Convert in a test, so a comparison with the whole list has to come before the
  // next conversion. Each test starts with an empty list, as it gets its own fixture object.
  std::vector<std::string> status;
};

TEST_F(GifPngConversion, OversizedPictureIsRefusedFromItsHeaderWithoutDecoding) {
  PngRecipe desc;
  desc.width = 1000;
  desc.height = 800;
  Bytes png = BuildPng(desc);
  // Garbage from the first IDAT on: decoding it would fail, not refuse.
  for (std::size_t i = 41; i < png.size(); ++i) png[i] = 0xA5;
  // Confirms that the pixel data really is unusable. The refusal below can then only come from a
  // check made before decoding.
  ExpectInvalidImage([&] { Decode(png, kNoLimits); });
  EXPECT_EQ(Convert(dir.Write("big.png", png)), ConversionResult::kRefused);
  EXPECT_EQ(status, std::vector<std::string>{std::string(kRefusalText)});

  GifRecipe gif;
  gif.screen_width = 200;
  gif.screen_height = 10;
  gif.global_colours = {0, 0xFFFFFF};
  // The frame ends at column 100 + 157 = 257, one past the 256 allowed, although the screen itself
  // is only 200 wide.
  gif.frames.push_back(Frame(157, 1, {}, 100));
  EXPECT_EQ(Convert(dir.Write("grown.gif", BuildGif(gif))), ConversionResult::kRefused)
      << "a first frame past the screen grows it beyond 256";
}

TEST_F(GifPngConversion, WrittenIconKeepsTheSourceColoursAndAlphaExactly) {
  // red, green, blue, alpha; left to right, top to bottom
  const std::vector<std::uint32_t> rgba = {0xC8643280, 0x0A141EFF, 0xFFFFFF00, 0x336699FF};
  // PNG content under a .gif name, so the command too has to go by content. The icon is expected
  // beside it, with the extension replaced.
  const std::string picture = dir.Write("cat.gif", RgbaPng(2, 2, rgba));
  ASSERT_EQ(Convert(picture), ConversionResult::kConverted);
  EXPECT_EQ(IcoPixels(test::ReadFileBytes(dir.File("cat.ico")), 2, 2),
            (std::vector<Pixel>{{50, 100, 200, 128}, Opaque(0x0A141E), kClear, Opaque(0x336699)}));
}

TEST_F(GifPngConversion, DamagedGifOrPngFailsWithInvalidImage) {
  const std::string text = dir.Write("notes.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  ExpectInvalidImage([&] { Convert(text); });
  ExpectInvalidImage([&] { Convert(dir.Write("empty.gif", {})); });
  // Failures reach the caller as exceptions only. No status text may be sent on the way.
  EXPECT_TRUE(status.empty());
}

TEST_F(GifPngConversion, AMissingFileCannotBeOpened) {
  try {
    Convert(dir.File("absent.png"));
    FAIL() << "no failure";
  } catch (const OpenFailure& failure) {
    // A search limited to position 0 gives 0 only if the message starts with this text. What
    // follows the prefix is left unchecked.
    EXPECT_EQ(failure.Message().rfind("Cannot open file \"" + dir.File("absent.png") + "\". ", 0), 0u);
  }
  EXPECT_TRUE(status.empty());
}

}  // namespace
}  // namespace mefa
