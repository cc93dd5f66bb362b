// WebP pictures over libwebp: still pictures, lossy or lossless, and the
// first frame of an animation, alpha kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"

namespace mefa {

// What the first chunk says, read without the codec: the canvas (VP8X) or
// the image's own size (VP8, VP8L). Nothing when the bytes are not a WebP
// header.
struct WebpHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool animated = false;
};
inline constexpr std::size_t kWebpHeadBytes = 30;
std::optional<WebpHeader> ProbeWebp(std::span<const std::uint8_t> head);

// Reads from the source's position: the header first, held against the
// limits (PictureTooLarge) before anything picture-sized is read or made;
// then only the chunks the picture needs (metadata chunks are skipped
// unread, and of an animation only the first frame is read). The first
// frame sits on a transparent canvas of the animation's size. Gives 32-bit
// straight alpha; a pixel with alpha 0 is 0, 0, 0, 0. Every failure is
// "Invalid image" (or "Out of memory").
Picture DecodeWebp(ByteSource& source, const PictureLimits& limits);

}  // namespace mefa
