// Any bytes through the JPEG probe, load and decoding. Every failure must be
// a clean mefa::Exception of the same words in probe and load, and a decoded
// picture must have the declared size. A second decoding with settings
// chosen by the last byte takes the 8-bit, grey, scaled and buffered paths.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/errors.h"
#include "imaging/jpeg_image.h"
#include "imaging/streams.h"

namespace {

// Larger declared pictures are refused by the command before decoding; the
// fuzzer leaves them alone so its memory and time go on the parsing paths.
constexpr long long kMaxFuzzedSide = 4096;
// The settings variant re-decodes once per scan in buffered mode; keep it small.
constexpr long long kMaxVariantPixels = 512 * 512;

long long Scaled(long long side, mefa::TJPEGScale scale) {
  const long long denominator = mefa::ScaleDenominator(scale);
  return (side + denominator - 1) / denominator;
}

void CheckDecoded(const mefa::TBitmap& bitmap, const mefa::DeclaredSize& declared, mefa::TJPEGScale scale) {
  if (bitmap.Empty() || bitmap.Width() != Scaled(declared.width, scale) ||
      bitmap.Height() != Scaled(declared.height, scale)) {
    std::abort();
  }
  const mefa::PixelStore& store = *bitmap.Handle();
  if (store.bits.size() != store.RowLength() * static_cast<std::size_t>(bitmap.Height())) std::abort();
  if (bitmap.PixelFormat() == mefa::TPixelFormat::pf8bit) {
    if (store.colour_table.empty() || store.colour_table.size() > 236) std::abort();
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (std::uint8_t index : store.RowFromTop(y).first(static_cast<std::size_t>(bitmap.Width()))) {
        if (index >= store.colour_table.size()) std::abort();
      }
    }
  } else if (bitmap.PixelFormat() != mefa::TPixelFormat::pf24bit) {
    std::abort();
  }
}

void Decode(mefa::TJPEGImage& picture, const mefa::DeclaredSize& declared) {
  mefa::TBitmap bitmap;
  try {
    bitmap.Assign(picture);
  } catch (const mefa::Exception&) {
    if (!bitmap.Empty()) std::abort();
    return;
  }
  CheckDecoded(bitmap, declared, picture.Scale());
}

void ChooseSettings(std::uint8_t choice, mefa::TJPEGImage& picture) {
  picture.SetPixelFormat((choice & 1) != 0 ? mefa::TJPEGPixelFormat::jf8Bit : mefa::TJPEGPixelFormat::jf24Bit);
  picture.SetGrayscale((choice & 2) != 0);
  picture.SetProgressiveDisplay((choice & 4) != 0);
  picture.SetPerformance((choice & 8) != 0 ? mefa::TJPEGPerformance::jpBestSpeed : mefa::TJPEGPerformance::jpBestQuality);
  picture.SetSmoothing((choice & 16) == 0);
  picture.SetScale(static_cast<mefa::TJPEGScale>((choice >> 5) & 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  std::optional<std::string> probe_failure;
  mefa::DeclaredSize declared;
  try {
    mefa::TBytesStream probe_stream(bytes);
    declared = mefa::ProbeJpeg(probe_stream);
  } catch (const mefa::Exception& failure) {
    probe_failure = failure.Message();
  }
  if (declared.width > kMaxFuzzedSide || declared.height > kMaxFuzzedSide) return 0;

  mefa::TJPEGImage picture;
  try {
    mefa::TBytesStream load_stream(bytes);
    picture.LoadFromStream(load_stream);
  } catch (const mefa::Exception& failure) {
    if (probe_failure != failure.Message()) std::abort();
    return 0;
  }
  if (probe_failure) std::abort();
  if (picture.Header().width != declared.width || picture.Header().height != declared.height) std::abort();

  Decode(picture, declared);
  if (size > 0 && declared.width * declared.height <= kMaxVariantPixels) {
    mefa::TJPEGImage variant;
    ChooseSettings(data[size - 1], variant);
    mefa::TBytesStream variant_stream(bytes);
    variant.LoadFromStream(variant_stream);  // loaded once already, so it loads
    Decode(variant, declared);
  }
  return 0;
}
