// JPEG pictures: the pictures decoding yields, damaged and decorated data,
// where decoding reads from, and the conversion command on .jpg files.
// Files come from libjpeg's compression side, or are written by hand where
// a fault must be exact.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert_picture.h"
#include "core/byte_source.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/jpeg.h"
#include "support/jpeg_builder.h"
#include "support/temp_dir.h"
#include "support/system_texts.h"

namespace mefa {
namespace {

using test::GradientRgb;
using test::JpegCoding;
using test::MakeJpeg;
using test::SolidSamples;

using Bytes = std::vector<std::uint8_t>;

// Large enough for every picture made here.
constexpr PictureLimits kAmpleLimits{4096, 4096 * 4096};

// Tests a decoder that takes a byte source and size limits and returns a finished picture, then
// the command that turns such a file into an icon. Decode is the usual path, from bytes in memory
// under generous limits. PixelAt reads 24-bit and indexed rows as plain colours, so Distance and
// the LargestDifference functions can compare pictures with each other or with the encoder's
// samples, exactly where the coefficients are the same and with a tolerance where loss is
// expected. The JpegConversion fixture works on real files in a temporary directory: a refusal
// shows as a result and a status text, a failure as an exception.
struct Colour {
  int red;
  int green;
  int blue;
};

// The source is gone on return while callers go on reading rows, so the Picture has to keep its
// pixels itself. A refusal or a failure passes through as an exception and fails the calling test.
Picture Decode(const Bytes& jpeg) {
  MemorySource source(jpeg);
  return DecodeJpeg(source, kAmpleLimits);
}

// The colour shown at (x, y), through the palette for indexed pictures.
Colour PixelAt(const Picture& picture, int x, int y) {
  const auto row = picture.Row(y);
  if (picture.Layout() == PixelLayout::kIndexed8) {
    // at() throws for an index past the end of the palette, so such a pixel fails the test instead
    // of yielding a random colour.
    const PaletteEntry& entry = picture.Palette().at(row[static_cast<std::size_t>(x)]);
    return {entry.red, entry.green, entry.blue};
  }
  const std::size_t at = static_cast<std::size_t>(x) * 3;
  return {row[at + 2], row[at + 1], row[at]};
}

// The worst channel decides: {128, 120, 0} against {128, 128, 3} gives 8. Tests that ask for 0
// thereby ask for identical colours.
int Distance(const Colour& a, const Colour& b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// The largest channel difference between two pictures of the same size.
int LargestDifference(const Picture& a, const Picture& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  int largest = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) largest = std::max(largest, Distance(PixelAt(a, x, y), PixelAt(b, x, y)));
  }
  return largest;
}

int LargestDifferenceFromSource(const Picture& picture, const Bytes& rgb) {
  int largest = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      // rgb is packed as it went into the encoder, so its rows are width × 3 bytes with no
      // padding: at width 17, pixel (2, 1) starts at (17 + 2) × 3 = 57. The Picture's own rows are
      // 52 bytes apart.
      const std::size_t at =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width()) + static_cast<std::size_t>(x)) * 3;
      largest = std::max(largest, Distance(PixelAt(picture, x, y), Colour{rgb[at], rgb[at + 1], rgb[at + 2]}));
    }
  }
  return largest;
}

// ---------------------------------------------------------------- shapes

struct ShapeCase {
  int width;
  int height;
  // Width × 3 rounded up to a multiple of 4: width 1 gives 3 and so 4, width 3 gives 9 and so 12,
  // while 256 gives 768 as it is.
  std::size_t row_bytes;
};

