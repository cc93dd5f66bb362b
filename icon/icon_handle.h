// Icon handles: our stand-ins for building an icon from a colour bitmap and
// a mask, and for reading its two images back.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/bitmap.h"

namespace mefa {

struct ICONINFO {
  std::uint32_t fIcon = 0;
  std::uint32_t xHotspot = 0;
  std::uint32_t yHotspot = 0;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

inline constexpr std::uint32_t kIconInfoTrue = 0xFFFFFFFFu;  // TRUE with all 32 bits set

// The icon's own images, made when the icon is built: the colour image in
// the icon's bit depth (see colour_image.h), the mask at 1 bit per pixel.
// Both are device bitmaps stored bottom-up.
struct IconObject {
  HBITMAP colour;
  HBITMAP mask;
};

using HICON = std::shared_ptr<const IconObject>;

// Null when no icon can be built: a missing mask or colour bitmap, or
// bitmaps of different sizes.
HICON CreateIconIndirect(const ICONINFO& info);

// Copies of the icon's colour image and mask, owned by the caller.
// False for a null handle.
bool GetIconInfo(const HICON& icon, ICONINFO& info);

}  // namespace mefa
