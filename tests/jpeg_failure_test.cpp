// JPEG failures and refusals: which inputs fail with which library number,
// which fail already in the header (so even a refusing call reports them),
// pictures refused from their declared size before anything picture-sized
// is allocated, and files built to be slow with endless scans. Headers are
// written by hand where the fault must be exact.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/jpeg.h"
#include "support/jpeg_builder.h"
#include "support/largest_allocation.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr PictureLimits kAmpleLimits{4096, 4096 * 4096};
// Refuses every picture: a call with these stops right after the header.
constexpr PictureLimits kRefuseAll{0, 0};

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

// Where the fault shows: in the header (before the size is known, so a
// refusing call fails the same), or only when the pixels are decoded.
enum class Phase { kHeader, kDecoding };

struct FailureCase {
  const char* name;
  Bytes bytes;
  Phase phase;
  int number;
};

std::vector<FailureCase> FailureCases() {
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  return {
      {"not a JPEG file (a PNG)", png, Phase::kHeader, 53},
      {"one byte", {0xFF}, Phase::kHeader, 53},
      {"empty file", {}, Phase::kHeader, 42},
      {"end of image before any frame", kSoi + kEoi, Phase::kHeader, 51},
      {"start of image only", kSoi, Phase::kHeader, 51},
      {"tables only", kSoi + kQuantTable + kEoi, Phase::kHeader, 51},
      {"ends after the frame header", kSoi + FrameHeader({}), Phase::kHeader, 59},
      {"width 0", HeaderOnly({.width = 0}), Phase::kHeader, 32},
      {"height 0", HeaderOnly({.height = 0}), Phase::kHeader, 32},
      {"no components", HeaderOnly({.components = 0}), Phase::kHeader, 32},
      {"frame length one too long", HeaderOnly({.length_change = 1}), Phase::kHeader, 11},
      {"second frame header", kSoi + FrameHeader({}) + FrameHeader({}) + kScan + kEoi, Phase::kHeader, 58},
      {"65501 wide", HeaderOnly({.width = 65501}), Phase::kHeader, 41},
      {"65501 tall", HeaderOnly({.height = 65501}), Phase::kHeader, 41},
      {"12-bit samples", HeaderOnly({.precision = 12}), Phase::kHeader, 15},
      {"11 components", HeaderOnly({.components = 11}), Phase::kHeader, 26},
      {"sampling factor 5", HeaderOnly({.sampling = 0x51}), Phase::kHeader, 18},
      {"sampling factor 0", HeaderOnly({.sampling = 0x10}), Phase::kHeader, 18},
      {"lossless frame (SOF3)", HeaderOnly({.marker = 0xC3}), Phase::kHeader, 60},
      {"hierarchical frame (SOF5)", HeaderOnly({.marker = 0xC5}), Phase::kHeader, 60},
      {"JPG extension frame (C8)", HeaderOnly({.marker = 0xC8}), Phase::kHeader, 60},
      {"arithmetic lossless frame (SOF11)", HeaderOnly({.marker = 0xCB}), Phase::kHeader, 60},
      {"reserved marker 02", kSoi + Segment(0x02, {0, 0}) + HeaderOnly({}), Phase::kHeader, 68},
      {"reserved marker DE", kSoi + Segment(0xDE, {0, 0}) + HeaderOnly({}), Phase::kHeader, 68},
      {"reserved marker F0", kSoi + Segment(0xF0, {0, 0}) + HeaderOnly({}), Phase::kHeader, 68},
      {"scan before frame", kSoi + kScan + kEoi, Phase::kHeader, 62},
      {"scan of an unknown component", kSoi + FrameHeader({}) + Segment(0xDA, {1, 9, 0x00, 0, 63, 0}) + kEoi,
       Phase::kHeader, 5},
      // Cut inside a segment: the end markers supplied after the data are
      // read as its content. A table takes them as values and the next
      // marker is an end of image; a frame header gets a component count
      // (0xD9) that its length does not match.
      {"cut inside a quantisation table", CutInside(0xDB, 10), Phase::kHeader, 51},
      {"cut inside the frame header", CutInside(0xC0, 6), Phase::kHeader, 11},
      // The header holds; the decoder cannot give these colours or data.
      {"two components", HeaderOnly({.components = 2}), Phase::kDecoding, 27},
      {"five components", HeaderOnly({.components = 5}), Phase::kDecoding, 27},
      {"ten components", HeaderOnly({.components = 10}), Phase::kDecoding, 27},
      {"no quantisation table", HeaderOnly({}), Phase::kDecoding, 52},
  };
}

std::string JpegErrorText(int number) { return "JPEG error #" + std::to_string(number); }