TEST(JpegDecoding, ColourFilesGive24BitPicturesWithPaddedRows) {
  const ShapeCase cases[] = {{1, 1, 4}, {3, 2, 12}, {300, 1, 900}, {17, 9, 52}, {256, 256, 768}};
  for (const ShapeCase& shape : cases) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    const Bytes rgb = GradientRgb(shape.width, shape.height);
    const Picture picture = Decode(MakeJpeg(shape.width, shape.height, rgb, {.quality = 100, .subsample = false}));
    ASSERT_FALSE(picture.Empty());
    EXPECT_EQ(picture.Width(), shape.width);
    EXPECT_EQ(picture.Height(), shape.height);
    EXPECT_EQ(picture.Layout(), PixelLayout::kBgr24);
    EXPECT_TRUE(picture.Palette().empty());
    EXPECT_EQ(picture.RowBytes(), shape.row_bytes);
    EXPECT_EQ(picture.Bytes().size(), shape.row_bytes * static_cast<std::size_t>(shape.height));
    // Decoding writes no byte after a row's last pixel.
    for (int y = 0; y < shape.height; ++y) {
      const auto row = picture.Row(y);
      // Covers the padding alone: three bytes for width 3, from 9 to 11, and none for width 300,
      // where the pixels fill the row.
      for (std::size_t i = static_cast<std::size_t>(shape.width) * 3; i < row.size(); ++i) EXPECT_EQ(row[i], 0);
    }
    EXPECT_LE(LargestDifferenceFromSource(picture, rgb), 6);
  }
}

TEST(JpegDecoding, RowsRunFromTheTopAndPixelsAreBlueGreenRed) {
  // Top half red, bottom half blue, on whole 8-row blocks so the halves stay clean.
  Bytes rgb;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool top = y < 8;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(top ? 255 : 0), 0, static_cast<std::uint8_t>(top ? 0 : 255)});
    }
  }
  const Picture picture = Decode(MakeJpeg(8, 16, rgb, {.quality = 100, .subsample = false}));
  // Row counts from the top, so row 0 must come from the red half and row 15 from the blue one.
  // Red reads as 0, 0, 255 in memory.
  const auto top_row = picture.Row(0);
  EXPECT_LE(top_row[0], 3);
  EXPECT_LE(top_row[1], 3);
  EXPECT_GE(top_row[2], 252);
  const auto bottom_row = picture.Row(15);
  EXPECT_GE(bottom_row[0], 252);
  EXPECT_LE(bottom_row[2], 3);
}

// ---------------------------------------------------------------- grey

int ExpectedGreyLevel(int entry) { return (255 * entry + 117) / 235; }

// One sample a pixel. A flat picture at quality 100 comes back with the grey it was given, so the
// dithering test knows which value the quantiser starts from.
Bytes GreyJpeg(int width, int height, std::uint8_t grey) {
  return MakeJpeg(width, height, SolidSamples(width, height, {grey}), {.coding = JpegCoding::kGrey, .quality = 100});
}

TEST(JpegDecoding, GreyFilesGiveIndexedPicturesOver236Greys) {
  const Picture picture = Decode(GreyJpeg(16, 16, 128));
  EXPECT_EQ(picture.Layout(), PixelLayout::kIndexed8);
  EXPECT_EQ(picture.RowBytes(), 16u);
  ASSERT_EQ(picture.Palette().size(), 236u);
  for (int j = 0; j < 236; ++j) {
    const PaletteEntry& entry = picture.Palette()[static_cast<std::size_t>(j)];
    // The levels are 255 × entry / 235 rounded to the nearest, with 117 as half the divisor: entry
    // 118 gives (30090 + 117) / 235 = 128, and entry 0 gives 0.
    EXPECT_EQ(entry.red, ExpectedGreyLevel(j)) << j;
    EXPECT_EQ(entry.green, entry.red);
    EXPECT_EQ(entry.blue, entry.red);
  }
  // Greys that fall between two levels of the palette.
  std::set<int> levels;
  for (const PaletteEntry& entry : picture.Palette()) levels.insert(entry.red);
  // These 20 greys are what 236 distinct levels leave out of 256. They are the greys that
  // dithering has to mix, as 6 is mixed from 5 and 7 further down.
  for (int missing : {6, 19, 32, 45, 57, 70, 83, 96, 108, 121, 134, 147, 159, 172, 185, 198, 210, 223, 236, 249}) {
    EXPECT_EQ(levels.count(missing), 0u) << missing;
  }
}

