// JPEG pictures: the bitmap decoding yields, the settings, the two phases
// and the failures, over files made by libjpeg's compression side or
// written by hand where a fault must be exact.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"
#include "imaging/errors.h"
#include "imaging/jpeg_image.h"
#include "imaging/streams.h"
#include "support/jpeg_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using test::GradientRgb;
using test::JpegCoding;
using test::JpegOptions;
using test::MakeJpeg;
using test::SolidSamples;

using Bytes = std::vector<std::uint8_t>;

// Tests a picture object that takes in JPEG bytes at one step and turns them into pixels at a
// later one. Decode is the usual path: settings go onto a fresh picture, a stream supplies the
// bytes, and assigning the picture to a bitmap yields the pixels. PixelAt reads 24-bit and 8-bit
// stores as plain colours, which Distance and the two LargestDifference functions compare with
// another bitmap or with the encoder's samples. JPEG is lossy, so source comparisons carry a
// tolerance, while files with the same coefficients must agree exactly. Tests of phases and
// streams drive the picture directly, because there the order of calls matters.
struct Colour {
  int red;
  int green;
  int blue;
};

// Settings go in before the load, so they are in force for both the size and the pixels. The
// picture and the stream are gone when this returns, so callers depend on the bitmap holding on to
// its pixel store.
TBitmap Decode(const Bytes& jpeg, const std::function<void(TJPEGImage&)>& configure = {}) {
  TJPEGImage picture;
  if (configure) configure(picture);
  TBytesStream stream(jpeg);
  picture.LoadFromStream(stream);
  TBitmap bitmap;
  bitmap.Assign(picture);
  return bitmap;
}

// The colour shown at (x, y), counted from the top, through the colour
// table for 8-bit pictures.
Colour PixelAt(const TBitmap& bitmap, int x, int y) {
  const PixelStore& store = *bitmap.Handle();
  const auto row = store.RowFromTop(y);
  if (store.BitCount() == 8) {
    // An 8-bit pixel is an index. at() throws for one past the end of the table, so a bad index
    // fails the test instead of reading stray memory.
    const RgbQuad& entry = store.colour_table.at(row[static_cast<std::size_t>(x)]);
    return {entry.red, entry.green, entry.blue};
  }
  // Three bytes a pixel, stored blue, green, red: pixel 2 starts at byte 6 and has its red in byte
  // 8.
  const std::size_t at = static_cast<std::size_t>(x) * 3;
  return {row[at + 2], row[at + 1], row[at]};
}

// Takes the worst channel, not a sum: {250, 3, 0} against {255, 0, 0} gives 5. A result of 0 means
// identical colours, which the exact comparisons rely on.
int Distance(const Colour& a, const Colour& b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// The largest channel difference between two pictures of the same size.
int LargestDifference(const TBitmap& a, const TBitmap& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  int largest = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) largest = std::max(largest, Distance(PixelAt(a, x, y), PixelAt(b, x, y)));
  }
  return largest;
}

int LargestDifferenceFromSource(const TBitmap& bitmap, const Bytes& rgb) {
  int largest = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      // The source samples are packed without padding, so the offset comes from the width and not
      // from RowLength. In a picture 17 wide the second row starts at byte 51 here, while a stored
      // row takes 52 bytes.
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.Width()) + static_cast<std::size_t>(x)) * 3;
      largest = std::max(largest, Distance(PixelAt(bitmap, x, y), Colour{rgb[at], rgb[at + 1], rgb[at + 2]}));
    }
  }
  return largest;
}

// ---------------------------------------------------------------- shapes

struct ShapeCase {
  int width;
  int height;
  // Width × 3 rounded up to a multiple of 4, as DIB rows are: width 17 gives 51 and so 52, while
  // 300 gives 900 and needs no padding.
  std::size_t row_length;
};

