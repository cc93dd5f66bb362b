/*
 * Reads a JPEG's size, greyness and scan structure without decompressing any pixels. Both entry
 * points wrap their source in a byte feed and share CheckWithFeed, which runs the header step in a
 * session and returns the facts copied out of the library's struct. The stream version also
 * settles which failure wins when both the header and the stream are bad.
 */
#include "imaging/jpeg_header.h"

#include <algorithm>
#include <array>

#include "imaging/errors.h"
#include "imaging/jpeg_memory_source.h"
#include "imaging/jpeg_session.h"
#include "imaging/streams.h"

namespace mefa {
namespace {

struct HeaderStepContext {
  JpegByteFeed feed;
  JpegHeaderFacts facts;
};

void ReadHeaderStep(j_decompress_ptr cinfo, void* context) {
  auto* step = static_cast<HeaderStepContext*>(context);
  AttachJpegMemorySource(cinfo, step->feed);
  (void)jpeg_read_header(cinfo, TRUE);
  step->facts.width = static_cast<int>(cinfo->image_width);
  step->facts.height = static_cast<int>(cinfo->image_height);
  // Tests the colour space stored in the file, not the one chosen for output.
  step->facts.grayscale = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  step->facts.progressive = jpeg_has_multiple_scans(cinfo) != FALSE;
}

JpegHeaderFacts CheckWithFeed(JpegSession& session, JpegByteFeed feed) {
  HeaderStepContext context{feed, {}};
  session.Run(ReadHeaderStep, &context);
  return context.facts;
}

// Pulls from a stream, never past the bytes the caller counted.
struct StreamFeed {
  TStream* stream = nullptr;
  std::uint64_t left = 0;
  std::exception_ptr* parked = nullptr;
};

// Called from inside the C library, which no exception may unwind through, so a failure is parked
// and reported as false.
bool ReadStream(void* context, JOCTET* into, std::size_t capacity, std::size_t* count) noexcept {
  auto* feed = static_cast<StreamFeed*>(context);
  *count = 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, feed->left));
  // An exhausted count is the end of the data, not a failure: true with a count of 0.
  if (wanted == 0) return true;
  try {
    feed->stream->ReadBuffer(std::span<std::uint8_t>(into, wanted));
  } catch (...) {
    *feed->parked = std::current_exception();
    return false;
  }
  // Lowered only after a successful read, so ReadRestOrFail knows exactly what remains.
  feed->left -= wanted;
  *count = wanted;
  return true;
}

// Loading reads every byte before it checks the header, so a stream that
// cannot deliver them fails with "Stream read error" even where the header
// itself is at fault.
void ReadRestOrFail(StreamFeed& feed) {
  std::array<std::uint8_t, kJpegSourceBufferSize> scratch;
  while (feed.left > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), feed.left));
    feed.stream->ReadBuffer(std::span<std::uint8_t>(scratch.data(), wanted));
    feed.left -= wanted;
  }
}

}  // namespace

JpegHeaderFacts CheckJpegHeader(std::span<const std::uint8_t> bytes) {
  JpegSession session;
  JpegSpanFeed span{bytes.data(), bytes.size(), 0};
  return CheckWithFeed(session, FeedFrom(span));
}

JpegHeaderFacts CheckJpegHeader(TStream& stream, std::uint64_t count) {
  JpegSession session;
  StreamFeed stream_feed{&stream, count, &session.parked_failure()};
  try {
    return CheckWithFeed(session, JpegByteFeed{ReadStream, &stream_feed});
  } catch (const EJPEG&) {
    // If this throws, its error replaces the EJPEG; otherwise the header's own error goes on.
    ReadRestOrFail(stream_feed);
    throw;
  }
}

}  // namespace mefa