// What decoding the bytes with the limits ends in: a failure's class and
// text, a refusal with its declared size, or "decoded".
std::string OutcomeOf(const Bytes& bytes, const PictureLimits& limits) {
  MemorySource source(bytes);
  try {
    (void)DecodeJpeg(source, limits);
  } catch (const JpegFailure& failure) {
    return "JpegFailure: " + failure.Message();
  } catch (const Failure& failure) {
    return "other failure: " + failure.Message();
  } catch (const PictureTooLarge& refusal) {
    return "refused " + std::to_string(refusal.Size().width) + " x " + std::to_string(refusal.Size().height);
  }
  return "decoded";
}

TEST(JpegFailures, EachFailsWithTheLibrarysNumberHeaderFaultsEvenWhenRefusing) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    const std::string failure = "JpegFailure: " + JpegErrorText(c.number);
    EXPECT_EQ(OutcomeOf(c.bytes, kAmpleLimits), failure);
    // A header fault is found before the size is held against the limits;
    // a decoding fault is not reached when the size is refused.
    EXPECT_EQ(OutcomeOf(c.bytes, kRefuseAll), c.phase == Phase::kHeader ? failure : "refused 8 x 8");
  }
}

TEST(JpegFailures, FailuresAreInvalidPictures) {
  const Bytes png = {0x89, 'P', 'N', 'G'};
  MemorySource source(png);
  EXPECT_THROW((void)DecodeJpeg(source, kAmpleLimits), InvalidPicture);
}

// ---------------------------------------------------------------- refusals

struct TooLargeCase {
  const char* name;
  Bytes bytes;
  PictureLimits limits;
  PictureSize declared;
};

TEST(JpegRefusals, OversizedHeadersAreRefusedWithTheirSizeBeforeAnyPictureMemory) {
  // 65500 × 65500 is the largest the library accepts: it passes the header
  // check and is refused by our limits.
  const TooLargeCase cases[] = {
      {"16384 square, icon limits", HeaderOnly({.height = 16384, .width = 16384}), kIconPictureLimits, {16384, 16384}},
      {"16384 square, pixel limit hit", HeaderOnly({.height = 16384, .width = 16384}), PictureLimits{16384, 1},
       {16384, 16384}},
      {"16384 square in colour", HeaderOnly({.height = 16384, .width = 16384, .components = 3}), kIconPictureLimits,
       {16384, 16384}},
      {"65500 square, the library's largest", HeaderOnly({.height = 65500, .width = 65500}), kIconPictureLimits,
       {65500, 65500}},
      {"65500 square, side limit only", HeaderOnly({.height = 65500, .width = 65500}),
       PictureLimits{65499, std::int64_t{1} << 40}, {65500, 65500}},
  };
  for (const TooLargeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PictureSize> refused;
    const std::size_t largest = testing::LargestAllocationDuring([&] {
      MemorySource source(c.bytes);
      try {
        (void)DecodeJpeg(source, c.limits);
      } catch (const PictureTooLarge& refusal) {
        refused = refusal.Size();
      }
    });
    ASSERT_TRUE(refused.has_value()) << "not refused";
    EXPECT_EQ(*refused, c.declared);
    if (testing::LargestAllocationAvailable()) {
      EXPECT_LT(largest, 1u << 20);
    }
  }
}

// A real file's header and scan header, the data cut off.
Bytes RealHeader(int width, int height) {
  Bytes jpeg = test::MakeJpeg(width, height, test::GradientRgb(width, height));
  jpeg.resize(static_cast<std::size_t>(test::FindMarker(jpeg, 0xDA)) + 14);
  return jpeg;
}

TEST(JpegRefusals, IconLimitsTakeEachSideUpTo256) {
  EXPECT_EQ(OutcomeOf(RealHeader(256, 256), kIconPictureLimits), "decoded");
  EXPECT_EQ(OutcomeOf(RealHeader(257, 1), kIconPictureLimits), "refused 257 x 1");
  EXPECT_EQ(OutcomeOf(RealHeader(1, 257), kIconPictureLimits), "refused 1 x 257");
}

TEST(JpegRefusals, RefusingReadsOnlyAsFarAsTheHeader) {
  // A picture larger than one read: the refusal stops at the first scan.
  const Bytes jpeg = test::MakeJpeg(200, 200, test::GradientRgb(200, 200), {.quality = 100});
  ASSERT_GT(jpeg.size(), 3 * 4096u);
  MemorySource source(jpeg);
  try {
    (void)DecodeJpeg(source, kRefuseAll);
    ADD_FAILURE() << "not refused";
  } catch (const PictureTooLarge& refusal) {
    EXPECT_EQ(refusal.Size(), (PictureSize{200, 200}));
  }
  EXPECT_LE(source.Position(), 4096u);
}

// ---------------------------------------------------------------- scans

