#include "scale/fit_square.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/failures.h"
#include "core/pixel_memory.h"
#include "scale/linear_light.h"

// The resizer's own code lives in this file alone, its functions static.
#if defined(_MSC_VER)
#pragma warning(push, 0)
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
// Debian puts stb's headers in a folder of their own; other package
// managers (vcpkg on Windows) put them at the top.
#if __has_include(<stb/stb_image_resize.h>)
#include <stb/stb_image_resize.h>
#else
#include <stb_image_resize.h>
#endif
#if defined(_MSC_VER)
#pragma warning(pop)
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace mefa {
namespace {

constexpr int kMaxSize = 1024;
constexpr std::size_t kChannels = 4;  // blue, green, red, alpha
constexpr int kAlpha = 3;
// Catmull-Rom interpolates (a pixel on the grid keeps its value), so small
// entries stay crisp; its slight overshoot is clamped when encoding.
constexpr stbir_filter kFilter = STBIR_FILTER_CATMULLROM;

struct Extent {
  int width = 0;
  int height = 0;
  int Longer() const { return std::max(width, height); }
  // An odd side keeps its last column or row, paired with itself.
  Extent Halved() const { return {(width + 1) / 2, (height + 1) / 2}; }
};

std::size_t FloatsIn(Extent extent) {
  return static_cast<std::size_t>(extent.width) * static_cast<std::size_t>(extent.height) * kChannels;
}

// The most 2 × 2 box steps that still leave the longer side at least twice
// the size: the filter then reduces by 2 to 4 and sees every detail the
// boxes kept. 0 when the picture itself is smaller than that.
int ChooseLevel(Extent picture, int size) {
  int level = 0;
  for (Extent next = picture.Halved(); next.Longer() >= 2 * size; next = next.Halved()) ++level;
  return level;
}

// Indexed, 24-bit or 32-bit rows as premultiplied linear-light floats.
class RowDecoder {
 public:
  RowDecoder(PixelLayout layout, std::span<const PaletteEntry> palette) : layout_(layout), srgb_(Srgb()) {
    if (!IsIndexed(layout)) return;
    for (std::size_t i = 0; i < 256; ++i) {
      const PaletteEntry entry = i < palette.size() ? palette[i] : PaletteEntry{};
      palette_[i] = {SrgbToLinear(srgb_, entry.blue), SrgbToLinear(srgb_, entry.green),
                     SrgbToLinear(srgb_, entry.red), 1.0f};
    }
  }
  explicit RowDecoder(const Picture& picture) : RowDecoder(picture.Layout(), picture.Palette()) {}

  // Pixels first, first + step, ... below `width`, packed into `out`.
  void Decode(const std::uint8_t* row, int width, float* out, int first = 0, int step = 1) const {
    switch (layout_) {
      case PixelLayout::kIndexed1:
      case PixelLayout::kIndexed4:
      case PixelLayout::kIndexed8: {
        const int bits = BitsPerPixel(layout_);
        for (int x = first; x < width; x += step, out += kChannels) {
          std::memcpy(out, palette_[PaletteIndexAt(row, bits, x)].data(), sizeof(float) * kChannels);
        }
        return;
      }
      case PixelLayout::kBgr24: DecodeOpaque(row, 3, width, out, first, step); return;
      case PixelLayout::kBgrx32: DecodeOpaque(row, 4, width, out, first, step); return;
      case PixelLayout::kBgra32:
        for (int x = first; x < width; x += step, out += kChannels) {
          const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
          const float alpha = static_cast<float>(pixel[3]) * (1.0f / 255.0f);
          out[0] = SrgbToLinear(srgb_, pixel[0]) * alpha;
          out[1] = SrgbToLinear(srgb_, pixel[1]) * alpha;
          out[2] = SrgbToLinear(srgb_, pixel[2]) * alpha;
          out[3] = alpha;
        }
        return;
    }
  }

 private:
  void DecodeOpaque(const std::uint8_t* row, int bytes, int width, float* out, int first, int step) const {
    for (int x = first; x < width; x += step, out += kChannels) {
      const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes);
      out[0] = SrgbToLinear(srgb_, pixel[0]);
      out[1] = SrgbToLinear(srgb_, pixel[1]);
      out[2] = SrgbToLinear(srgb_, pixel[2]);
      out[3] = 1.0f;
    }
  }

  PixelLayout layout_;
  const SrgbTables& srgb_;
  std::array<std::array<float, kChannels>, 256> palette_{};
};

// One row of the next level from two rows of width `width`.
void HalveRows(const float* upper, const float* lower, int width, float* out) {
  for (int pairs = width / 2; pairs > 0; --pairs, upper += 2 * kChannels, lower += 2 * kChannels, out += kChannels) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      out[c] = 0.25f * ((upper[c] + upper[c + kChannels]) + (lower[c] + lower[c + kChannels]));
    }
  }
  if (width % 2 != 0) {
    for (std::size_t c = 0; c < kChannels; ++c) out[c] = 0.5f * (upper[c] + lower[c]);
  }
}

