/*
 * Rounds the transparent margin, centres a smaller picture in a square and blends a colour behind
 * it. FitFramed ties the steps together: the fitter draws the inner square, Framed copies it into
 * the middle, and only then is the background applied, so that the colour also fills the margin.
 */
#include "scale/framing.h"

#include <algorithm>
#include <cstring>

#include "core/failures.h"
#include "scale/linear_light.h"

namespace mefa {

// Adding 50 rounds halves up: 10% of 16 is (160 + 50) / 100 = 2.
int PadPixels(int size, int percent) { return (size * percent + 50) / 100; }

Picture Framed(Picture inner, int size) {
  if (inner.Width() == size && inner.Height() == size) return inner;
  if (inner.Layout() != PixelLayout::kBgra32 || inner.Width() > size || inner.Height() > size) ThrowIconImageNotValid();
  Picture square(size, size, PixelLayout::kBgra32);
  // An odd remainder puts the extra pixel on the right and at the bottom.
  const int left = (size - inner.Width()) / 2;
  const int top = (size - inner.Height()) / 2;
  for (int y = 0; y < inner.Height(); ++y) {
    std::memcpy(square.Row(top + y).data() + static_cast<std::size_t>(left) * 4, inner.Row(y).data(),
                static_cast<std::size_t>(inner.Width()) * 4);
  }
  return square;
}

Picture FitFramed(SquareFitter& fitter, int size, const Framing& framing) {
  // A 40% margin on side 2 is 1 pixel each way and leaves 0, hence the floor of 1.
  const int inner = std::max(1, size - 2 * PadPixels(size, framing.pad_percent));
  Picture square = Framed(fitter.Fit(inner), size);
  if (framing.background) PutOnBackground(square, *framing.background);
  return square;
}

void PutOnBackground(Picture& square, Colour background) {
  const SrgbTables& srgb = Srgb();
  const float under_alpha = static_cast<float>(background.alpha) / 255.0f;
  const float under[3] = {SrgbToLinear(srgb, background.blue), SrgbToLinear(srgb, background.green),
                          SrgbToLinear(srgb, background.red)};
  for (int y = 0; y < square.Height(); ++y) {
    std::uint8_t* pixel = square.Row(y).data();
    for (int x = 0; x < square.Width(); ++x, pixel += 4) {
      const float alpha = static_cast<float>(pixel[3]) / 255.0f;
      const float below = under_alpha * (1.0f - alpha);
      const float out_alpha = alpha + below;
      // Skipping also avoids a division by zero.
      if (out_alpha <= 0.0f) continue;  // stays 0, 0, 0, 0
      for (int c = 0; c < 3; ++c) {
        const float linear = (SrgbToLinear(srgb, pixel[c]) * alpha + under[c] * below) / out_alpha;
        pixel[c] = LinearToSrgb(srgb, linear);
      }
      pixel[3] = static_cast<std::uint8_t>(std::min(out_alpha, 1.0f) * 255.0f + 0.5f);
      if (pixel[3] == 0) pixel[0] = pixel[1] = pixel[2] = 0;
    }
  }
}

}  // namespace mefa