// A real progressive colour file with `extra` scans appended before its
// end: each refines the DC bits of every component and carries no data,
// which changes no pixel.
Bytes WithExtraScans(const Bytes& progressive, int extra) {
  const long frame = test::FindMarker(progressive, 0xC2);
  const std::size_t ids = static_cast<std::size_t>(frame) + 10;  // past marker, length, precision, size, count
  const Bytes refinement = {0xFF, 0xDA, 0x00, 0x0C, 3,    progressive[ids], 0x00, progressive[ids + 3], 0x00,
                            progressive[ids + 6], 0x00, 0x00, 0x00, 0x10};
  Bytes bytes(progressive.begin(), progressive.end() - 2);  // up to the end-of-image marker
  for (int i = 0; i < extra; ++i) bytes.insert(bytes.end(), refinement.begin(), refinement.end());
  return bytes + kEoi;
}

Picture DecodeAmple(const Bytes& bytes) {
  MemorySource source(bytes);
  return DecodeJpeg(source, kAmpleLimits);
}

TEST(JpegScans, MoreThanTheMostScansFailsWhileRealProgressiveFilesDecode) {
  const Bytes progressive =
      test::MakeJpeg(16, 16, test::GradientRgb(16, 16), {.quality = 90, .progressive = true});
  ASSERT_GE(test::FindMarker(progressive, 0xC2), 0);
  ASSERT_EQ(progressive[progressive.size() - 2], 0xFF);
  ASSERT_EQ(progressive.back(), 0xD9);
  const int own_scans = static_cast<int>(test::ScanOffsets(progressive).size());
  ASSERT_GT(own_scans, 1);
  ASSERT_LT(own_scans, 20);

  const Picture plain = DecodeAmple(progressive);
  EXPECT_EQ(plain.Width(), 16);

  // Exactly the most: still a picture, and the empty scans change nothing.
  const Bytes at_most = WithExtraScans(progressive, kMaxJpegScans - own_scans);
  ASSERT_EQ(test::ScanOffsets(at_most).size(), static_cast<std::size_t>(kMaxJpegScans));
  const Picture from_at_most = DecodeAmple(at_most);
  EXPECT_TRUE(std::ranges::equal(from_at_most.Bytes(), plain.Bytes()));

  for (int extra : {kMaxJpegScans - own_scans + 1, 1100}) {
    SCOPED_TRACE(extra);
    try {
      (void)DecodeAmple(WithExtraScans(progressive, extra));
      ADD_FAILURE() << "no failure";
    } catch (const JpegFailure& failure) {
      EXPECT_EQ(failure.Message(), "JPEG error: more than 1000 scans");
    }
  }
}


std::vector<std::uint8_t> GreyNoise(int width, int height) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::uint32_t state = 12345;
  for (std::uint8_t& sample : samples) {
    state = state * 1103515245u + 12345u;
    sample = static_cast<std::uint8_t>(state >> 24);
  }
  return samples;
}

std::uint64_t WorkBudget(int width, int height) {
  const std::uint64_t areas = static_cast<std::uint64_t>((width + 7) / 8) * static_cast<std::uint64_t>((height + 7) / 8);
  return kJpegScanWorkPerArea * areas + kJpegScanWorkFloor;
}

constexpr const char* kTooMuchWork = "JpegFailure: JPEG error: too much scan work for a picture of its size";

// Passes over every block: empty scans that refine the DC bits of all
// three components, each visiting all 6 blocks of every 16 × 16 square.
// Their few bytes hardly count; the visits run out the budget well before
// the scan limit.
TEST(JpegScans, EachScanChargesTheBlocksItVisits) {
  constexpr int kSide = 512;
  const Bytes progressive =
      test::MakeJpeg(kSide, kSide, test::GradientRgb(kSide, kSide), {.quality = 90, .progressive = true});
  const std::uint64_t scan_visits = (kSide / 16) * (kSide / 16) * 6;
  const std::uint64_t budget = WorkBudget(kSide, kSide);
  const int over = static_cast<int>(budget / scan_visits) + 1;
  ASSERT_LT(over + 20, kMaxJpegScans);
  const Bytes over_budget = WithExtraScans(progressive, over);
  // The file's own scans visit each block well under 16 times.
  const int within = static_cast<int>((budget - 16 * scan_visits - over_budget.size()) / scan_visits);
  EXPECT_EQ(OutcomeOf(WithExtraScans(progressive, within), kAmpleLimits), "decoded");
  EXPECT_EQ(OutcomeOf(over_budget, kAmpleLimits), kTooMuchWork);
}

