// An icon the program wrote, read back as a reader would: it must list
// without a single warning, in the form it was asked for, and every image
// in it must decode at its size. Anything else aborts the run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "convert/extract.h"
#include "convert/icon_request.h"
#include "core/byte_source.h"
#include "core/picture.h"
#include "icon/icns_listing.h"
#include "icon/ico_listing.h"

namespace mefa::fuzz {

struct ReadBackSet {
  std::map<int, Picture> images;     // by side
  std::map<int, Hotspot> hotspots;   // a cursor's, by side
};

inline bool SamePixels(const Picture& a, const Picture& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.Layout() == b.Layout() &&
         std::ranges::equal(a.Bytes(), b.Bytes());
}

inline void CheckIcoDirectory(std::span<const std::uint8_t> icon, IconForm form, ReadBackSet& set) {
  const IcoListing listing = ListIco(icon);
  if (listing.cursor != (form == IconForm::kCur) || listing.entries.empty() || !listing.warnings.empty() ||
      listing.more_entries != 0) {
    std::abort();
  }
  std::int64_t previous = 0;
  for (const IcoListingEntry& entry : listing.entries) {
    // Ascending, square, 32-bit, PNG exactly at 256.
    if (!entry.warnings.empty() || entry.width != entry.height || entry.width <= previous || entry.width > 256 ||
        entry.png != (entry.width == 256) || (!entry.png && entry.bits_per_pixel != 32)) {
      std::abort();
    }
    previous = entry.width;
    if (form == IconForm::kCur) {
      if (entry.hotspot_x < 0 || entry.hotspot_y < 0 || entry.hotspot_x >= entry.width ||
          entry.hotspot_y >= entry.height) {
        std::abort();
      }
      set.hotspots[static_cast<int>(entry.width)] = {entry.hotspot_x, entry.hotspot_y};
    }
  }
}

// The table of contents first, then each element once, all of known types.
inline void CheckIcnsElements(std::span<const std::uint8_t> icon) {
  MemorySource source(icon);
  const IcnsListing listing = ListIcns(source);
  if (!listing.warnings.empty() || listing.elements.size() < 2 || listing.elements.front().type != "TOC ") {
    std::abort();
  }
  for (std::size_t i = 1; i < listing.elements.size(); ++i) {
    const IcnsListingElement& element = listing.elements[i];
    if (!element.warnings.empty() || element.known == nullptr) std::abort();
    for (std::size_t j = 1; j < i; ++j) {
      if (listing.elements[j].type == element.type) std::abort();
    }
  }
}

// Every image decoded; an .icns's elements of one side (ic05 as ARGB and
// ic11 as PNG, say) come from one square and decode alike.
inline ReadBackSet ReadBack(std::span<const std::uint8_t> icon, IconForm form) {
  ReadBackSet set;
  if (form == IconForm::kIcns) {
    CheckIcnsElements(icon);
  } else {
    CheckIcoDirectory(icon, form, set);
  }
  MemorySource source(icon);
  const ExtractableImages found = ListExtractableImages(source);
  if (found.images.empty() || found.not_taken != 0) std::abort();
  for (const ExtractableImage& image : found.images) {
    std::string failure;
    std::optional<Picture> picture = DecodeExtractableImage(source, image, failure);
    if (!picture || picture->Width() != picture->Height() || picture->Width() != image.shape.width ||
        picture->Layout() != PixelLayout::kBgra32) {
      std::abort();
    }
    const auto [at, added] = set.images.try_emplace(picture->Width(), std::move(*picture));
    if (!added && (form != IconForm::kIcns || !SamePixels(at->second, *picture))) std::abort();
  }
  return set;
}

// Whether every pixel is fully opaque.
inline bool Opaque(const Picture& square) {
  const auto bytes = square.Bytes();
  for (std::size_t i = 3; i < bytes.size(); i += 4) {
    if (bytes[i] != 255) return false;
  }
  return true;
}

// Whether the band `margin` pixels wide around the square is fully
// transparent.
inline bool ClearMargin(const Picture& square, int margin) {
  for (int y = 0; y < square.Height(); ++y) {
    const std::uint8_t* row = square.Row(y).data();
    for (int x = 0; x < square.Width(); ++x) {
      const bool inside = x >= margin && y >= margin && x < square.Width() - margin && y < square.Height() - margin;
      if (!inside && row[x * 4 + 3] != 0) return false;
    }
  }
  return true;
}

}  // namespace mefa::fuzz
