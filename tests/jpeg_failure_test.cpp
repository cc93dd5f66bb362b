// JPEG failures: which phase fails, with which library number, and that
// the header probe fails exactly where and as loading does. Headers are
// written by hand where the fault must be exact.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/errors.h"
#include "imaging/jpeg_image.h"
#include "imaging/streams.h"
#include "support/jpeg_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};

Bytes Segment(std::uint8_t marker, const Bytes& payload, int length_change = 0) {
  const int length = static_cast<int>(payload.size()) + 2 + length_change;
  return Bytes{0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)} + payload;
}

struct Frame {
  std::uint8_t marker = 0xC0;
  int precision = 8;
  int height = 8;
  int width = 8;
  int components = 1;
  std::uint8_t sampling = 0x11;
  int length_change = 0;
};

Bytes FrameHeader(const Frame& frame) {
  Bytes payload = {static_cast<std::uint8_t>(frame.precision),
                   static_cast<std::uint8_t>(frame.height >> 8), static_cast<std::uint8_t>(frame.height),
                   static_cast<std::uint8_t>(frame.width >> 8), static_cast<std::uint8_t>(frame.width),
                   static_cast<std::uint8_t>(frame.components)};
  for (int c = 1; c <= frame.components; ++c) payload = payload + Bytes{static_cast<std::uint8_t>(c), frame.sampling, 0};
  return Segment(frame.marker, payload, frame.length_change);
}

// A scan of the first component, with no data behind it.
const Bytes kScan = Segment(0xDA, {1, 1, 0x00, 0, 63, 0});
// One quantisation table, all ones.
const Bytes kQuantTable = Segment(0xDB, Bytes{0} + Bytes(64, 1));

Bytes HeaderOnly(const Frame& frame) { return kSoi + FrameHeader(frame) + kScan + kEoi; }

Bytes Tiny() { return test::MakeJpeg(8, 8, test::GradientRgb(8, 8)); }

// The tiny file cut right after `count` bytes of the segment with `marker`.
Bytes CutInside(std::uint8_t marker, std::size_t count) {
  const Bytes jpeg = Tiny();
  const long at = test::FindMarker(jpeg, marker);
  return Bytes(jpeg.begin(), jpeg.begin() + at + static_cast<long>(count));
}

enum class Phase { kLoading, kDecoding };

struct FailureCase {
  const char* name;
  Bytes bytes;
  Phase phase;
  int number;
};

std::vector<FailureCase> FailureCases() {
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  return {
      {"not a JPEG file (a PNG)", png, Phase::kLoading, 53},
      {"one byte", {0xFF}, Phase::kLoading, 53},
      {"empty file", {}, Phase::kDecoding, 42},
      {"end of image before any frame", kSoi + kEoi, Phase::kLoading, 51},
      {"start of image only", kSoi, Phase::kLoading, 51},
      {"tables only", kSoi + kQuantTable + kEoi, Phase::kLoading, 51},
      {"ends after the frame header", kSoi + FrameHeader({}), Phase::kLoading, 59},
      {"width 0", HeaderOnly({.width = 0}), Phase::kLoading, 32},
      {"height 0", HeaderOnly({.height = 0}), Phase::kLoading, 32},
      {"no components", HeaderOnly({.components = 0}), Phase::kLoading, 32},
      {"frame length one too long", HeaderOnly({.length_change = 1}), Phase::kLoading, 11},
      {"second frame header", kSoi + FrameHeader({}) + FrameHeader({}) + kScan + kEoi, Phase::kLoading, 58},
      {"65501 wide", HeaderOnly({.width = 65501}), Phase::kLoading, 41},
      {"65501 tall", HeaderOnly({.height = 65501}), Phase::kLoading, 41},
      {"12-bit samples", HeaderOnly({.precision = 12}), Phase::kLoading, 15},
      {"11 components", HeaderOnly({.components = 11}), Phase::kLoading, 26},
      {"sampling factor 5", HeaderOnly({.sampling = 0x51}), Phase::kLoading, 18},
      {"sampling factor 0", HeaderOnly({.sampling = 0x10}), Phase::kLoading, 18},
      {"lossless frame (SOF3)", HeaderOnly({.marker = 0xC3}), Phase::kLoading, 60},
      {"hierarchical frame (SOF5)", HeaderOnly({.marker = 0xC5}), Phase::kLoading, 60},
      {"JPG extension frame (C8)", HeaderOnly({.marker = 0xC8}), Phase::kLoading, 60},
      {"arithmetic lossless frame (SOF11)", HeaderOnly({.marker = 0xCB}), Phase::kLoading, 60},
      {"reserved marker 02", kSoi + Segment(0x02, {0, 0}) + HeaderOnly({}), Phase::kLoading, 68},
      {"reserved marker DE", kSoi + Segment(0xDE, {0, 0}) + HeaderOnly({}), Phase::kLoading, 68},
      {"reserved marker F0", kSoi + Segment(0xF0, {0, 0}) + HeaderOnly({}), Phase::kLoading, 68},
      {"scan before frame", kSoi + kScan + kEoi, Phase::kLoading, 62},
      {"scan of an unknown component", kSoi + FrameHeader({}) + Segment(0xDA, {1, 9, 0x00, 0, 63, 0}) + kEoi,
       Phase::kLoading, 5},
      // Cut inside a segment: the end markers supplied after the data are
      // read as its content. A table takes them as values and the next
      // marker is an end of image; a frame header gets a component count
      // (0xD9) that its length does not match.
      {"cut inside a quantisation table", CutInside(0xDB, 10), Phase::kLoading, 51},
      {"cut inside the frame header", CutInside(0xC0, 6), Phase::kLoading, 11},
      // The header holds; the decoder cannot give these colours or data.
      {"two components", HeaderOnly({.components = 2}), Phase::kDecoding, 27},
      {"five components", HeaderOnly({.components = 5}), Phase::kDecoding, 27},
      {"no quantisation table", HeaderOnly({}), Phase::kDecoding, 52},
  };
}