// Dense refinement data is decoded bit by bit, so its bytes count too: a
// few dozen copies of a real refinement scan of noise run out the budget
// with the blocks they visit still far within it.
TEST(JpegScans, ScanDataCountsAsItIsRead) {
  constexpr int kSide = 512;
  const Bytes progressive = test::MakeJpeg(kSide, kSide, GreyNoise(kSide, kSide),
                                           {.coding = test::JpegCoding::kGrey, .quality = 90, .progressive = true});
  const std::size_t own_scans = test::ScanOffsets(progressive).size();
  const std::size_t scan_bytes = progressive.size() - 2 - test::ScanOffsets(progressive).back();
  const std::uint64_t scan_visits = (kSide / 8) * (kSide / 8);
  const std::uint64_t budget = WorkBudget(kSide, kSide);
  const auto units = [&](std::size_t extra) {
    return (own_scans + extra) * scan_visits + progressive.size() + extra * scan_bytes;
  };
  std::size_t within = 0;
  while (units(within + 1) + 64 * 1024 < budget) ++within;
  std::size_t over = within + 1;
  while (units(over) < budget + 64 * 1024) ++over;
  ASSERT_LT((own_scans + over) * scan_visits, budget / 2) << "the visits alone must stay within";

  EXPECT_EQ(OutcomeOf(test::WithLastScanRepeated(progressive, within), kAmpleLimits), "decoded");
  EXPECT_EQ(OutcomeOf(test::WithLastScanRepeated(progressive, over), kAmpleLimits), kTooMuchWork);
}

// A thousand full refinement scans of a grey picture: each would pass over
// every block, so the file is refused early in its scans.
TEST(JpegScans, AThousandFullRefinementScansFailEarly) {
  std::vector<std::uint8_t> smooth;
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) smooth.push_back(static_cast<std::uint8_t>(x / 8 + y / 16 + (x * 7 + y * 13) % 5));
  }
  const Bytes progressive =
      test::MakeJpeg(512, 512, smooth, {.coding = test::JpegCoding::kGrey, .quality = 90, .progressive = true});
  const Bytes thousand =
      test::WithLastScanRepeated(progressive, kMaxJpegScans - test::ScanOffsets(progressive).size());
  ASSERT_EQ(test::ScanOffsets(thousand).size(), static_cast<std::size_t>(kMaxJpegScans));
  MemorySource source(thousand);
  try {
    (void)DecodeJpeg(source, kAmpleLimits);
    ADD_FAILURE() << "decoded";
  } catch (const JpegFailure& failure) {
    EXPECT_EQ("JpegFailure: " + failure.Message(), kTooMuchWork);
  }
  // Stopped within the budget's worth of scans, far from the end.
  EXPECT_GT(thousand.size(), 200u * 512);
  EXPECT_LT(source.Position(), thousand.size() / 2);
}

struct CoefficientCase {
  const char* name;
  Frame frame;
  const char* outcome;
};

// A file of several scans is held whole as coefficients (two bytes a
// sample): more than 4 bytes a pixel plus the slack is refused from the
// header, before the library allocates them. Full-chroma colour takes 6
// bytes a pixel, so 4096 square is just within. The files carry no
// tables: one let through fails only after the library's allocations.
TEST(JpegScans, CoefficientsOfSeveralScansMustFitTheirBudgetBeforeAllocating) {
  const std::string refused = "JpegFailure: JPEG error: a progressive picture this large would need ";
  const CoefficientCase cases[] = {
      {"progressive colour, 4096 square", {.marker = 0xC2, .height = 4096, .width = 4096, .components = 3},
       "JpegFailure: JPEG error #52"},
      {"progressive colour, two block rows more", {.marker = 0xC2, .height = 4112, .width = 4096, .components = 3},
       "97 MiB"},
      {"progressive colour, 8000 square", {.marker = 0xC2, .height = 8000, .width = 8000, .components = 3},
       "367 MiB"},
      {"progressive CMYK, 16384 x 3906", {.marker = 0xC2, .height = 3906, .width = 16384, .components = 4},
       "489 MiB"},
      {"sequential, a scan per component, 8000 square",
       {.marker = 0xC0, .height = 8000, .width = 8000, .components = 3}, "367 MiB"},
  };
  for (const CoefficientCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = HeaderOnly(c.frame);
    std::string outcome;
    const std::size_t largest = testing::LargestAllocationDuring([&] {
      MemorySource source(bytes);
      try {
        (void)DecodeJpeg(source, kIconSetLimits, 256);
        outcome = "decoded";
      } catch (const JpegFailure& failure) {
        outcome = "JpegFailure: " + failure.Message();
      }
    });
    if (std::string(c.outcome).ends_with("MiB")) {
      EXPECT_EQ(outcome, refused + c.outcome);
      if (testing::LargestAllocationAvailable()) {
        EXPECT_LT(largest, 1u << 20);
      }
    } else {
      EXPECT_EQ(outcome, c.outcome);
    }
  }
}

}  // namespace
}  // namespace mefa