// A box-reduced level: premultiplied linear-light rows, packed.
struct FloatLevel {
  int index = 0;  // halvings from the picture
  Extent extent;
  PixelBuffer<float> pixels;
};

// Halves rows as they come in, keeping only one waiting row per step, so
// that no step but the last is ever stored whole. A caller writes each row
// of the first level into Slot(0), then calls Commit(0).
class Halving {
 public:
  Halving(Extent first, int first_index, int steps) : steps_(steps) {
    Extent extent = first;
    for (int i = 0; i < steps; ++i) {
      const std::size_t floats = static_cast<std::size_t>(extent.width) * kChannels;
      stages_.push_back({extent.width, std::vector<float>(floats), std::vector<float>(floats), false});
      extent = extent.Halved();
    }
    result_.index = first_index + steps;
    result_.extent = extent;
    result_.pixels = PixelBuffer<float>(FloatsIn(extent), false);
  }

  float* Slot(int stage) {
    if (stage == steps_) {
      return result_.pixels.data() + static_cast<std::size_t>(rows_done_) * FloatsIn({result_.extent.width, 1});
    }
    Stage& s = stages_[static_cast<std::size_t>(stage)];
    return s.waiting ? s.incoming.data() : s.pending.data();
  }

  void Commit(int stage) {
    if (stage == steps_) {
      ++rows_done_;
      return;
    }
    Stage& s = stages_[static_cast<std::size_t>(stage)];
    if (!s.waiting) {
      s.waiting = true;
      return;
    }
    HalveRows(s.pending.data(), s.incoming.data(), s.width, Slot(stage + 1));
    s.waiting = false;
    Commit(stage + 1);
  }

  // Pairs each odd last row with itself, lowest step first.
  FloatLevel Finish() {
    for (int stage = 0; stage < steps_; ++stage) {
      Stage& s = stages_[static_cast<std::size_t>(stage)];
      if (!s.waiting) continue;
      HalveRows(s.pending.data(), s.pending.data(), s.width, Slot(stage + 1));
      s.waiting = false;
      Commit(stage + 1);
    }
    return std::move(result_);
  }

 private:
  struct Stage {
    int width;
    std::vector<float> pending;
    std::vector<float> incoming;
    bool waiting;
  };
  int steps_;
  std::vector<Stage> stages_;
  FloatLevel result_;
  int rows_done_ = 0;
};

// Where the fitted picture sits in its square.
struct Placement {
  int x = 0;
  int y = 0;
  Extent extent;
};

Placement Place(Extent picture, int size) {
  const int longer = picture.Longer();
  const auto shorter = [&](int side) {
    const long long scaled = (2LL * side * size + longer) / (2LL * longer);  // rounded
    return static_cast<int>(std::max(1LL, scaled));
  };
  const Extent fitted = picture.width >= picture.height ? Extent{size, shorter(picture.height)}
                                                        : Extent{shorter(picture.width), size};
  return {(size - fitted.width) / 2, (size - fitted.height) / 2, fitted};
}

std::uint8_t* PlacedRow(Picture& square, const Placement& place, int y) {
  return square.Row(place.y + y).data() + static_cast<std::size_t>(place.x) * 4;
}

