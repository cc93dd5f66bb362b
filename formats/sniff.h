// Which decoder a picture's first bytes call for. The name of the file
// plays no part: content alone decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mefa {

enum class ContentType { kPng, kGif, kBmp, kJpeg, kWebp, kUnknown };

// Enough leading bytes for the PNG, GIF, BMP and JPEG signatures, all a
// GIF-or-PNG name needs; WebP's needs the longer count.
inline constexpr std::size_t kSniffBytes = 8;
inline constexpr std::size_t kSniffBytesWithWebp = 12;

// PNG signature, "GIF87a"/"GIF89a", "BM", FF D8 FF, or "RIFF" with
// "WEBP" at 8; anything else (shorter input too) is unknown.
ContentType SniffContent(std::span<const std::uint8_t> head);

}  // namespace mefa