TEST(JpegImage, ColourFilesGiveBottomUp24BitDibsWithPaddedRows) {
  const ShapeCase cases[] = {{1, 1, 4}, {3, 2, 12}, {300, 1, 900}, {17, 9, 52}, {256, 256, 768}};
  for (const ShapeCase& shape : cases) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    const Bytes rgb = GradientRgb(shape.width, shape.height);
    const TBitmap bitmap = Decode(MakeJpeg(shape.width, shape.height, rgb, {.quality = 100, .subsample = false}));
    ASSERT_FALSE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), shape.width);
    EXPECT_EQ(bitmap.Height(), shape.height);
    EXPECT_EQ(bitmap.HandleType(), THandleType::bmDIB);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.AlphaFormat(), TAlphaFormat::afIgnored);
    const PixelStore& store = *bitmap.Handle();
    // In a DIB a positive biHeight means that the first row in memory is the bottom one; a
    // negative height would mean top-down.
    EXPECT_GT(store.header.biHeight, 0) << "stored bottom-up";
    EXPECT_TRUE(store.colour_table.empty());
    EXPECT_EQ(store.RowLength(), shape.row_length);
    EXPECT_EQ(store.bits.size(), shape.row_length * static_cast<std::size_t>(shape.height));
    // Decoding writes no byte after a row's last pixel.
    for (int y = 0; y < shape.height; ++y) {
      const auto row = store.RowFromTop(y);
      // Starts at the first byte past the pixels: byte 51 of 52 for width 17. Widths 300 and 256
      // fill their rows, so the loop has nothing to check there.
      for (std::size_t i = static_cast<std::size_t>(shape.width) * 3; i < row.size(); ++i) EXPECT_EQ(row[i], 0);
    }
    EXPECT_LE(LargestDifferenceFromSource(bitmap, rgb), 6);
  }
}

TEST(JpegImage, RowsRunFromTheTopAndPixelsAreBlueGreenRed) {
  // Top half red, bottom half blue, on whole 8-row blocks so the halves stay clean.
  Bytes rgb;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool top = y < 8;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(top ? 255 : 0), 0, static_cast<std::uint8_t>(top ? 0 : 255)});
    }
  }
  const TBitmap bitmap = Decode(MakeJpeg(8, 16, rgb, {.quality = 100, .subsample = false}));
  const PixelStore& store = *bitmap.Handle();
  // The top picture row is the last row in memory.
  const std::uint8_t* top_row = store.bits.data() + store.RowLength() * 15;
  // The address is worked out by hand, 24 × 15 = 360 bytes in, so the memory order is checked
  // without leaning on RowFromTop. Pure red reads as 0, 0, 255.
  EXPECT_LE(top_row[0], 3);
  EXPECT_LE(top_row[1], 3);
  EXPECT_GE(top_row[2], 252);
  EXPECT_LE(Distance(PixelAt(bitmap, 4, 15), {0, 0, 255}), 3);
}

// ---------------------------------------------------------------- grey

int ExpectedGreyLevel(int entry) { return (255 * entry + 117) / 235; }

TEST(JpegImage, GreyFilesGive8BitPicturesOver236Greys) {
  const TBitmap bitmap = Decode(MakeJpeg(16, 16, SolidSamples(16, 16, {128}), {.coding = JpegCoding::kGrey, .quality = 100}));
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  const PixelStore& store = *bitmap.Handle();
  ASSERT_EQ(store.colour_table.size(), 236u);
  EXPECT_EQ(store.header.biClrUsed, 236u);
  for (int j = 0; j < 236; ++j) {
    const RgbQuad& entry = store.colour_table[static_cast<std::size_t>(j)];
    // The 236 levels run evenly from 0 to 255, rounded to the nearest, since 117 is half of 235
    // rounded down: entry 117 gives (29835 + 117) / 235 = 127, and entry 235 gives 255.
    EXPECT_EQ(entry.red, ExpectedGreyLevel(j)) << j;
    EXPECT_EQ(entry.green, entry.red);
    EXPECT_EQ(entry.blue, entry.red);
  }
  // Greys that fall between two levels of the table.
  std::set<int> levels;
  // 236 distinct levels leave 20 of the 256 greys without an entry, and the list below names them.
  // Grey 6 is one: entry 5 gives (1275 + 117) / 235 = 5 and entry 6 gives (1530 + 117) / 235 = 7.
  for (const RgbQuad& entry : store.colour_table) levels.insert(entry.red);
  for (int missing : {6, 19, 32, 45, 57, 70, 83, 96, 108, 121, 134, 147, 159, 172, 185, 198, 210, 223, 236, 249}) {
    EXPECT_EQ(levels.count(missing), 0u) << missing;
  }
}