// Straight 8-bit pixels from premultiplied linear ones.
void Encode(const float* in, Picture& square, const Placement& place) {
  const SrgbTables& srgb = Srgb();
  for (int y = 0; y < place.extent.height; ++y) {
    std::uint8_t* out = PlacedRow(square, place, y);
    for (int x = 0; x < place.extent.width; ++x, in += kChannels, out += 4) {
      const float alpha = in[kAlpha];
      if (!(alpha >= 0.5f / 255.0f)) continue;  // stays 0, 0, 0, 0 (also for NaN)
      const float unpremultiply = 1.0f / alpha;
      out[0] = LinearToSrgb(srgb, in[0] * unpremultiply);
      out[1] = LinearToSrgb(srgb, in[1] * unpremultiply);
      out[2] = LinearToSrgb(srgb, in[2] * unpremultiply);
      out[3] = static_cast<std::uint8_t>(std::min(alpha, 1.0f) * 255.0f + 0.5f);
    }
  }
}

void ClearTransparentColours(Picture& square, const Placement& place) {
  for (int y = 0; y < place.extent.height; ++y) {
    std::uint8_t* out = PlacedRow(square, place, y);
    for (int x = 0; x < place.extent.width; ++x, out += 4) {
      if (out[3] == 0) out[0] = out[1] = out[2] = 0;
    }
  }
}

void Require(int resized) {
  if (resized == 0) ThrowOutOfMemory();  // the resizer's only failure
}

// Filters 8-bit pixels straight from the picture (the resizer decodes,
// weights by alpha and encodes itself), so no full-size float copy is made.
void FitEightBit(const std::uint8_t* pixels, int stride, Extent picture, int channels, int alpha_channel,
                 std::uint8_t* out, int out_stride, const Placement& place) {
  Require(stbir_resize(pixels, picture.width, picture.height, stride, out, place.extent.width,
                       place.extent.height, out_stride, STBIR_TYPE_UINT8, channels, alpha_channel, 0,
                       STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, kFilter, kFilter, STBIR_COLORSPACE_SRGB, nullptr));
}

void FitFromPicture(const Picture& picture, const PixelRect& crop, Picture& square, const Placement& place) {
  const Extent extent{crop.width, crop.height};
  const int stride = static_cast<int>(picture.RowBytes());
  // The crop's first pixel; the resizer reads only its rectangle.
  const std::uint8_t* first = IsIndexed(picture.Layout()) ? nullptr
                              : picture.Row(crop.y).data() + static_cast<std::size_t>(crop.x) *
                                                                static_cast<std::size_t>(BitsPerPixel(picture.Layout()) / 8);
  std::uint8_t* out = PlacedRow(square, place, 0);
  const int out_stride = static_cast<int>(square.RowBytes());
  switch (picture.Layout()) {
    case PixelLayout::kBgra32:
      FitEightBit(first, stride, extent, 4, kAlpha, out, out_stride, place);
      ClearTransparentColours(square, place);
      return;
    case PixelLayout::kBgrx32:
      // The fourth bytes are filtered as a colour and then replaced.
      FitEightBit(first, stride, extent, 4, STBIR_ALPHA_CHANNEL_NONE, out, out_stride, place);
      for (int y = 0; y < place.extent.height; ++y) {
        std::uint8_t* row = PlacedRow(square, place, y);
        for (int x = 0; x < place.extent.width; ++x) row[x * 4 + 3] = 255;
      }
      return;
    case PixelLayout::kBgr24: {
      const int fitted_stride = place.extent.width * 3;
      std::vector<std::uint8_t> fitted(static_cast<std::size_t>(fitted_stride) *
                                       static_cast<std::size_t>(place.extent.height));
      FitEightBit(first, stride, extent, 3, STBIR_ALPHA_CHANNEL_NONE, fitted.data(),
                  fitted_stride, place);
      const std::uint8_t* in = fitted.data();
      for (int y = 0; y < place.extent.height; ++y) {
        std::uint8_t* row = PlacedRow(square, place, y);
        for (int x = 0; x < place.extent.width; ++x, in += 3, row += 4) {
          row[0] = in[0];
          row[1] = in[1];
          row[2] = in[2];
          row[3] = 255;
        }
      }
      return;
    }
    case PixelLayout::kIndexed1:
    case PixelLayout::kIndexed4:
    case PixelLayout::kIndexed8:
      // Indexed pictures filtered here are under four times the size a side.
      FitFromPicture(ToStraightBgra(picture), crop, square, place);
      return;
  }
}

