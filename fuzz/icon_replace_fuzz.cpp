// Any bytes as an icon the window reads back: every image decoded, then
// its first square image of up to 64 a side replaced as a hand-made
// picture would be. The new icon must list cleanly with as many entries,
// the new image decoding at its size and the others' bytes unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "convert/icon_entry.h"
#include "convert/replace_entry.h"
#include "core/failures.h"
#include "core/limits.h"
#include "core/picture.h"
#include "icon/ico_listing.h"

namespace {

// Larger squares only make each run slower; the rewrite is the same.
constexpr int kLargestReplaced = 64;

mefa::Picture Square(int side) {
  mefa::Picture square(side, side, mefa::PixelLayout::kBgra32);
  for (int y = 0; y < side; ++y) {
    std::span<std::uint8_t> row = square.Row(y);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(y * 7 + static_cast<int>(i));
  }
  return square;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    mefa::IconImagesOf(bytes);
  } catch (const mefa::InvalidPicture&) {
  } catch (const mefa::ReadFailure&) {
  } catch (const mefa::PictureTooLarge&) {
  } catch (const mefa::IconTooLarge&) {
  }
  mefa::IcoListing listing;
  try {
    listing = mefa::ListIco(bytes);
  } catch (const mefa::InvalidPicture&) {
    return 0;
  }
  std::size_t index = 0;
  while (index < listing.entries.size() &&
         (listing.entries[index].width != listing.entries[index].height || listing.entries[index].width < 1 ||
          listing.entries[index].width > kLargestReplaced)) {
    ++index;
  }
  if (index == listing.entries.size()) return 0;
  const int side = static_cast<int>(listing.entries[index].width);
  std::vector<std::uint8_t> replaced;
  try {
    replaced = mefa::IconWithImageReplaced(bytes, Square(side));
  } catch (const mefa::InvalidPicture&) {
    return 0;
  } catch (const mefa::IconTooLarge&) {
    return 0;
  }
  const mefa::IcoListing after = mefa::ListIco(replaced);
  if (after.entries.size() != listing.entries.size() || after.cursor != listing.cursor) std::abort();
  for (std::size_t i = 0; i < after.entries.size(); ++i) {
    const mefa::IcoListingEntry& entry = after.entries[i];
    if (entry.bytes == 0 || std::uint64_t{entry.offset} + entry.bytes > replaced.size()) std::abort();
    const std::span<const std::uint8_t> now = std::span(replaced).subspan(entry.offset, entry.bytes);
    if (i == index) {
      const mefa::Picture picture = mefa::DecodeIconEntry(now);
      if (picture.Width() != side || picture.Height() != side) std::abort();
    } else {
      const mefa::IcoListingEntry& before = listing.entries[i];
      if (!std::ranges::equal(now, bytes.subspan(before.offset, before.bytes))) std::abort();
    }
  }
  return 0;
}
