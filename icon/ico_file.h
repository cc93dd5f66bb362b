// The .ico file image of an icon with one image.
#pragma once

#include <cstdint>
#include <vector>

#include "icon/icon_handle.h"

namespace mefa {

// Header, one directory entry, the colour DIB and the AND mask, built in
// memory from the icon's images. Fails with "Icon image is not valid" for a
// null handle and "Bitmap image is not valid" when an image has no store.
std::vector<std::uint8_t> BuildIcoFileImage(const HICON& icon);

}  // namespace mefa