void FitFromLevel(const FloatLevel& level, const PixelRect& crop, Picture& square, const Placement& place) {
  // The crop in this level's pixels: the whole level pixels it touches are
  // handed over (so the filter clamps at the crop, not at what lies
  // beyond it), and the exact part of them as the region. An odd side left
  // the last column or row covering only half of its pixel.
  const double scale = 1.0 / static_cast<double>(1 << level.index);
  const double left = crop.x * scale;
  const double top = crop.y * scale;
  const double right = (crop.x + crop.width) * scale;
  const double bottom = (crop.y + crop.height) * scale;
  const int first_x = static_cast<int>(left);
  const int first_y = static_cast<int>(top);
  const int width = std::min(level.extent.width, static_cast<int>(std::ceil(right))) - first_x;
  const int height = std::min(level.extent.height, static_cast<int>(std::ceil(bottom))) - first_y;
  const PixelBuffer<float> fitted(FloatsIn(place.extent), false);
  const int float_stride = static_cast<int>(sizeof(float) * kChannels);
  const float* first = level.pixels.data() + FloatsIn({level.extent.width, first_y}) +
                       static_cast<std::size_t>(first_x) * kChannels;
  Require(stbir_resize_region(first, width, height, level.extent.width * float_stride, fitted.data(),
                              place.extent.width, place.extent.height, place.extent.width * float_stride,
                              STBIR_TYPE_FLOAT, static_cast<int>(kChannels), kAlpha, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                              STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, kFilter, kFilter, STBIR_COLORSPACE_LINEAR, nullptr,
                              static_cast<float>((left - first_x) / width), static_cast<float>((top - first_y) / height),
                              static_cast<float>((right - first_x) / width),
                              static_cast<float>((bottom - first_y) / height)));
  Encode(fitted.data(), square, place);
}

// The next level, written over the rows it is made from: output row y
// ends before input row 2y begins (for y >= 1), and within a row each
// pixel is written after the two it is made from are read. The same sums
// as Halving's.
void HalveInPlace(FloatLevel& level) {
  const Extent from = level.extent;
  const Extent to = from.Halved();
  const std::size_t in_row = FloatsIn({from.width, 1});
  const std::size_t out_row = FloatsIn({to.width, 1});
  float* pixels = level.pixels.data();
  for (int y = 0; y < to.height; ++y) {
    const float* upper = pixels + static_cast<std::size_t>(2 * y) * in_row;
    const float* lower = 2 * y + 1 < from.height ? upper + in_row : upper;
    HalveRows(upper, lower, from.width, pixels + static_cast<std::size_t>(y) * out_row);
  }
  level.extent = to;
  ++level.index;
}

// Box weights along one side: what each pixel counts for in its pixel of
// the level `steps` halvings down, where an odd last pixel is paired with
// itself (as Halving does). Powers of two, so exact.
std::vector<float> BoxWeights(int length, int steps) {
  std::vector<float> weights(static_cast<std::size_t>(length), 1.0f);
  int n = length;
  for (int step = 0; step < steps; ++step) {
    for (int x = 0; x < length; ++x) {
      const int i = x >> step;
      if (i % 2 != 0 || i + 1 != n) weights[static_cast<std::size_t>(x)] *= 0.5f;
    }
    n = (n + 1) / 2;
  }
  return weights;
}

}  // namespace

struct SquareFitter::Levels {
  explicit Levels(const Picture& source)
      : picture(&source), extent{source.Width(), source.Height()}, crop{0, 0, source.Width(), source.Height()} {}
  Levels(Extent whole, FloatLevel reduced)
      : extent(whole), crop{0, 0, whole.width, whole.height}, kept(std::move(reduced)) {}

