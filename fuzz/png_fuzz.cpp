// PNG content through the GIF/PNG layer: probe, load and assignment to a
// bitmap. Every failure must be a clean mefa::Exception, the probe must
// agree with the load, and the bitmap must be a whole premultiplied 32-bit
// DIB. Other content is left to its own fuzz target. Each input also runs
// with its chunk checksums repaired, so that mutations get past the
// checksum test into the decoder proper.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/errors.h"
#include "imaging/streams.h"
#include "imaging/wic_image.h"
#include "imaging/wic_sniff.h"

namespace {

// Larger declared pictures are refused by the command before decoding; the
// fuzzer leaves them alone so its memory goes on the parsing paths.
constexpr long long kMaxFuzzedSide = 4096;

void CheckPicture(const mefa::TBitmap& picture, const mefa::DeclaredSize& declared) {
  if (picture.Width() != declared.width || picture.Height() != declared.height) std::abort();
  const mefa::HBITMAP store = picture.Handle();
  if (!store || picture.PixelFormat() != mefa::TPixelFormat::pf32bit ||
      picture.AlphaFormat() != mefa::TAlphaFormat::afDefined) {
    std::abort();
  }
  const std::size_t expected =
      static_cast<std::size_t>(picture.Width()) * 4u * static_cast<std::size_t>(picture.Height());
  if (store->bits.size() != expected) std::abort();
  for (std::size_t i = 0; i + 3 < store->bits.size(); i += 4) {
    const std::uint8_t alpha = store->bits[i + 3];
    if (store->bits[i] > alpha || store->bits[i + 1] > alpha || store->bits[i + 2] > alpha) std::abort();
  }
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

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
    const std::uint32_t crc = Crc32(std::span<const std::uint8_t>(repaired).subspan(at + 4, length + 4));
    const std::size_t crc_at = at + 8 + length;
    for (std::size_t i = 0; i < 4; ++i) repaired[crc_at + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at = crc_at + 4;
  }
  return repaired;
}

void Exercise(std::span<const std::uint8_t> bytes) {
  mefa::DeclaredSize declared;
  bool probed = false;
  try {
    mefa::TBytesStream probe_stream(bytes);
    declared = mefa::ProbeWic(probe_stream);
    probed = true;
  } catch (const mefa::Exception&) {
  }
  if (probed && (declared.width > kMaxFuzzedSide || declared.height > kMaxFuzzedSide)) return;

  try {
    mefa::TBytesStream stream(bytes);
    mefa::TWICImage wic;
    wic.LoadFromStream(stream);
    mefa::TBitmap picture;
    picture.Assign(wic);
    // Loading what the probe refused would let the command turn away a
    // good picture, or take one it never sized.
    if (!probed) std::abort();
    CheckPicture(picture, declared);
  } catch (const mefa::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (mefa::SniffWicContent(bytes) != mefa::WicContent::kPng) return 0;
  Exercise(bytes);
  const std::vector<std::uint8_t> repaired = WithRepairedChecksums(bytes);
  Exercise(repaired);
  return 0;
}