TEST(JpegDecoding, GreyIsDitheredBetweenTheNearestLevels) {
  // The library's quantiser maps a decoded 128 to entry 117 (grey 127) until
  // its dithering error has built up: the whole first row is 117, the rows
  // below are entry 118 (grey 128) but for a few 117s where the error spills.
  const Picture grey128 = Decode(GreyJpeg(32, 16, 128));
  for (std::uint8_t index : grey128.Row(0).first(32)) EXPECT_EQ(index, 117);
  int entry118 = 0;
  for (int y = 1; y < 16; ++y) {
    for (std::uint8_t index : grey128.Row(y).first(32)) {
      EXPECT_TRUE(index == 117 || index == 118) << int{index};
      entry118 += index == 118;
    }
  }
  // 432 of the 480 pixels below the first row, so the test does not fix where the remaining 117s
  // fall.
  EXPECT_GE(entry118, 15 * 32 * 9 / 10);

  // 6 lies between levels 5 (entry 5) and 7 (entry 6).
  const Picture grey6 = Decode(GreyJpeg(32, 16, 6));
  std::set<int> used;
  for (int y = 0; y < 16; ++y) {
    for (std::uint8_t index : grey6.Row(y).first(32)) used.insert(index);
  }
  // Both neighbours must occur and nothing else, which rules out plain rounding to one level as
  // well as an error that drifts to a third.
  EXPECT_EQ(used, (std::set<int>{5, 6}));
}

TEST(JpegDecoding, NoPixelRefersBeyondThePalette) {
  // Every grey from black to white, so that every palette entry is in play.
  Bytes ramp;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 256; ++x) ramp.push_back(static_cast<std::uint8_t>(x));
  }
  const Picture grey = Decode(MakeJpeg(256, 24, ramp, {.coding = JpegCoding::kGrey, .quality = 90}));
  ASSERT_EQ(grey.Layout(), PixelLayout::kIndexed8);
  std::set<int> used;
  for (int y = 0; y < 24; ++y) {
    for (std::uint8_t index : grey.Row(y).first(256)) {
      EXPECT_LT(index, grey.Palette().size());
      used.insert(index);
    }
  }
  // Without this the bound above could pass on a narrow range of greys. Index 235 is the last of
  // the 236 entries, so reaching it tests the bound at its edge.
  EXPECT_TRUE(used.count(0) == 1 && used.count(235) == 1) << "black and white both reached";
}

// ---------------------------------------------------------------- codings

TEST(JpegDecoding, ProgressiveFilesDecodeAsTheirBaselineTwins) {
  const Bytes rgb = GradientRgb(48, 40);
  const Bytes baseline = MakeJpeg(48, 40, rgb, {.quality = 90});
  const Bytes progressive = MakeJpeg(48, 40, rgb, {.quality = 90, .progressive = true});
  // 0xC2 marks a progressive frame. If the encoder ignored the option, both files would be
  // baseline and the comparison below would prove nothing.
  ASSERT_GE(test::FindMarker(progressive, 0xC2), 0) << "a progressive frame";
  EXPECT_EQ(LargestDifference(Decode(progressive), Decode(baseline)), 0);
}

