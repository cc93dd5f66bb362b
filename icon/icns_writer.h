// The .icns file of an icon set, as macOS reads it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/picture.h"

namespace mefa {

// One square kBgra32 picture per size, sides distinct, each a size some
// modern type holds (16, 32, 64, 128, 256, 512, 1024). Every type of
// icon/icns_layout.h whose size is among them is written, from that
// picture (ic05 and ic11 from the same 32, for instance): 16 and 32 as ARGB
// in ic04 and ic05, every other as 8-bit RGBA PNG. A table of contents
// ("TOC ", each element's type and length) comes first. Fails with "Icon
// image is not valid" for no entries or one that breaks these rules,
// before anything is encoded.
std::vector<std::uint8_t> WriteIcns(std::span<const Picture> entries);

}  // namespace mefa