TEST(JpegImage, GreyIsDitheredBetweenTheNearestLevels) {
  // The library's quantiser maps a decoded 128 to entry 117 (grey 127) until
  // its dithering error has built up: the whole first row is 117, the rows
  // below are entry 118 (grey 128) but for a few 117s where the error spills.
  const TBitmap grey128 = Decode(MakeJpeg(32, 16, SolidSamples(32, 16, {128}), {.coding = JpegCoding::kGrey, .quality = 100}));
  const PixelStore& store128 = *grey128.Handle();
  for (std::uint8_t index : store128.RowFromTop(0).first(32)) EXPECT_EQ(index, 117);
  int entry118 = 0;
  for (int y = 1; y < 16; ++y) {
    for (std::uint8_t index : store128.RowFromTop(y).first(32)) {
      EXPECT_TRUE(index == 117 || index == 118) << int{index};
      entry118 += index == 118;
    }
  }
  // At least 432 of the 480 pixels below the first row, which leaves room for the 117s without
  // fixing where they fall.
  EXPECT_GE(entry118, 15 * 32 * 9 / 10);

  // 6 lies between levels 5 (entry 5) and 7 (entry 6).
  const TBitmap grey6 = Decode(MakeJpeg(32, 16, SolidSamples(32, 16, {6}), {.coding = JpegCoding::kGrey, .quality = 100}));
  std::set<int> used;
  for (int y = 0; y < 16; ++y) {
    for (std::uint8_t index : grey6.Handle()->RowFromTop(y).first(32)) used.insert(index);
  }
  // Equality asks for both neighbours: rounding without dithering would leave a single index, and
  // a stray third level would fail as well.
  EXPECT_EQ(used, (std::set<int>{5, 6}));
}

TEST(JpegImage, NoPixelRefersBeyondTheColourMap) {
  const TBitmap grey = Decode(MakeJpeg(40, 24, GradientRgb(40, 24), {}),
                              [](TJPEGImage& picture) { picture.SetGrayscale(true); });
  const PixelStore& store = *grey.Handle();
  ASSERT_EQ(grey.PixelFormat(), TPixelFormat::pf8bit);
  for (int y = 0; y < 24; ++y) {
    for (std::uint8_t index : store.RowFromTop(y).first(40)) EXPECT_LT(index, store.colour_table.size());
  }
}

// ---------------------------------------------------------------- codings

TEST(JpegImage, ProgressiveFilesDecodeAsTheirBaselineTwins) {
  const Bytes rgb = GradientRgb(48, 40);
  // The same samples at the same quality give both files the same quantised coefficients, only
  // spread over scans differently. That is why a difference of 0 can be demanded below.
  const Bytes baseline = MakeJpeg(48, 40, rgb, {.quality = 90});
  const Bytes progressive = MakeJpeg(48, 40, rgb, {.quality = 90, .progressive = true});

  TJPEGImage probe;
  TBytesStream stream(progressive);
  probe.LoadFromStream(stream);
  // Asked after the load and before any assignment, so the answer has to come from the load step.
  EXPECT_TRUE(probe.ProgressiveEncoding());

  const TBitmap from_baseline = Decode(baseline);
  EXPECT_EQ(LargestDifference(Decode(progressive), from_baseline), 0);
  // The buffered-image mode ends with the same whole picture.
  EXPECT_EQ(LargestDifference(Decode(progressive, [](TJPEGImage& p) { p.SetProgressiveDisplay(true); }), from_baseline), 0);
}