TEST(JpegDecoding, EntropyAndColourCodingsGiveTheSameColours) {
  const Bytes rgb = GradientRgb(40, 24);
  const Picture ycbcr = Decode(MakeJpeg(40, 24, rgb, {.quality = 95, .subsample = false}));
  // Arithmetic coding carries the same coefficients; this library decodes it.
  EXPECT_EQ(LargestDifference(Decode(MakeJpeg(40, 24, rgb, {.quality = 95, .arithmetic = true, .subsample = false})), ycbcr), 0);
  // Restart markers interrupt the entropy-coded data and reset its prediction, but the
  // coefficients stay the same, so the pixels must match exactly.
  EXPECT_EQ(LargestDifference(Decode(MakeJpeg(40, 24, rgb, {.quality = 95, .subsample = false, .restart_rows = 1})), ycbcr), 0);
  const Picture rgb_coded = Decode(MakeJpeg(40, 24, rgb, {.coding = JpegCoding::kRgb, .quality = 95}));
  EXPECT_EQ(rgb_coded.Layout(), PixelLayout::kBgr24);
  // Quantising red, green and blue directly rounds differently from quantising luma and chroma, so
  // this comparison needs a tolerance.
  EXPECT_LE(LargestDifference(rgb_coded, ycbcr), 8);
  EXPECT_LE(LargestDifferenceFromSource(rgb_coded, rgb), 8);
}

TEST(JpegDecoding, FourComponentFilesAreConvertedToRedGreenBlue) {
  // Four 8 × 8 patches of ink: none, cyan, black, magenta and yellow.
  const std::vector<std::vector<std::uint8_t>> inks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 255, 255, 0}};
  // The colour left when each ink takes away its own channel and black takes away all three: full
  // cyan alone gives {0, 255, 255}. The same list serves the three codings, because the same ink
  // samples go into each.
  const std::vector<Colour> expected = {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {255, 0, 0}};
  Bytes samples;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto& ink = inks[static_cast<std::size_t>(x / 8)];
      samples.insert(samples.end(), ink.begin(), ink.end());
    }
  }
  for (JpegCoding coding : {JpegCoding::kCmyk, JpegCoding::kAdobeCmyk, JpegCoding::kYcck}) {
    SCOPED_TRACE(static_cast<int>(coding));
    const Picture picture = Decode(MakeJpeg(32, 8, samples, {.coding = coding, .quality = 100, .subsample = false}));
    EXPECT_EQ(picture.Layout(), PixelLayout::kBgr24);
    for (std::size_t patch = 0; patch < 4; ++patch) {
      EXPECT_LE(Distance(PixelAt(picture, static_cast<int>(patch) * 8 + 4, 4), expected[patch]), 4) << "patch " << patch;
    }
  }
}

// ---------------------------------------------------------------- damaged and decorated data

TEST(JpegDecoding, DataCutShortDecodesWithMidGreyBelow) {
  const Bytes jpeg = MakeJpeg(64, 64, SolidSamples(64, 64, {255, 0, 0}), {.quality = 90});
  const long scan = test::FindMarker(jpeg, 0xDA);
  ASSERT_GT(scan, 0);
  // The header of the scan plus a few bytes of its data.
  const Bytes cut(jpeg.begin(), jpeg.begin() + scan + 14 + 8);
  const Picture picture = Decode(cut);
  ASSERT_EQ(picture.Width(), 64);
  EXPECT_LE(Distance(PixelAt(picture, 0, 0), {255, 0, 0}), 16);
  // Missing blocks are decoded from zero coefficients, which stand for the middle of the sample
  // range, so the last row must be exactly 128 and not merely close.
  for (int x = 0; x < 64; ++x) EXPECT_LE(Distance(PixelAt(picture, x, 63), {128, 128, 128}), 0) << x;
}

TEST(JpegDecoding, ProgressiveDataCutBeforeItsLastScanLosesOnlyDetail) {
  const Bytes rgb = GradientRgb(48, 40);
  const Bytes jpeg = MakeJpeg(48, 40, rgb, {.quality = 90, .progressive = true});
  // Up to the last scan's marker: every coarse scan is there.
  long last_scan = -1;
  // Walks from scan to scan. FindMarker counts from the start of its argument, here a copy that
  // begins 2 bytes after the current marker, so at + 2 + next is the position in jpeg: 200 and
  // then 30 give 232. A negative result ends the walk and leaves last_scan on the final scan.
  for (long at = test::FindMarker(jpeg, 0xDA); at >= 0;) {
    last_scan = at;
    const Bytes rest(jpeg.begin() + at + 2, jpeg.end());
    const long next = test::FindMarker(rest, 0xDA);
    at = next < 0 ? -1 : at + 2 + next;
  }
  ASSERT_GT(last_scan, 0);
  const Picture cut = Decode(Bytes(jpeg.begin(), jpeg.begin() + last_scan));
  const Picture whole = Decode(jpeg);
  // Makes sure the cut removed real detail; the bound that follows then says how much may be lost.
  EXPECT_GT(LargestDifference(cut, whole), 0);
  EXPECT_LE(LargestDifferenceFromSource(cut, rgb), 24);
}