  // The level `index` (at least 1), from the kept level when that is
  // larger, else from the picture.
  const FloatLevel& Level(int index) {
    if (kept.pixels && kept.index == index) return kept;
    if (kept.pixels && kept.index < index) {
      // In place: a 1024 entry's level from a huge picture is most of the
      // memory allowed, so the next one may not be made beside it.
      while (kept.index < index) HalveInPlace(kept);
      return kept;
    }
    // A reduced picture cannot give back what it no longer holds.
    if (picture == nullptr) ThrowIconImageNotValid();
    kept = FloatLevel{};
    const RowDecoder decoder(*picture);
    Halving halving(extent, 0, index);
    for (int y = 0; y < extent.height; ++y) {
      decoder.Decode(picture->Row(y).data(), extent.width, halving.Slot(0));
      halving.Commit(0);
    }
    kept = halving.Finish();
    return kept;
  }

  const Picture* picture = nullptr;  // none when made from delivered rows
  Extent extent;
  PixelRect crop;
  FloatLevel kept;
};

struct ReducingSink::State {
  State(const RowFormat& format, int level)
      : extent{format.width, format.height}, index(level), layout(format.layout),
        decoder(format.layout, format.palette), any_order(format.any_order) {
    if (!any_order) {
      halving.emplace(extent, 0, index);
      return;
    }
    sums.index = index;
    sums.extent = extent;
    for (int i = 0; i < index; ++i) sums.extent = sums.extent.Halved();
    sums.pixels = PixelBuffer<float>(FloatsIn(sums.extent), true);
    across = BoxWeights(extent.width, index);
    down = BoxWeights(extent.height, index);
    scratch.resize(FloatsIn({extent.width, 1}));
  }

  Extent extent;
  int index;
  PixelLayout layout;
  RowDecoder decoder;
  bool any_order;
  // Top-down rows are halved as they come, exactly as a whole picture is.
  std::optional<Halving> halving;
  int rows_put = 0;
  // Rows in any order are added, weighted, straight into their level pixel.
  FloatLevel sums;
  std::vector<float> across;
  std::vector<float> down;
  std::vector<float> scratch;
};

ReducingSink::ReducingSink(int largest) : largest_(largest) {}
ReducingSink::~ReducingSink() = default;

bool ReducingSink::Begin(const RowFormat& format) {
  state_.reset();
  if (format.width < 1 || format.height < 1) return false;
  const int level = ChooseLevel({format.width, format.height}, std::clamp(largest_, 1, kMaxSize));
  if (level < 1) return false;
  state_ = std::make_unique<State>(format, level);
  return true;
}

void ReducingSink::Put(int y, std::span<const std::uint8_t> row, int first, int step) {
  if (!state_) ThrowInvalidImage();
  State& s = *state_;
  const std::uint64_t row_bits =
      static_cast<std::uint64_t>(s.extent.width) * static_cast<std::uint64_t>(BitsPerPixel(s.layout));
  if (row.size() < (row_bits + 7) / 8 || y < 0 || y >= s.extent.height || first < 0 || step < 1) ThrowInvalidImage();
  if (!s.any_order) {
    if (y != s.rows_put || first != 0 || step != 1) ThrowInvalidImage();
    s.decoder.Decode(row.data(), s.extent.width, s.halving->Slot(0));
    s.halving->Commit(0);
    ++s.rows_put;
    return;
  }
  s.decoder.Decode(row.data(), s.extent.width, s.scratch.data(), first, step);
  const float row_weight = s.down[static_cast<std::size_t>(y)];
  float* sums = s.sums.pixels.data() + FloatsIn({s.sums.extent.width, y >> s.index});
  const float* in = s.scratch.data();
  for (int x = first; x < s.extent.width; x += step, in += kChannels) {
    const float weight = row_weight * s.across[static_cast<std::size_t>(x)];
    float* out = sums + static_cast<std::size_t>(x >> s.index) * kChannels;
    for (std::size_t c = 0; c < kChannels; ++c) out[c] += weight * in[c];
  }
}

bool ReducingSink::Taken() const { return state_ != nullptr; }

