// WebP pictures made by libwebp's own encoder: lossy, lossless with alpha,
// the first frame of an animation, sizes refused from the header alone,
// and damaged files failing cleanly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/sniff.h"
#include "formats/webp.h"
#include "support/largest_allocation.h"
#include "support/webp_builder.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::WebpFrame;
using test::WebpHeadKind;

Picture Decode(const Bytes& file, const PictureLimits& limits = kIconSetLimits) {
  MemorySource source(file);
  return DecodeWebp(source, limits);
}

// 0xRRGGBBAA at (x, y) of a decoded kBgra32 picture.
std::uint32_t PixelAt(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.Row(y).data() + 4 * static_cast<std::size_t>(x);
  return std::uint32_t{p[2]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 8 | p[3];
}

// Smooth colours, red and blue apart, and every kind of alpha,
// transparent pixels included.
std::vector<std::uint32_t> Pattern(int width, int height, bool with_alpha) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto r = static_cast<std::uint32_t>(x * 255 / std::max(1, width - 1));
      const auto g = static_cast<std::uint32_t>(y * 255 / std::max(1, height - 1));
      const auto b = static_cast<std::uint32_t>((x + y) * 255 / std::max(1, width + height - 2));
      std::uint32_t a = 255;
      if (with_alpha) a = (x + y) % 4 == 0 ? 0 : static_cast<std::uint32_t>((x * 40 + y * 10) % 256);
      pixels.push_back(r << 24 | g << 16 | b << 8 | a);
    }
  }
  return pixels;
}

// What the picture should hold where alpha is 0.
std::uint32_t Cleared(std::uint32_t rgba) { return (rgba & 0xFF) == 0 ? 0 : rgba; }

TEST(Webp, LosslessWithAlphaIsExact) {
  const std::vector<std::uint32_t> pixels = Pattern(7, 5, true);
  const Picture picture = Decode(test::LosslessWebp(7, 5, pixels));
  ASSERT_EQ(picture.Width(), 7);
  ASSERT_EQ(picture.Height(), 5);
  EXPECT_EQ(picture.Layout(), PixelLayout::kBgra32);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt(picture, x, y), Cleared(pixels[static_cast<std::size_t>(y * 7 + x)]));
  }
}

// Lossy colour comes back close; its alpha, stored lossless, exactly.
TEST(Webp, LossyKeepsColourCloseAndAlphaExact) {
  for (const bool with_alpha : {false, true}) {
    SCOPED_TRACE(with_alpha ? "with alpha" : "opaque");
    const std::vector<std::uint32_t> pixels = Pattern(40, 24, with_alpha);
    const Picture picture = Decode(test::LossyWebp(40, 24, pixels, 95));
    ASSERT_EQ(picture.Width(), 40);
    ASSERT_EQ(picture.Height(), 24);
    long error = 0;
    long counted = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 40; ++x) {
        const std::uint32_t want = pixels[static_cast<std::size_t>(y * 40 + x)];
        const std::uint32_t got = PixelAt(picture, x, y);
        ASSERT_EQ(got & 0xFF, want & 0xFF) << x << "," << y;
        if ((want & 0xFF) == 0) {
          EXPECT_EQ(got, 0u);
          continue;
        }
        for (const int shift : {24, 16, 8}) {
          error += std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF));
          ++counted;
        }
      }
    }
    EXPECT_LT(static_cast<double>(error) / static_cast<double>(counted), 4.0);
  }
}

// The first frame, where it stands on a transparent canvas of the
// animation's size; the later frame, which covers everything, plays no
// part, nor does the background colour.
TEST(Webp, AnimationGivesItsFirstFrameOnTheCanvas) {
  const WebpFrame first{2, 4, 3, 2, {0xFF000080u, 0x00FF00FFu, 0x0000FFFFu, 0x11223344u, 0x556677FFu, 0x8899AAFFu}};
  const WebpFrame second{0, 0, 8, 7, std::vector<std::uint32_t>(56, 0xFFFFFFFFu)};
  const Picture picture = Decode(test::AnimatedWebp(8, 7, {first, second}));
  ASSERT_EQ(picture.Width(), 8);
  ASSERT_EQ(picture.Height(), 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 4 && y < 6;
      const std::uint32_t want = inside ? first.rgba[static_cast<std::size_t>((y - 4) * 3 + (x - 2))] : 0;
      EXPECT_EQ(PixelAt(picture, x, y), want) << x << "," << y;
    }
  }
}