TEST(JpegImage, EntropyAndColourCodingsGiveTheSameColours) {
  const Bytes rgb = GradientRgb(40, 24);
  const TBitmap ycbcr = Decode(MakeJpeg(40, 24, rgb, {.quality = 95, .subsample = false}));
  // Arithmetic coding carries the same coefficients; this library decodes it.
  EXPECT_EQ(LargestDifference(Decode(MakeJpeg(40, 24, rgb, {.quality = 95, .arithmetic = true, .subsample = false})), ycbcr), 0);
  // Restart markers split the entropy-coded data and reset its prediction but leave the
  // coefficients alone, so no difference is allowed here either.
  EXPECT_EQ(LargestDifference(Decode(MakeJpeg(40, 24, rgb, {.quality = 95, .subsample = false, .restart_rows = 1})), ycbcr), 0);
  const TBitmap rgb_coded = Decode(MakeJpeg(40, 24, rgb, {.coding = JpegCoding::kRgb, .quality = 95}));
  // Here red, green and blue are quantised themselves instead of luma and chroma, so the rounding
  // falls differently and a tolerance is needed.
  EXPECT_LE(LargestDifference(rgb_coded, ycbcr), 8);
  EXPECT_LE(LargestDifferenceFromSource(rgb_coded, rgb), 8);
}

TEST(JpegImage, FourComponentFilesAreConvertedToRedGreenBlue) {
  // Four 8 × 8 patches of ink: none, cyan, black, magenta and yellow.
  const std::vector<std::vector<std::uint8_t>> inks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 255, 255, 0}};
  // Each channel is (255 − ink) × (255 − black) / 255, with cyan acting on red, magenta on green
  // and yellow on blue: {0, 255, 255, 0} keeps red at 255 and takes the other two to 0.
  const std::vector<Colour> expected = {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {255, 0, 0}};
  Bytes samples;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) samples.insert(samples.end(), inks[static_cast<std::size_t>(x / 8)].begin(), inks[static_cast<std::size_t>(x / 8)].end());
  }
  for (JpegCoding coding : {JpegCoding::kCmyk, JpegCoding::kAdobeCmyk, JpegCoding::kYcck}) {
    SCOPED_TRACE(static_cast<int>(coding));
    const Bytes jpeg = MakeJpeg(32, 8, samples, {.coding = coding, .quality = 100, .subsample = false});
    const TBitmap bitmap = Decode(jpeg);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    for (std::size_t patch = 0; patch < 4; ++patch) {
      EXPECT_LE(Distance(PixelAt(bitmap, static_cast<int>(patch) * 8 + 4, 4), expected[patch]), 4) << "patch " << patch;
    }
    // 8-bit output quantises the inks and shows them through the table.
    const TBitmap eight = Decode(jpeg, [](TJPEGImage& p) { p.SetPixelFormat(TJPEGPixelFormat::jf8Bit); });
    EXPECT_EQ(eight.PixelFormat(), TPixelFormat::pf8bit);
    for (std::size_t patch = 0; patch < 4; ++patch) {
      // The four colours are corners of the RGB cube, and the table has to hold them almost
      // exactly. That keeps the tolerance at 4, where a gradient in 8-bit colour is allowed 64.
      EXPECT_LE(Distance(PixelAt(eight, static_cast<int>(patch) * 8 + 4, 4), expected[patch]), 4) << "patch " << patch;
    }
  }
}

// ---------------------------------------------------------------- settings

