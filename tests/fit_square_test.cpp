// Pictures fitted into squares: no halos at transparent edges, averages
// taken in linear light, placement and aspect, exact pixels at the
// picture's own size, every layout, tiny and extreme pictures, enlarging.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/failures.h"
#include "core/picture.h"
#include "scale/fit_square.h"
#include "scale/linear_light.h"
#include "support/largest_allocation.h"

namespace mefa {
namespace {

using Bgra = std::array<std::uint8_t, 4>;  // blue, green, red, alpha

constexpr std::array<int, 9> kWindowsSizes = {256, 96, 64, 48, 40, 32, 24, 20, 16};

Picture MakeBgra(int width, int height, const std::function<Bgra(int x, int y)>& pixel) {
  Picture picture(width, height, PixelLayout::kBgra32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Bgra value = pixel(x, y);
      std::copy(value.begin(), value.end(), picture.Row(y).begin() + x * 4);
    }
  }
  return picture;
}

Bgra At(const Picture& picture, int x, int y) {
  const auto row = picture.Row(y);
  return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
}

void ExpectSquare(const Picture& square, int size) {
  EXPECT_EQ(square.Width(), size);
  EXPECT_EQ(square.Height(), size);
  EXPECT_EQ(square.Layout(), PixelLayout::kBgra32);
}

// A disc of `colour` filling the picture, on transparent `background`.
Picture Disc(int side, Bgra colour, Bgra background) {
  const double radius = side * 0.45;
  return MakeBgra(side, side, [&](int x, int y) {
    const double dx = x + 0.5 - side / 2.0;
    const double dy = y + 0.5 - side / 2.0;
    return dx * dx + dy * dy <= radius * radius ? colour : background;
  });
}

// Colours scaled without weighting by alpha darken (or tint) the rim with
// the transparent pixels' colour: every pixel the disc covers must keep its
// colour (for white, no channel below 250). Sizes cover box-reduced levels,
// the picture filtered directly, and enlarging.
TEST(FitSquareTest, DiscKeepsItsColourToTheRim) {
  const Bgra white{255, 255, 255, 255};
  const Bgra teal{90, 160, 40, 255};
  struct Case {
    const char* name;
    int side;
    Bgra colour;
    Bgra background;
    std::vector<int> sizes;
  };
  const std::vector<Case> cases = {
      {"white 1024 on transparent black", 1024, white, {0, 0, 0, 0}, {kWindowsSizes.begin(), kWindowsSizes.end()}},
      {"teal 1024 on transparent white", 1024, teal, {255, 255, 255, 0}, {256, 48, 16}},
      {"teal 200 on transparent white", 200, teal, {255, 255, 255, 0}, {96, 64}},
      {"white 200 on transparent black", 200, white, {0, 0, 0, 0}, {96, 64}},
      {"white 24 enlarged", 24, white, {0, 0, 0, 0}, {48, 256}},
      {"teal 24 enlarged", 24, teal, {255, 255, 255, 0}, {48}},
  };
  for (const Case& c : cases) {
    const Picture disc = Disc(c.side, c.colour, c.background);
    SquareFitter fitter(disc);
    for (const int size : c.sizes) {
      SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(size));
      const Picture square = fitter.Fit(size);
      ExpectSquare(square, size);
      EXPECT_EQ(At(square, size / 2, size / 2), c.colour);
      EXPECT_EQ(At(square, 0, 0), (Bgra{0, 0, 0, 0}));
      int tinted = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const Bgra p = At(square, x, y);
          if (p[3] == 0) continue;
          for (int i = 0; i < 3; ++i) tinted += std::abs(p[i] - c.colour[i]) > 5;
        }
      }
      EXPECT_EQ(tinted, 0);
    }
  }
}

// Black and white lines, one pixel wide, average to half the light, sRGB 188; averaging
// the encoded values would give about 128.
TEST(FitSquareTest, ThinLinesAverageInLinearLight) {
  struct Case {
    int width;
    int size;
    bool rows;  // lines across instead of down
  };
  for (const Case c : {Case{512, 256, false}, Case{1024, 256, false}, Case{512, 48, false}, Case{512, 16, false},
                       Case{1024, 256, true}, Case{512, 48, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + (c.rows ? " rows" : " columns") + " to " + std::to_string(c.size));
    const Picture lines = MakeBgra(c.width, c.width, [&](int x, int y) {
      const std::uint8_t v = (c.rows ? y : x) % 2 == 0 ? 0 : 255;
      return Bgra{v, v, v, 255};
    });
    const Picture square = SquareFitter(lines).Fit(c.size);
    double sum = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const Bgra p = At(square, x, y);
        sum += p[0] + p[1] + p[2];
        ASSERT_EQ(p[3], 255);
      }
    }
    const double mean = sum / (3.0 * c.size * c.size);
    EXPECT_GE(mean, 186.0);
    EXPECT_LE(mean, 190.0);
  }
}

