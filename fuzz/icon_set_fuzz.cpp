// The icon-set path on any content: decode (the decoder chosen by content,
// as for pictures named .png), fit into a few squares, write the set, and
// read it back. The last byte picks the sizes, so that odd sizes and
// enlarging are reached too.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/byte_source.h"
#include "core/failures.h"
#include "core/limits.h"
#include "formats/gif_or_png.h"
#include "scale/fit_square.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"

namespace {

// Small enough to keep each run quick, large enough for real reductions.
constexpr mefa::PictureLimits kFuzzLimits{2048, 1 << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t choice = data[size - 1];
  mefa::MemorySource source(std::span<const std::uint8_t>(data, size - 1));
  mefa::Picture picture;
  try {
    picture = mefa::DecodeGifOrPng(source, kFuzzLimits);
  } catch (const mefa::Failure&) {
    return 0;
  } catch (const mefa::PictureTooLarge&) {
    return 0;
  }
  mefa::SquareFitter fitter(picture);
  std::vector<mefa::Picture> entries;
  const int first = 1 + choice % 64;
  for (const int side : {first, 16 + choice % 17, 64 + choice % 3, 256}) {
    bool seen = false;
    for (const mefa::Picture& entry : entries) seen = seen || entry.Width() == side;
    if (seen) continue;
    mefa::Picture entry = fitter.Fit(side);
    if (entry.Width() != side || entry.Height() != side || entry.Layout() != mefa::PixelLayout::kBgra32) std::abort();
    entries.push_back(std::move(entry));
  }
  const std::vector<std::uint8_t> icon = mefa::WriteIconSet(entries);
  const mefa::IcoListing listing = mefa::ListIco(icon);
  if (listing.entries.size() != entries.size() || !listing.warnings.empty()) std::abort();
  for (const mefa::IcoListingEntry& entry : listing.entries) {
    if (!entry.warnings.empty()) std::abort();
  }
  return 0;
}
