// The library's data source: a 4096-byte buffer refilled from a byte feed
// (bytes held in memory, or a stream for the header probe).
#pragma once

#include <cstdint>

#include "imaging/jpeg_library.h"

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

// Bytes held in memory, fed from the first.
struct JpegSpanFeed {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};
JpegByteFeed FeedFrom(JpegSpanFeed& span);

// Attaches the source, its buffer taken from the permanent pool. Runs inside
// a guarded step, as it allocates.
void AttachJpegMemorySource(j_decompress_ptr cinfo, JpegByteFeed feed);

}  // namespace mefa