// A solid picture of each layout: inside its place the colour, opaque;
// around it 0, 0, 0, 0. Covers reductions, enlargements and sides that
// round to less than a pixel.
TEST(FitSquareTest, PictureSitsCentredWithAspectKept) {
  struct Case {
    int width;
    int height;
    PixelLayout layout;
    int size;
    int x, y, fitted_width, fitted_height;
  };
  const std::vector<Case> cases = {
      {300, 100, PixelLayout::kBgra32, 48, 0, 16, 48, 16},
      {100, 300, PixelLayout::kBgr24, 64, 21, 0, 21, 64},      // 64 / 3 = 21.3
      {640, 480, PixelLayout::kBgrx32, 256, 0, 32, 256, 192},
      {1000, 750, PixelLayout::kBgr24, 256, 0, 32, 256, 192},
      {1000, 750, PixelLayout::kBgra32, 48, 0, 6, 48, 36},
      {999, 501, PixelLayout::kBgra32, 20, 0, 5, 20, 10},     // odd sides box-reduced
      {7, 3, PixelLayout::kIndexed8, 16, 0, 4, 16, 7},        // enlarged, 6.9 rounds up
      {1, 1, PixelLayout::kBgra32, 256, 0, 0, 256, 256},
      {1000, 1, PixelLayout::kBgra32, 16, 0, 7, 16, 1},
      {1000, 1, PixelLayout::kBgr24, 256, 0, 127, 256, 1},
      {2, 3000, PixelLayout::kIndexed1, 32, 15, 0, 1, 32},
  };
  const Bgra colour{30, 120, 200, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " layout " +
                 std::to_string(static_cast<int>(c.layout)) + " to " + std::to_string(c.size));
    Picture picture(c.width, c.height, c.layout);
    if (IsIndexed(c.layout)) {
      picture.Palette() = {{colour[0], colour[1], colour[2]}};  // every index 0
    } else {
      const int step = BitsPerPixel(c.layout) / 8;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) std::copy_n(colour.begin(), step, picture.Row(y).begin() + x * step);
      }
    }
    const Picture square = SquareFitter(picture).Fit(c.size);
    ExpectSquare(square, c.size);
    int wrong_inside = 0;
    int wrong_outside = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const Bgra p = At(square, x, y);
        const bool inside = x >= c.x && x < c.x + c.fitted_width && y >= c.y && y < c.y + c.fitted_height;
        if (!inside) {
          wrong_outside += p != Bgra{0, 0, 0, 0};
          continue;
        }
        bool near = p[3] == 255;
        for (int i = 0; i < 3; ++i) near = near && std::abs(p[i] - colour[i]) <= 1;
        wrong_inside += !near;
      }
    }
    EXPECT_EQ(wrong_inside, 0);
    EXPECT_EQ(wrong_outside, 0);
  }
}

// A cone about the picture's centre comes out mirror-symmetric: odd sides
// halved, enlarging and placement shift nothing. (A cone, not rings: box
// steps keep straight ramps exactly, while sharp edges would alias
// differently on each side and hide a real shift.)
TEST(FitSquareTest, SymmetricPictureStaysSymmetric) {
  struct Case {
    int width;
    int height;
    std::vector<int> sizes;
  };
  const std::vector<Case> cases = {
      {1000, 1000, {96, 40, 16}},
      {999, 999, {256, 96, 40, 16}},
      {333, 333, {96, 20}},
      {45, 45, {128}},
      {1001, 601, {256, 20}},  // sizes where the shorter side centres evenly
  };
  for (const Case& c : cases) {
    const Picture cone = MakeBgra(c.width, c.height, [&](int x, int y) {
      const double dx = (x + 0.5 - c.width / 2.0) / c.width;
      const double dy = (y + 0.5 - c.height / 2.0) / c.width;
      const double height = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) * 1.6);
      const auto v = static_cast<std::uint8_t>(std::lround(255 * height));
      return Bgra{v, 90, static_cast<std::uint8_t>(255 - v), 255};
    });
    SquareFitter fitter(cone);
    for (const int size : c.sizes) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(size));
      const Picture square = fitter.Fit(size);
      int asymmetric = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const Bgra p = At(square, x, y);
          const Bgra across = At(square, size - 1 - x, y);
          const Bgra down = At(square, x, size - 1 - y);
          for (int i = 0; i < 4; ++i) asymmetric += std::abs(p[i] - across[i]) > 2 || std::abs(p[i] - down[i]) > 2;
        }
      }
      EXPECT_EQ(asymmetric, 0);
    }
  }
}

