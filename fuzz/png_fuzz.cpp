// PNG content through its decoder, from memory with the icon limits, then
// into an icon, and through the rows path. Other content is left to its own fuzz target. Each input
// also runs with its chunk checksums repaired, so that mutations get past
// the checksum test into the decoder proper.
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "formats/png.h"
#include "formats/sniff.h"
#include "gif_png_fuzz_exercise.h"
#include "rows_fuzz_exercise.h"

namespace {

std::uint32_t BigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// Every whole chunk after the signature gets the checksum it should have.
std::vector<std::uint8_t> WithRepairedChecksums(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> repaired(bytes.begin(), bytes.end());
  std::size_t at = 8;
  while (at + 12 <= repaired.size()) {
    const std::size_t length = BigEndian(repaired, at);
    if (length > repaired.size() - at - 12) break;
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, repaired.data() + at + 4, static_cast<uInt>(length + 4)));
    const std::size_t crc_at = at + 8 + length;
    for (std::size_t i = 0; i < 4; ++i) repaired[crc_at + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at = crc_at + 4;
  }
  return repaired;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (mefa::SniffContent(bytes) != mefa::ContentType::kPng) return 0;
  mefa::fuzz::ExerciseGifOrPngInput(mefa::DecodePng, bytes);
  const std::vector<std::uint8_t> repaired = WithRepairedChecksums(bytes);
  mefa::fuzz::ExerciseGifOrPngInput(mefa::DecodePng, std::span<const std::uint8_t>(repaired));
  mefa::fuzz::ExerciseRows(mefa::DecodePngToSink, std::span<const std::uint8_t>(repaired));
  return 0;
}
