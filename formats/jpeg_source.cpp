/*
 * Feeds libjpeg from a byte feed through one reused buffer. AttachJpegSource installs the
 * callbacks with the buffer marked empty, so the library's first need for data calls
 * FillInputBuffer, which reads through the feed. ReadSource, the reader FeedFrom supplies, parks a
 * C++ exception and returns false, and FillInputBuffer turns that into a library error.
 */
#include "formats/jpeg_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace mefa {
namespace {

struct LibrarySource {
  jpeg_source_mgr pub;  // first, so the library's pointer is ours too
  JOCTET* buffer;
  boolean start_of_file;
  JpegByteFeed feed;
};

LibrarySource* SourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<LibrarySource*>(cinfo->src); }

void InitSource(j_decompress_ptr cinfo) { SourceOf(cinfo)->start_of_file = TRUE; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  LibrarySource* const source = SourceOf(cinfo);
  std::size_t count = 0;
  if (!source->feed.read(source->feed.context, source->buffer, kJpegSourceBufferSize, &count)) {
    ERREXIT(cinfo, JERR_FILE_READ);
  }
  if (count == 0) {
    // Only a feed that gives nothing on its first read is an error here; ERREXIT does not return.
    if (source->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A cut-off file ends as if its end-of-image marker had come.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = count;
  source->start_of_file = FALSE;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes <= 0) return;
  LibrarySource* const source = SourceOf(cinfo);
  std::size_t left_to_skip = static_cast<std::size_t>(num_bytes);
  // Skipping 5000 bytes with 1000 buffered leaves 4000 to skip; a refill of 4096 then leaves 96
  // unread. Past the end each refill supplies the two marker bytes, so the loop still ends.
  while (left_to_skip > source->pub.bytes_in_buffer) {
    left_to_skip -= source->pub.bytes_in_buffer;
    (void)FillInputBuffer(cinfo);
  }
  source->pub.next_input_byte += left_to_skip;
  source->pub.bytes_in_buffer -= left_to_skip;
}

void TermSource(j_decompress_ptr) {}

bool ReadSource(void* context, JOCTET* into, std::size_t capacity, std::size_t* count) noexcept {
  auto* feed = static_cast<JpegSourceFeed*>(context);
  *count = 0;
  // The minimum is taken in 64 bits, so narrowing to size_t cannot cut off a large remainder.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, feed->left));
  if (wanted == 0) return true;
  try {
    feed->source->ReadExactly(std::span<std::uint8_t>(into, wanted));
  } catch (...) {
    *feed->parked = std::current_exception();
    return false;
  }
  feed->left -= wanted;
  *count = wanted;
  return true;
}

}  // namespace

// The feed keeps a pointer to the caller's object, which must outlive the decoding.
JpegByteFeed FeedFrom(JpegSourceFeed& feed) { return JpegByteFeed{ReadSource, &feed}; }

void AttachJpegSource(j_decompress_ptr cinfo, JpegByteFeed feed) {
  // Permanent pool memory lasts until the decompressor is destroyed, so neither block is freed
  // here.
  void* const memory = (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT,
                                                  sizeof(LibrarySource));
  auto* source = new (memory) LibrarySource{};
  source->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegSourceBufferSize * sizeof(JOCTET)));
  source->start_of_file = TRUE;
  source->feed = feed;
  source->pub.init_source = InitSource;
  source->pub.fill_input_buffer = FillInputBuffer;
  source->pub.skip_input_data = SkipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TermSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  cinfo->src = &source->pub;
}

}  // namespace mefa
