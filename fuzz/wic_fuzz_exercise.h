// What the GIF and PNG fuzz targets share: probe, load and assignment of
// one input. Every failure must be a clean mefa::Exception, the probe must
// agree with the load, and the bitmap must be a whole premultiplied 32-bit
// DIB.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/errors.h"
#include "imaging/streams.h"
#include "imaging/wic_image.h"

namespace mefa::fuzz {

// Larger declared pictures are refused by the command before decoding; the
// fuzzer leaves them alone so its memory goes on the parsing paths.
inline constexpr long long kMaxFuzzedSide = 4096;

inline void CheckWicPicture(const TBitmap& picture, const DeclaredSize& declared) {
  if (picture.Width() != declared.width || picture.Height() != declared.height) std::abort();
  const HBITMAP store = picture.Handle();
  if (!store || picture.PixelFormat() != TPixelFormat::pf32bit || picture.AlphaFormat() != TAlphaFormat::afDefined) {
    std::abort();
  }
  const std::size_t expected =
      static_cast<std::size_t>(picture.Width()) * 4u * static_cast<std::size_t>(picture.Height());
  if (store->bits.size() != expected) std::abort();
  for (std::size_t i = 0; i + 3 < store->bits.size(); i += 4) {
    const std::uint8_t alpha = store->bits[i + 3];
    if (store->bits[i] > alpha || store->bits[i + 1] > alpha || store->bits[i + 2] > alpha) std::abort();
  }
}

inline void ExerciseWicInput(std::span<const std::uint8_t> bytes) {
  DeclaredSize declared;
  bool probed = false;
  try {
    TBytesStream probe_stream(bytes);
    declared = ProbeWic(probe_stream);
    probed = true;
  } catch (const Exception&) {
  }
  if (probed && (declared.width > kMaxFuzzedSide || declared.height > kMaxFuzzedSide)) return;

  try {
    TBytesStream stream(bytes);
    TWICImage wic;
    wic.LoadFromStream(stream);
    TBitmap picture;
    picture.Assign(wic);
    // Loading what the probe refused would let the command turn away a
    // good picture, or take one it never sized.
    if (!probed) std::abort();
    CheckWicPicture(picture, declared);
  } catch (const Exception&) {
  }
}

}  // namespace mefa::fuzz