SquareFitter::SquareFitter(ReducingSink& finished) {
  if (!finished.state_) ThrowInvalidImage();
  ReducingSink::State& s = *finished.state_;
  FloatLevel level;
  if (s.any_order) {
    level = std::move(s.sums);
  } else {
    if (s.rows_put != s.extent.height) ThrowInvalidImage();
    level = s.halving->Finish();
  }
  levels_ = std::make_unique<Levels>(s.extent, std::move(level));
  finished.state_.reset();
}

SquareFitter::SquareFitter(const Picture& picture) {
  if (picture.Empty()) ThrowInvalidImage();
  levels_ = std::make_unique<Levels>(picture);
}

SquareFitter::~SquareFitter() = default;
SquareFitter::SquareFitter(SquareFitter&&) noexcept = default;

int SquareFitter::Width() const { return levels_->extent.width; }
int SquareFitter::Height() const { return levels_->extent.height; }

PixelRect SquareFitter::Crop() const { return levels_->crop; }

bool SquareFitter::TrimTransparentBorder() {
  Levels& levels = *levels_;
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  const auto take = [&](int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  };
  if (levels.picture != nullptr) {
    const Picture& picture = *levels.picture;
    if (picture.Layout() == PixelLayout::kBgr24 || picture.Layout() == PixelLayout::kBgrx32) return true;
    // Indexed pictures here are small: see Fit.
    const Picture straight = picture.Layout() == PixelLayout::kBgra32 ? Picture() : ToStraightBgra(picture);
    const Picture& pixels = straight.Empty() ? picture : straight;
    for (int y = 0; y < pixels.Height(); ++y) {
      const std::uint8_t* row = pixels.Row(y).data();
      for (int x = 0; x < pixels.Width(); ++x) {
        if (row[4 * static_cast<std::size_t>(x) + 3] != 0) take(x, y);
      }
    }
    if (right < 0) return false;
    levels.crop = {left, top, right - left + 1, bottom - top + 1};
    return true;
  }
  // A reduced level: its pixels stand for 2^index of the picture's a side.
  const FloatLevel& level = levels.kept;
  for (int y = 0; y < level.extent.height; ++y) {
    const float* row = level.pixels.data() + FloatsIn({level.extent.width, y});
    for (int x = 0; x < level.extent.width; ++x) {
      if (row[static_cast<std::size_t>(x) * kChannels + kAlpha] >= 0.5f / 255.0f) take(x, y);
    }
  }
  if (right < 0) return false;
  const int shift = level.index;
  const int x0 = left << shift;
  const int y0 = top << shift;
  levels.crop = {x0, y0, std::min(levels.extent.width, (right + 1) << shift) - x0,
                 std::min(levels.extent.height, (bottom + 1) << shift) - y0};
  return true;
}

PixelRect PlaceInSquare(int width, int height, int size) {
  const Placement place = Place({width, height}, size);
  return {place.x, place.y, place.extent.width, place.extent.height};
}

Picture SquareFitter::Fit(int size) {
  if (size < 1 || size > kMaxSize) ThrowIconImageNotValid();
  const PixelRect crop = levels_->crop;
  const Extent extent{crop.width, crop.height};
  const Placement place = Place(extent, size);
  int level = ChooseLevel(extent, size);
  // Delivered rows were reduced: only box levels remain, the kept one the
  // finest (a trimmed picture may want finer).
  if (levels_->picture == nullptr) level = std::max(level, levels_->kept.index);
  if (level == 0 && extent.width == size && extent.height == size) {
    Picture square(size, size, PixelLayout::kBgra32);
    const Picture straight = ToStraightBgra(*levels_->picture);
    for (int y = 0; y < size; ++y) {
      std::memcpy(square.Row(y).data(), straight.Row(crop.y + y).data() + static_cast<std::size_t>(crop.x) * 4,
                  static_cast<std::size_t>(size) * 4);
    }
    ClearTransparentColours(square, place);
    return square;
  }
  Picture square(size, size, PixelLayout::kBgra32);
  if (level == 0) {
    FitFromPicture(*levels_->picture, crop, square, place);
  } else {
    FitFromLevel(levels_->Level(level), crop, square, place);
  }
  return square;
}


}  // namespace mefa