std::string JpegErrorText(int number) { return "JPEG error #" + std::to_string(number); }

// The message of the EJPEG that `action` raised, or nothing.
template <typename Action>
std::optional<std::string> JpegFailureOf(Action action) {
  try {
    action();
  } catch (const EJPEG& failure) {
    return failure.Message();
  }
  return std::nullopt;
}

TEST(JpegFailures, EachFailsInItsPhaseWithTheLibrarysNumberAndTheProbeAgrees) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    TJPEGImage picture;
    TBytesStream load_stream(c.bytes);
    const auto load_failure = JpegFailureOf([&] { picture.LoadFromStream(load_stream); });
    TBytesStream probe_stream(c.bytes);
    DeclaredSize declared;
    const auto probe_failure = JpegFailureOf([&] { declared = ProbeJpeg(probe_stream); });
    EXPECT_EQ(probe_failure, load_failure);

    if (c.phase == Phase::kLoading) {
      EXPECT_EQ(load_failure, JpegErrorText(c.number));
      continue;
    }
    ASSERT_EQ(load_failure, std::nullopt);
    EXPECT_EQ(declared.width, picture.Header().width);
    EXPECT_EQ(declared.height, picture.Header().height);
    TBitmap bitmap;
    EXPECT_EQ(JpegFailureOf([&] { bitmap.Assign(picture); }), JpegErrorText(c.number));
    EXPECT_TRUE(bitmap.Empty()) << "the bitmap receives nothing";
    // A failed decoding is not taken for a decoded picture.
    EXPECT_EQ(JpegFailureOf([&] { picture.DIBNeeded(); }), JpegErrorText(c.number));
  }
}

TEST(JpegFailures, FailuresAreInvalidGraphics) {
  TJPEGImage picture;
  const Bytes png = {0x89, 'P', 'N', 'G'};
  TBytesStream stream(png);
  EXPECT_THROW(picture.LoadFromStream(stream), EInvalidGraphic);
}

TEST(JpegFailures, ExtremeButLegalSizesPassTheHeaderCheck) {
  // 65500 × 65500 is within the library's limit; its bitmap is not within
  // ours, and that is found before the library allocates its buffers.
  const Bytes bytes = HeaderOnly({.height = 65500, .width = 65500});
  TBytesStream probe_stream(bytes);
  const DeclaredSize declared = ProbeJpeg(probe_stream);
  EXPECT_EQ(declared.width, 65500);
  EXPECT_EQ(declared.height, 65500);
  TJPEGImage picture;
  TBytesStream stream(bytes);
  picture.LoadFromStream(stream);
  EXPECT_EQ(picture.Width(), 65500);
  TBitmap bitmap;
  try {
    bitmap.Assign(picture);
    FAIL() << "no failure";
  } catch (const EOutOfMemory& failure) {
    EXPECT_EQ(failure.Message(), "Out of memory");
  }
}

TEST(JpegFailures, GreyOutputOfAFourComponentFileIsNotAvailable) {
  const Bytes cmyk = test::MakeJpeg(8, 8, test::SolidSamples(8, 8, {0, 0, 0, 0}), {.coding = test::JpegCoding::kCmyk});
  TJPEGImage picture;
  picture.SetGrayscale(true);
  TBytesStream stream(cmyk);
  picture.LoadFromStream(stream);
  TBitmap bitmap;
  EXPECT_EQ(JpegFailureOf([&] { bitmap.Assign(picture); }), JpegErrorText(27));
}

TEST(JpegFailures, TheProbeReadsOnlyAsFarAsTheHeader) {
  // A picture larger than one read, followed by bytes no JPEG reader would
  // accept: the probe stops at the first scan.
  const Bytes jpeg = test::MakeJpeg(200, 200, test::GradientRgb(200, 200), {.quality = 100});
  ASSERT_GT(jpeg.size(), 3 * 4096u);
  TBytesStream stream(jpeg);
  const DeclaredSize declared = ProbeJpeg(stream);
  EXPECT_EQ(declared.width, 200);
  EXPECT_LE(stream.Position(), 4096u);
}

}  // namespace
}  // namespace mefa