// Refused from the first 30 bytes, whatever follows (here nothing), before
// anything of the declared size is asked for.
TEST(Webp, HeaderSizeIsHeldAgainstTheLimits) {
  struct Case {
    const char* name;
    WebpHeadKind kind;
    int width;
    int height;
    PictureLimits limits;
  };
  const Case cases[] = {
      {"VP8X side over 16384", WebpHeadKind::kVp8x, 16385, 1, kIconSetLimits},
      {"VP8X over 64 megapixels", WebpHeadKind::kVp8x, 10000, 10000, kIconSetLimits},
      {"animated canvas over the limits", WebpHeadKind::kVp8xAnimated, 1, 16777216, kIconSetLimits},
      {"VP8L at its largest", WebpHeadKind::kVp8l, 16384, 16384, kIconSetLimits},
      {"VP8 at its largest", WebpHeadKind::kVp8, 16383, 16383, kIconSetLimits},
      {"one-image icons: 257 wide", WebpHeadKind::kVp8l, 257, 1, kIconPictureLimits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes head = test::WebpHeadOnly(c.kind, c.width, c.height);
    const std::size_t largest = testing::LargestAllocationDuring([&] {
      try {
        Decode(head, c.limits);
        ADD_FAILURE() << "decoded";
      } catch (const PictureTooLarge& refusal) {
        EXPECT_EQ(refusal.Size(), (PictureSize{c.width, c.height}));
      }
    });
    EXPECT_LT(largest, std::size_t{1} << 16);
  }
  // Within the limits, the same heads are merely damaged files.
  EXPECT_THROW(Decode(test::WebpHeadOnly(WebpHeadKind::kVp8l, 16, 16)), InvalidPicture);
  EXPECT_THROW(Decode(test::WebpHeadOnly(WebpHeadKind::kVp8xAnimated, 16, 16)), InvalidPicture);
}

void ExpectCleanOutcome(const Bytes& file) {
  try {
    const Picture picture = Decode(file);
    EXPECT_FALSE(picture.Empty());
  } catch (const InvalidPicture& failure) {
    EXPECT_EQ(failure.Message(), kInvalidImage);
  } catch (const PictureTooLarge&) {
  }
}

// Every truncation and every byte flipped, of a still and of an animated
// file: a sound picture or "Invalid image", nothing else.
TEST(Webp, DamagedFilesFailCleanly) {
  const Bytes still = test::LossyWebp(9, 6, Pattern(9, 6, true), 80);
  const Bytes animated = test::AnimatedWebp(6, 6, {{0, 0, 4, 4, Pattern(4, 4, true)}, {2, 2, 2, 2, Pattern(2, 2, false)}});
  for (const Bytes* file : {&still, &animated}) {
    for (std::size_t length = 0; length < file->size(); ++length) {
      const Bytes cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_THROW(Decode(cut), InvalidPicture) << "cut to " << length;
    }
    for (std::size_t i = 0; i < file->size(); ++i) {
      Bytes flipped = *file;
      flipped[i] ^= 0xFF;
      SCOPED_TRACE(i);
      ExpectCleanOutcome(flipped);
    }
  }
}

TEST(Webp, DamagedContainersNamedCase) {
  const Bytes good = test::LosslessWebp(3, 3, Pattern(3, 3, true));
  const auto with = [&good](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes file = good;
    for (std::size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
    return file;
  };
  const auto animated = test::AnimatedWebp(4, 4, {{0, 0, 4, 4, Pattern(4, 4, true)}});
  Bytes frame_outside = animated;
  // The frame's x offset (in halves) moved so that it runs off the canvas.
  const std::size_t anmf = 12 + 18 + 14;
  frame_outside[anmf + 8] = 1;
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"container longer than the file", with(4, {0xFF, 0xFF, 0, 0})},
      {"chunk longer than the container", with(16, {0xFF, 0xFF, 0, 0})},
      {"not WEBP", with(8, {'W', 'A', 'V', 'E'})},
      {"frame off the canvas", frame_outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(Decode(c.file), InvalidPicture);
  }
}

TEST(Webp, ContentIsSniffed) {
  EXPECT_EQ(SniffContent(test::LosslessWebp(1, 1, {0xFFFFFFFFu})), ContentType::kWebp);
  const Bytes wave{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(SniffContent(wave), ContentType::kUnknown);
  EXPECT_EQ(SniffContent(Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B'}), ContentType::kUnknown);
}

}  // namespace
}  // namespace mefa