TEST(JpegImage, NewPicturesCopyTheClassWideDefaults) {
  // Nothing is loaded, so the settings must be readable on an empty picture. Decode without a
  // configure function runs on these values, so a changed default changes what other tests
  // measure.
  const TJPEGImage picture;
  EXPECT_EQ(picture.CompressionQuality(), 90);
  EXPECT_FALSE(picture.Grayscale());
  EXPECT_EQ(picture.Performance(), TJPEGPerformance::jpBestQuality);
  EXPECT_EQ(picture.PixelFormat(), TJPEGPixelFormat::jf24Bit);  // our display has more than 256 colours
  EXPECT_EQ(picture.Scale(), TJPEGScale::jsFullSize);
  EXPECT_TRUE(picture.Smoothing());
  EXPECT_FALSE(picture.ProgressiveDisplay());
  EXPECT_FALSE(picture.ProgressiveEncoding());
}

TEST(JpegImage, CompressionQualityIsStoredOnlyAndKeptInRange) {
  const Bytes jpeg = MakeJpeg(24, 16, GradientRgb(24, 16));
  const TBitmap at100 = Decode(jpeg, [](TJPEGImage& p) { p.SetCompressionQuality(100); });
  const TBitmap at1 = Decode(jpeg, [](TJPEGImage& p) { p.SetCompressionQuality(1); });
  EXPECT_EQ(at100.Handle()->bits, at1.Handle()->bits);
  TJPEGImage picture;
  // Values out of range are clamped to the nearer end of 1 to 100 and not refused.
  picture.SetCompressionQuality(0);
  EXPECT_EQ(picture.CompressionQuality(), 1);
  picture.SetCompressionQuality(300);
  EXPECT_EQ(picture.CompressionQuality(), 100);
}

struct ScaleCase {
  TJPEGScale scale;
  int width;
  int height;
};

TEST(JpegImage, ScaleShrinksTheOutputRoundingUp) {
  // A height of 17 leaves a remainder at each reduced scale, so rounding down would show: 8.5
  // becomes 9, 4.25 becomes 5 and 2.125 becomes 3. The width needs rounding at an eighth, from
  // 37.5 to 38.
  const Bytes jpeg = MakeJpeg(300, 17, GradientRgb(300, 17));
  for (const ScaleCase& c : {ScaleCase{TJPEGScale::jsFullSize, 300, 17}, ScaleCase{TJPEGScale::jsHalf, 150, 9},
                             ScaleCase{TJPEGScale::jsQuarter, 75, 5}, ScaleCase{TJPEGScale::jsEighth, 38, 3}}) {
    TJPEGImage picture;
    picture.SetScale(c.scale);
    TBytesStream stream(jpeg);
    picture.LoadFromStream(stream);
    // The load step must already report the scaled size, and the bitmap assigned below must then
    // match it.
    EXPECT_EQ(picture.Width(), c.width) << "before decoding";
    EXPECT_EQ(picture.Height(), c.height);
    TBitmap bitmap;
    bitmap.Assign(picture);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
  }
}