// Compares the stored bytes, padding included, and gives false when the lengths differ. It does
// not look at width, height or layout, so a test that cares about these must check them
// separately.
bool SameBytes(const Picture& a, const Picture& b) {
  return std::ranges::equal(a.Bytes(), b.Bytes());
}

TEST(JpegDecoding, MetadataAndBytesAfterTheEndAreIgnored) {
  const Bytes jpeg = MakeJpeg(24, 16, GradientRgb(24, 16));
  const Picture plain = Decode(jpeg);

  // An Exif block whose orientation tag says "rotate 90°", and a comment.
  const Bytes exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,
                      1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  const Bytes comment = {0xFF, 0xFE, 0x00, 0x06, 'h', 'i', '!', '!'};
  // The start marker takes the first two bytes and must stay in front, so the extra blocks are put
  // in right after it.
  Bytes tagged(jpeg.begin(), jpeg.begin() + 2);
  tagged.insert(tagged.end(), exif.begin(), exif.end());
  tagged.insert(tagged.end(), comment.begin(), comment.end());
  tagged.insert(tagged.end(), jpeg.begin() + 2, jpeg.end());
  const Picture from_tagged = Decode(tagged);
  // Turning the picture by the orientation tag would make it 16 wide.
  EXPECT_EQ(from_tagged.Width(), 24);
  EXPECT_TRUE(SameBytes(from_tagged, plain));

  Bytes padded = jpeg;
  for (int i = 0; i < 5000; ++i) padded.push_back(static_cast<std::uint8_t>(i * 37));
  EXPECT_TRUE(SameBytes(Decode(padded), plain));
}

// ---------------------------------------------------------------- sources

TEST(JpegDecoding, DecodesFromTheSourcesPosition) {
  Bytes bytes = {'j', 'u', 'n', 'k'};
  const Bytes jpeg = MakeJpeg(5, 3, GradientRgb(5, 3));
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  MemorySource source(bytes);
  // Puts the source on the first byte of the JPEG data. Decoding must start here and not at byte
  // 0, where it would meet the junk.
  source.Seek(4);
  const Picture picture = DecodeJpeg(source, kAmpleLimits);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 3);
}

TEST(JpegDecoding, DecodesFromAFileAsFromMemory) {
  const test::TempDir dir;
  const Bytes jpeg = MakeJpeg(40, 24, GradientRgb(40, 24));
  FileSource file(dir.Write("photo.jpg", jpeg));
  EXPECT_TRUE(SameBytes(DecodeJpeg(file, kAmpleLimits), Decode(jpeg)));
}

// Announces more bytes than it delivers, as a file that shrinks while read.
class ShortSource final : public ByteSource {
 public:
  // bytes_ must stay declared before inner_: members are constructed in that order, and inner_ is
  // built from bytes_ once the parameter has been moved into it.
  explicit ShortSource(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size() + 100; }
  std::uint64_t Position() const override { return inner_.Position(); }
  // Size promises 100 bytes that do not exist, so a seek to the announced end is held at the real
  // one: with 4 bytes, Seek(104) goes to 4 and the next read finds nothing.
  void Seek(std::uint64_t position) override { inner_.Seek(std::min<std::uint64_t>(position, bytes_.size())); }
  std::size_t Read(std::span<std::uint8_t> into) override { return inner_.Read(into); }

 private:
  Bytes bytes_;
  MemorySource inner_{bytes_};
};

