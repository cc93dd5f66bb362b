// The header check of a JPEG file: the markers up to the first scan, read
// by the library, without decoding any pixel.
#pragma once

#include <cstdint>
#include <span>

namespace mefa {

class TStream;

struct JpegHeaderFacts {
  int width = 0;
  int height = 0;
  bool grayscale = false;  // the file's own colour space is grey
  bool progressive = false;  // several scans
};

// Over bytes held in memory. Every header fault fails with EJPEG.
JpegHeaderFacts CheckJpegHeader(std::span<const std::uint8_t> bytes);

// Over the next `count` bytes of a stream, pulled 4096 at a time, so that a
// header near the start costs one small read. Fails as the check over the
// same bytes in memory would, and with "Stream read error" when the stream
// delivers fewer than `count` bytes before the check could end.
JpegHeaderFacts CheckJpegHeader(TStream& stream, std::uint64_t count);

}  // namespace mefa
