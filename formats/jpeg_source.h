// The library's data source: a 4096-byte buffer refilled from a byte feed
// (a picture file, or bytes held in memory).
#pragma once

#include <cstdint>
#include <exception>

#include "core/byte_source.h"

#include "formats/jpeg_library.h"

namespace mefa {

inline constexpr std::size_t kJpegSourceBufferSize = 4096;

// Copies up to `capacity` next bytes into `into` and stores their count
// (0 at the end). Returns false when the bytes cannot be had; the feed has
// then parked the failure with the session. Never throws.
using JpegFeedRead = bool (*)(void* context, JOCTET* into, std::size_t capacity, std::size_t* count) noexcept;

struct JpegByteFeed {
  JpegFeedRead read = nullptr;
  void* context = nullptr;
};

// Bytes pulled from a source, never more than it held when decoding began.
// A shortfall (the file shrank) is parked as "Stream read error".
struct JpegSourceFeed {
  ByteSource* source = nullptr;
  std::uint64_t left = 0;
  std::exception_ptr* parked = nullptr;
};

JpegByteFeed FeedFrom(JpegSourceFeed& feed);

// Attaches the source, its buffer taken from the permanent pool. Runs inside
// a guarded step, as it allocates.
void AttachJpegSource(j_decompress_ptr cinfo, JpegByteFeed feed);

}  // namespace mefa
