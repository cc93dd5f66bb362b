// GIF content through the GIF/PNG layer: probe, load and assignment to a
// bitmap. Every failure must be a clean mefa::Exception, the probe must
// agree with the load, and the bitmap must be a whole premultiplied 32-bit
// DIB. Other content is left to its own fuzz target.
#include <cstdint>
#include <cstdlib>
#include <span>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (mefa::SniffWicContent(bytes) != mefa::WicContent::kGif) return 0;

  mefa::DeclaredSize declared;
  bool probed = false;
  try {
    mefa::TBytesStream probe_stream(bytes);
    declared = mefa::ProbeWic(probe_stream);
    probed = true;
  } catch (const mefa::Exception&) {
  }
  if (probed && (declared.width > kMaxFuzzedSide || declared.height > kMaxFuzzedSide)) return 0;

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
  return 0;
}