TEST(JpegImage, OtherSettingsChangeOnlyTheFineDetail) {
  const Bytes rgb = GradientRgb(40, 24);
  const Bytes jpeg = MakeJpeg(40, 24, rgb, {.quality = 95, .subsample = false});
  const TBitmap reference = Decode(jpeg);
  EXPECT_LE(LargestDifference(Decode(jpeg, [](TJPEGImage& p) { p.SetPerformance(TJPEGPerformance::jpBestSpeed); }), reference), 6);
  // Smoothing is on by default and so in the reference too. This file is complete, sequential and
  // not subsampled, so switching it off must leave the pixels as they were.
  EXPECT_EQ(LargestDifference(Decode(jpeg, [](TJPEGImage& p) { p.SetSmoothing(false); }), reference), 0);

  // 8-bit colour: a table of at most 236 of the library's colours.
  for (TJPEGPerformance performance : {TJPEGPerformance::jpBestQuality, TJPEGPerformance::jpBestSpeed}) {
    const TBitmap eight = Decode(jpeg, [&](TJPEGImage& p) {
      p.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
      p.SetPerformance(performance);
    });
    EXPECT_EQ(eight.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_LE(eight.Handle()->colour_table.size(), 236u);
    EXPECT_GT(eight.Handle()->colour_table.size(), 16u);
    EXPECT_LE(LargestDifference(eight, reference), 64);
  }
}

// ---------------------------------------------------------------- damaged data

TEST(JpegImage, DataCutShortDecodesWithMidGreyBelow) {
  const Bytes jpeg = MakeJpeg(64, 64, SolidSamples(64, 64, {255, 0, 0}), {.quality = 90});
  const long scan = test::FindMarker(jpeg, 0xDA);
  ASSERT_GT(scan, 0);
  // The header of the scan plus a few bytes of its data.
  const Bytes cut(jpeg.begin(), jpeg.begin() + scan + 14 + 8);
  const TBitmap bitmap = Decode(cut);
  ASSERT_EQ(bitmap.Width(), 64);
  EXPECT_LE(Distance(PixelAt(bitmap, 0, 0), {255, 0, 0}), 16);
  // Blocks without data have zero coefficients, which decode to the middle of the sample range. A
  // distance of at most 0 asks for exactly 128 in each channel.
  for (int x = 0; x < 64; ++x) EXPECT_LE(Distance(PixelAt(bitmap, x, 63), {128, 128, 128}), 0) << x;
}

TEST(JpegImage, ProgressiveDataCutBeforeItsLastScansLosesOnlyDetail) {
  const Bytes rgb = GradientRgb(48, 40);
  const Bytes jpeg = MakeJpeg(48, 40, rgb, {.quality = 90, .progressive = true});
  // Up to the last scan's marker: every coarse scan is there.
  long last_scan = -1;
  // FindMarker searches from the start of what it is given, so each round copies the bytes after
  // the marker just found and turns the result back into a position in jpeg: with at = 100 and
  // next = 50 the next marker is at 152. When none is left, last_scan holds the last one found.
  for (long at = test::FindMarker(jpeg, 0xDA); at >= 0;) {
    last_scan = at;
    const Bytes rest(jpeg.begin() + at + 2, jpeg.end());
    const long next = test::FindMarker(rest, 0xDA);
    at = next < 0 ? -1 : at + 2 + next;
  }
  ASSERT_GT(last_scan, 0);
  const TBitmap cut = Decode(Bytes(jpeg.begin(), jpeg.begin() + last_scan));
  const TBitmap whole = Decode(jpeg);
  // Shows that the cut really took something away; without this, a last scan that carried nothing
  // would go unnoticed.
  EXPECT_GT(LargestDifference(cut, whole), 0);
  EXPECT_LE(LargestDifferenceFromSource(cut, rgb), 24);
}

TEST(JpegImage, MetadataIsIgnored) {
  const Bytes jpeg = MakeJpeg(24, 16, GradientRgb(24, 16));
  // An Exif block whose orientation tag says "rotate 90°", and a comment.
  const Bytes exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,
                      1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  // The length field counts itself: 2 bytes and 4 characters make 6. Likewise the 0x22 of the Exif
  // block is 34, for 36 bytes with its marker.
  const Bytes comment = {0xFF, 0xFE, 0x00, 0x06, 'h', 'i', '!', '!'};
  // The first two bytes are the start marker, which must stay in front, so the extra blocks go in
  // straight after it.
  Bytes tagged(jpeg.begin(), jpeg.begin() + 2);
  tagged.insert(tagged.end(), exif.begin(), exif.end());
  tagged.insert(tagged.end(), comment.begin(), comment.end());
  tagged.insert(tagged.end(), jpeg.begin() + 2, jpeg.end());
  const TBitmap bitmap = Decode(tagged);
  EXPECT_EQ(bitmap.Width(), 24);
  EXPECT_EQ(bitmap.Handle()->bits, Decode(jpeg).Handle()->bits);
}

TEST(JpegImage, BytesAfterTheEndMarkerAreIgnored) {
  const Bytes jpeg = MakeJpeg(24, 16, GradientRgb(24, 16));
  Bytes padded = jpeg;
  // 37 is odd, so the low byte of i × 37 runs through all 256 values before repeating, including
  // 0xFF, the byte that opens a marker.
  for (int i = 0; i < 5000; ++i) padded.push_back(static_cast<std::uint8_t>(i * 37));
  EXPECT_EQ(Decode(padded).Handle()->bits, Decode(jpeg).Handle()->bits);
}

// ---------------------------------------------------------------- phases

TEST(JpegImage, DecodesOnceAndSharesTheStore) {
  const Bytes jpeg = MakeJpeg(24, 16, GradientRgb(24, 16));
  TBitmap first;
  TBitmap second;
  {
    TJPEGImage picture;
    TBytesStream stream(jpeg);
    picture.LoadFromStream(stream);
    first.Assign(picture);
    // The first assignment has already decoded, so this call must find the pixels there and keep
    // them.
    picture.DIBNeeded();
    second.Assign(picture);
    // Compares the handles and not the pixels, so a second decoding with equal bytes would fail.
    EXPECT_EQ(first.Handle(), second.Handle());

    // A setting that shapes the output, or new bytes, means a new decoding.
    picture.SetScale(TJPEGScale::jsHalf);
    TBitmap half;
    half.Assign(picture);
    EXPECT_NE(half.Handle(), first.Handle());
    EXPECT_EQ(half.Width(), 12);

    const Bytes other = MakeJpeg(5, 3, GradientRgb(5, 3));
    TBytesStream other_stream(other);
    picture.LoadFromStream(other_stream);
    // The scale outlives a new load: 5 at half scale is 2.5, rounded up to 3.
    EXPECT_EQ(picture.Width(), 3) << "still at half scale";
  }
  // The bitmaps keep the pixels after the picture has gone.
  EXPECT_EQ(first.Width(), 24);
  EXPECT_EQ(first.Handle()->bits.size(), 72u * 16u);
}

TEST(JpegImage, LoadsFromTheStreamsPosition) {
  Bytes bytes = {'j', 'u', 'n', 'k'};
  const Bytes jpeg = MakeJpeg(5, 3, GradientRgb(5, 3));
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  TBytesStream stream(bytes);
  // Steps over the 4 junk bytes. A load that went back to the start would meet 'j' where the start
  // marker belongs.
  stream.Seek(4);
  TJPEGImage picture;
  picture.LoadFromStream(stream);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(stream.Position(), bytes.size());
}

TEST(JpegImage, MissingFileFailsToOpen) {
  const test::TempDir dir;
  const std::string path = dir.File("absent.jpg");
  TJPEGImage picture;
  try {
    picture.LoadFromFile(path);
    FAIL() << "no failure";
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(failure.Message(), "Cannot open file \"" + path + "\". No such file or directory");
  }
}

// Announces more bytes than it delivers.
class ShortStream final : public TStream {
 public:
  // inner_ is built from bytes_, not from the parameter, which has been moved from by then. This
  // needs bytes_ declared first, because members are constructed in the order of their
  // declaration.
  explicit ShortStream(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size() + 100; }
  std::uint64_t Position() const override { return inner_.Position(); }
  void Seek(std::uint64_t position) override { inner_.Seek(position); }
  std::size_t Read(std::span<std::uint8_t> into) override { return inner_.Read(into); }

 private:
  Bytes bytes_;
  TBytesStream inner_{bytes_};
};

TEST(JpegImage, StreamsThatFallShortFailWithReadErrorInLoadAndProbe) {
  // A good header, and a bad one: the short stream wins in both.
  for (const Bytes& bytes : {MakeJpeg(8, 8, GradientRgb(8, 8)), Bytes{'P', 'K', 3, 4}}) {
    ShortStream for_load(bytes);
    TJPEGImage picture;
    // The second input is no JPEG at all, yet the read error must still be what is thrown: the
    // shortfall has to be noticed before the data is judged.
    EXPECT_THROW(picture.LoadFromStream(for_load), EReadError);
    ShortStream for_probe(bytes);
    EXPECT_THROW(ProbeJpeg(for_probe), EReadError);
  }
}

}  // namespace
}  // namespace mefa
