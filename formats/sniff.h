// Which decoder a picture's first bytes call for. The name of the file
// plays no part: content alone decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mefa {

enum class ContentType { kPng, kGif, kBmp, kJpeg, kUnknown };

// Enough leading bytes for every signature below.
inline constexpr std::size_t kSniffBytes = 8;

// PNG signature, "GIF87a"/"GIF89a", "BM", or FF D8 FF; anything else
// (shorter input too) is unknown.
ContentType SniffContent(std::span<const std::uint8_t> head);

}  // namespace mefa