TEST(JpegDecoding, SourcesThatFallShortFailWithReadErrorEvenWhenRefusing) {
  // A good header, and a bad one: the short source wins in both, whether
  // the limits would refuse the picture or not.
  for (const Bytes& bytes : {MakeJpeg(8, 8, GradientRgb(8, 8)), Bytes{'P', 'K', 3, 4}}) {
    // Limits of 0 leave no room for any picture, so the good header would end in a refusal if the
    // size were judged first. With the bad header this makes four cases, and the read failure must
    // win in each.
    for (const PictureLimits& limits : {kAmpleLimits, PictureLimits{0, 0}}) {
      ShortSource source(bytes);
      try {
        (void)DecodeJpeg(source, limits);
        ADD_FAILURE() << "no failure";
      } catch (const ReadFailure& failure) {
        EXPECT_EQ(failure.Message(), kStreamReadError);
      }
    }
  }
}

// ---------------------------------------------------------------- the conversion command

class JpegConversion : public ::testing::Test {
 protected:
  // Runs the command and gathers its status texts in order. The callback writes to the fixture,
  // which is new for each test, so status starts empty.
  ConversionResult Convert(const std::string& path) {
    return ConvertPicture(path, [this](const std::string& text) { status.push_back(text); });
  }

  test::TempDir dir;
  std::vector<std::string> status;
};

TEST_F(JpegConversion, ConvertsAColourPictureToAnIconOfItsSize) {
  const std::string path = dir.Write("photo.jpg", MakeJpeg(48, 40, GradientRgb(48, 40)));
  EXPECT_EQ(Convert(path), ConversionResult::kConverted);
  const Bytes icon = test::ReadFileBytes(dir.File("photo.ico"));
  // An icon opens with a 6-byte header and a 16-byte entry, 22 bytes in all, followed here by at
  // least a 40-byte bitmap header. Bytes 6 and 7, the entry's width and height, are read below.
  ASSERT_GE(icon.size(), 22u + 40u);
  EXPECT_EQ(icon[6], 48);
  EXPECT_EQ(icon[7], 40);
}

TEST_F(JpegConversion, RefusesLargePicturesFromTheHeader) {
  // Only the header is real: the pixels are never looked at.
  Bytes jpeg = MakeJpeg(257, 8, GradientRgb(257, 8));
  const long scan = test::FindMarker(jpeg, 0xDA);
  // Cuts right after the scan header, so no pixel data is left. A width of 257 is one more than an
  // icon entry's single byte can express, where 0 stands for 256.
  jpeg.resize(static_cast<std::size_t>(scan) + 14);
  EXPECT_EQ(Convert(dir.Write("wide.jpg", jpeg)), ConversionResult::kRefused);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], kRefusalText);
  // A refusal must not leave an icon behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("wide.ico")));
}

TEST_F(JpegConversion, FailuresLeaveTheCommandWithTheirText) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"png.jpg", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "JPEG error #53"},
      {"empty.jpg", {}, "JPEG error #42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The result is not looked at because the command must throw here. An exception of another
      // type is not caught below and fails the test too.
      Convert(dir.Write(c.name, c.bytes));
      ADD_FAILURE() << "no failure";
    } catch (const JpegFailure& failure) {
      EXPECT_EQ(failure.Message(), c.message);
    }
  }
  // These failures reach the caller as exceptions alone; the status callback must not have been
  // called for either file.
  EXPECT_TRUE(status.empty());
}

TEST_F(JpegConversion, MissingFileFailsToOpen) {
  const std::string path = dir.File("absent.jpg");
  try {
    Convert(path);
    ADD_FAILURE() << "no failure";
  } catch (const OpenFailure& failure) {
    // The last part is the system's own wording for a missing file, so it is fetched instead of
    // being written out here.
    EXPECT_EQ(failure.Message(), "Cannot open file \"" + path + "\". " + test::FileNotFoundText());
  }
  EXPECT_TRUE(status.empty());
}

}  // namespace
}  // namespace mefa
