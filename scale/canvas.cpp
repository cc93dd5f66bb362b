#include "scale/canvas.h"

#include <algorithm>
#include <cstring>

#include "core/failures.h"
#include "scale/linear_light.h"

namespace mefa {
namespace {

constexpr int kCircleSamples = 4;  // per pixel and axis, for the edge

}  // namespace

Picture Centred(const Picture& picture, int width, int height) {
  if (picture.Layout() != PixelLayout::kBgra32) ThrowIconImageNotValid();
  Picture canvas(width, height, PixelLayout::kBgra32);
  // Offsets of the picture in the canvas; negative where it is cut.
  const int left = (width - picture.Width()) / 2;
  const int top = (height - picture.Height()) / 2;
  const int from_x = std::max(0, -left);
  const int to_x = std::min(picture.Width(), width - left);
  for (int y = std::max(0, -top); y < std::min(picture.Height(), height - top); ++y) {
    if (to_x <= from_x) break;
    std::memcpy(canvas.Row(top + y).data() + static_cast<std::size_t>(left + from_x) * 4,
                picture.Row(y).data() + static_cast<std::size_t>(from_x) * 4,
                static_cast<std::size_t>(to_x - from_x) * 4);
  }
  return canvas;
}

void KeepInsideCircle(Picture& square) {
  const double radius = square.Width() / 2.0;
  const double centre_x = square.Width() / 2.0;
  const double centre_y = square.Height() / 2.0;
  for (int y = 0; y < square.Height(); ++y) {
    std::uint8_t* pixel = square.Row(y).data();
    for (int x = 0; x < square.Width(); ++x, pixel += 4) {
      int inside = 0;
      for (int sy = 0; sy < kCircleSamples; ++sy) {
        for (int sx = 0; sx < kCircleSamples; ++sx) {
          const double dx = x + (sx + 0.5) / kCircleSamples - centre_x;
          const double dy = y + (sy + 0.5) / kCircleSamples - centre_y;
          inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
        }
      }
      constexpr int kAll = kCircleSamples * kCircleSamples;
      pixel[3] = static_cast<std::uint8_t>((pixel[3] * inside + kAll / 2) / kAll);
      if (pixel[3] == 0) pixel[0] = pixel[1] = pixel[2] = 0;
    }
  }
}

void ToWhiteSilhouette(Picture& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* pixel = picture.Row(y).data();
    for (int x = 0; x < picture.Width(); ++x, pixel += 4) {
      const std::uint8_t shade = pixel[3] == 0 ? 0 : 255;
      pixel[0] = pixel[1] = pixel[2] = shade;
    }
  }
}

void ToLuminanceGrey(Picture& picture) {
  const SrgbTables& srgb = Srgb();
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* pixel = picture.Row(y).data();
    for (int x = 0; x < picture.Width(); ++x, pixel += 4) {
      const float luminance = 0.0722f * SrgbToLinear(srgb, pixel[0]) + 0.7152f * SrgbToLinear(srgb, pixel[1]) +
                              0.2126f * SrgbToLinear(srgb, pixel[2]);
      pixel[0] = pixel[1] = pixel[2] = LinearToSrgb(srgb, luminance);
    }
  }
}

void DrawOver(Picture& canvas, const Picture& top) {
  if (canvas.Width() != top.Width() || canvas.Height() != top.Height()) ThrowIconImageNotValid();
  const SrgbTables& srgb = Srgb();
  for (int y = 0; y < canvas.Height(); ++y) {
    std::uint8_t* under = canvas.Row(y).data();
    const std::uint8_t* over = top.Row(y).data();
    for (int x = 0; x < canvas.Width(); ++x, under += 4, over += 4) {
      const float alpha = static_cast<float>(over[3]) / 255.0f;
      const float below = static_cast<float>(under[3]) / 255.0f * (1.0f - alpha);
      const float out_alpha = alpha + below;
      if (out_alpha <= 0.0f) continue;
      for (int c = 0; c < 3; ++c) {
        const float linear = (SrgbToLinear(srgb, over[c]) * alpha + SrgbToLinear(srgb, under[c]) * below) / out_alpha;
        under[c] = LinearToSrgb(srgb, linear);
      }
      under[3] = static_cast<std::uint8_t>(std::min(out_alpha, 1.0f) * 255.0f + 0.5f);
      if (under[3] == 0) under[0] = under[1] = under[2] = 0;
    }
  }
}

bool HasTransparency(const Picture& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* pixel = picture.Row(y).data();
    for (int x = 0; x < picture.Width(); ++x, pixel += 4) {
      if (pixel[3] != 255) return true;
    }
  }
  return false;
}

}  // namespace mefa
