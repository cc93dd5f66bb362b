// Any bytes through the .ico listing: it lists or fails as not an icon,
// and never reads outside the bytes it is given.
#include <cstdint>
#include <span>

#include "core/failures.h"
#include "icon/ico_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const mefa::IcoListing listing = mefa::ListIco(std::span<const std::uint8_t>(data, size));
    mefa::ListingLines(listing);
  } catch (const mefa::InvalidPicture&) {
  }
  return 0;
}