// At its own size a square picture comes back byte for byte, every alpha
// included; pixels of alpha 0 come back 0, 0, 0, 0 as everywhere else.
TEST(FitSquareTest, SquareAtItsOwnSizeIsUnchanged) {
  for (const int side : {16, 256}) {
    SCOPED_TRACE(side);
    const Picture picture = MakeBgra(side, side, [](int x, int y) {
      const auto alpha = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
      if (alpha == 0) return Bgra{0, 0, 0, 0};
      return Bgra{static_cast<std::uint8_t>(x * 16 + y), static_cast<std::uint8_t>(255 - x),
                  static_cast<std::uint8_t>(y * 31), alpha};
    });
    const Picture square = SquareFitter(picture).Fit(side);
    ExpectSquare(square, side);
    EXPECT_TRUE(std::equal(square.Bytes().begin(), square.Bytes().end(), picture.Bytes().begin()));
  }
  const Picture hidden_colour = MakeBgra(2, 2, [](int x, int) { return Bgra{9, 8, 7, static_cast<std::uint8_t>(x == 0 ? 0 : 255)}; });
  const Picture square = SquareFitter(hidden_colour).Fit(2);
  EXPECT_EQ(At(square, 0, 1), (Bgra{0, 0, 0, 0}));
  EXPECT_EQ(At(square, 1, 1), (Bgra{9, 8, 7, 255}));
}

struct LayoutCase {
  const char* name;
  PixelLayout layout;
  std::vector<std::uint8_t> rows;  // 3 × 2 pixels, padding included
  std::vector<PaletteEntry> palette;
  std::vector<Bgra> expected;      // top row first
};

std::vector<LayoutCase> LayoutCases() {
  const std::vector<PaletteEntry> three = {{1, 2, 3}, {40, 50, 60}, {200, 210, 220}};
  return {
      {"1-bit", PixelLayout::kIndexed1, {0b1010'0000, 0, 0, 0, 0b0110'0000, 0, 0, 0}, {{1, 2, 3}, {4, 5, 6}},
       {{4, 5, 6, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}, {4, 5, 6, 255}}},
      {"4-bit, index past the palette", PixelLayout::kIndexed4, {0x01, 0x20, 0, 0, 0x0F, 0x12, 0, 0}, three,
       {{1, 2, 3, 255}, {40, 50, 60, 255}, {200, 210, 220, 255},
        {1, 2, 3, 255}, {0, 0, 0, 255}, {40, 50, 60, 255}}},
      {"8-bit, index past the palette", PixelLayout::kIndexed8, {2, 1, 0, 0, 255, 3, 2, 0}, three,
       {{200, 210, 220, 255}, {40, 50, 60, 255}, {1, 2, 3, 255},
        {0, 0, 0, 255}, {0, 0, 0, 255}, {200, 210, 220, 255}}},
      {"24-bit, padded rows", PixelLayout::kBgr24,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE}, {},
       {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}, {13, 14, 15, 255}, {16, 17, 18, 255}}},
      {"32-bit, fourth byte ignored", PixelLayout::kBgrx32,
       {1, 2, 3, 0, 4, 5, 6, 7, 7, 8, 9, 128, 10, 11, 12, 0, 13, 14, 15, 1, 16, 17, 18, 254}, {},
       {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}, {13, 14, 15, 255}, {16, 17, 18, 255}}},
      {"32-bit with alpha, as it is", PixelLayout::kBgra32,
       {1, 2, 3, 0, 4, 5, 6, 7, 7, 8, 9, 128, 10, 11, 12, 0, 13, 14, 15, 1, 16, 17, 18, 254}, {},
       {{1, 2, 3, 0}, {4, 5, 6, 7}, {7, 8, 9, 128}, {10, 11, 12, 0}, {13, 14, 15, 1}, {16, 17, 18, 254}}},
  };
}

Picture FromRows(const LayoutCase& c, int width, int height) {
  Picture picture(width, height, c.layout);
  EXPECT_EQ(picture.Bytes().size(), c.rows.size());
  std::copy(c.rows.begin(), c.rows.end(), picture.Bytes().begin());
  picture.Palette() = c.palette;
  return picture;
}

TEST(ToStraightBgraTest, EveryLayoutAsBlueGreenRedAlpha) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    const Picture bgra = ToStraightBgra(FromRows(c, 3, 2));
    ASSERT_EQ(bgra.Layout(), PixelLayout::kBgra32);
    ASSERT_EQ(bgra.Width(), 3);
    ASSERT_EQ(bgra.Height(), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(bgra, i % 3, i / 3), c.expected[static_cast<std::size_t>(i)]) << i;
  }
}

