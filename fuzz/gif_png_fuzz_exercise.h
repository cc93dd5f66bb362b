// What the GIF and PNG fuzz targets share: one input decoded from memory
// with the icon limits, then written as an icon. Failures and refusals are
// expected outcomes; anything else thrown, or a picture that breaks the
// decoders' promises, crashes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "icon/ico_writer.h"

namespace mefa::fuzz {

// 32-bit straight alpha, whole rows, and nothing coloured under alpha 0.
inline void CheckGifOrPngPicture(const Picture& picture) {
  if (picture.Empty() || picture.Layout() != PixelLayout::kBgra32) std::abort();
  if (picture.RowBytes() != static_cast<std::size_t>(picture.Width()) * 4u) std::abort();
  const auto bytes = picture.Bytes();
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    if (bytes[i + 3] == 0 && (bytes[i] | bytes[i + 1] | bytes[i + 2]) != 0) std::abort();
  }
}

// The size a decoder refuses with when nothing is allowed must be the size
// it decodes: the conversion command decides from that refusal alone.
template <typename Decode>
void CheckRefusalSize(Decode decode, std::span<const std::uint8_t> bytes, const Picture& picture) {
  try {
    MemorySource source(bytes);
    decode(source, PictureLimits{0, 0});
  } catch (const PictureTooLarge& refusal) {
    if (refusal.Size() != PictureSize{picture.Width(), picture.Height()}) std::abort();
    return;
  } catch (const Failure&) {
  }
  std::abort();  // decoded with the limits, yet not refused without any
}

template <typename Decode>
void ExerciseGifOrPngInput(Decode decode, std::span<const std::uint8_t> bytes) {
  try {
    MemorySource source(bytes);
    const Picture picture = decode(source, kIconPictureLimits);
    CheckGifOrPngPicture(picture);
    CheckRefusalSize(decode, bytes, picture);
    if (WriteIco(picture).empty()) std::abort();
  } catch (const Failure&) {
  } catch (const PictureTooLarge&) {
  }
}

}  // namespace mefa::fuzz