// The fitter reads each layout itself (for box levels and for direct
// filtering); it must see what ToStraightBgra sees.
TEST(FitSquareTest, EveryLayoutFitsAsItsStraightForm) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    // Tile the 3 × 2 case into 99 × 66, with odd sides.
    const Picture tile = FromRows(c, 3, 2);
    Picture picture(99, 66, c.layout);
    picture.Palette() = c.palette;
    const int bits = BitsPerPixel(c.layout);
    for (int y = 0; y < 66; ++y) {
      for (int x = 0; x < 99; ++x) {
        const auto from = tile.Row(y % 2);
        const auto to = picture.Row(y);
        const int bit = (x % 3) * bits;
        const int to_bit = x * bits;
        for (int b = 0; b < bits; ++b) {
          const int on = (from[(bit + b) / 8] >> (7 - (bit + b) % 8)) & 1;
          if (on != 0) to[(to_bit + b) / 8] |= static_cast<std::uint8_t>(0x80 >> ((to_bit + b) % 8));
        }
      }
    }
    const Picture straight = ToStraightBgra(picture);
    SquareFitter from_layout(picture);
    SquareFitter from_straight(straight);
    for (const int size : {16, 40, 128}) {  // box levels, directly, enlarged
      SCOPED_TRACE(size);
      const Picture a = from_layout.Fit(size);
      const Picture b = from_straight.Fit(size);
      int differ = 0;
      for (std::size_t i = 0; i < a.Bytes().size(); ++i) differ += std::abs(a.Bytes()[i] - b.Bytes()[i]) > 1;
      EXPECT_EQ(differ, 0);
    }
  }
}

// The fitter keeps the level it last filtered from; any order of sizes
// must give what a fresh fitter gives.
TEST(FitSquareTest, OrderOfSizesDoesNotChangeTheResult) {
  const Picture picture = MakeBgra(601, 333, [](int x, int y) {
    return Bgra{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y),
                static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 200)};
  });
  SquareFitter reused(picture);
  for (const int size : {16, 256, 48, 20, 96, 96, 32, 16}) {
    SCOPED_TRACE(size);
    const Picture again = reused.Fit(size);
    const Picture fresh = SquareFitter(picture).Fit(size);
    EXPECT_TRUE(std::equal(again.Bytes().begin(), again.Bytes().end(), fresh.Bytes().begin()));
  }
}

TEST(FitSquareTest, RefusesSizesOutOfRangeAndEmptyPictures) {
  const Picture picture = MakeBgra(4, 4, [](int, int) { return Bgra{1, 2, 3, 255}; });
  SquareFitter fitter(picture);
  for (const int size : {0, -1, 1025}) {
    SCOPED_TRACE(size);
    try {
      fitter.Fit(size);
      ADD_FAILURE() << "fitted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Message(), kIconImageNotValid);
    }
  }
  EXPECT_EQ(fitter.Fit(1024).Width(), 1024);
  const Picture empty;
  EXPECT_THROW(SquareFitter{empty}, InvalidPicture);
}

// A camera-sized picture reduced for a whole set keeps its working memory
// small: no float copy of the picture, only of box levels well below it.
TEST(FitSquareTest, ReductionNeedsNoPictureSizedBuffer) {
  if (!testing::LargestAllocationAvailable()) GTEST_SKIP() << "allocation watch not available here";
  const Picture picture = MakeBgra(1000, 750, [](int x, int y) {
    return Bgra{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9, 255};
  });
  const std::size_t largest = testing::LargestAllocationDuring([&] {
    SquareFitter fitter(picture);
    for (const int size : kWindowsSizes) fitter.Fit(size);
  });
  EXPECT_LE(largest, std::size_t{1} << 20);
}

TEST(SrgbTablesTest, BytesSurviveTheRoundTripAndRoundingIsInSrgb) {
  const SrgbTables& srgb = Srgb();
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(LinearToSrgb(srgb, SrgbToLinear(srgb, static_cast<std::uint8_t>(v))), v);
  }
  const auto reference = [](double linear) {
    const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return encoded * 255.0;
  };
  int wrong = 0;
  for (int i = 0; i <= 200000; ++i) {
    const float linear = static_cast<float>(i) / 200000.0f;
    const double exact = reference(linear);
    const int got = LinearToSrgb(srgb, linear);
    // Only values within a hair of a rounding boundary may go either way.
    if (std::abs(got - exact) > 0.5 + 1e-4) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(LinearToSrgb(srgb, -0.5f), 0);
  EXPECT_EQ(LinearToSrgb(srgb, 1.5f), 255);
  EXPECT_EQ(LinearToSrgb(srgb, std::nanf("")), 0);
}

}  // namespace
}  // namespace mefa
